/*
 * Loads the program's per-user settings from the registry into one record, m_data, and writes them
 * back. A Reader copies a stored value into its field only when type and size fit, so anything
 * missing or malformed leaves the value that was there; a Writer stores the same fields under the
 * same names. Window edges and pane sizes are stored for 96 dpi and held in memory as screen
 * pixels, so Load multiplies by the factors that Save divides by. Two survey texts come from the
 * machine-wide hive through a separate call, and Save does not write them.
 */
#include "app/shell/common/VRRegistry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/bytes/ByteReader.h"
#include "platform/registry/Registry.h"

namespace {

using hlx::bytes::LoadLE32;
using hlx::registry::Document;
using hlx::registry::Hive;
using hlx::registry::Value;
using hlx::registry::ValueType;

// Lowest byte first whatever the host's byte order, the layout LoadLE32 reads back: 0x00000102
// becomes 02 01 00 00.
void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Casting a double that does not fit an int is undefined in C++, so the ends are clamped first.
// NaN is the one value unequal to itself and gives 0.
std::int32_t ClampToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Half away from zero, so a rectangle left of the primary screen keeps its
// sign and its size.
std::int32_t RoundAway(double v) { return ClampToInt32(v >= 0 ? v + 0.5 : v - 0.5); }
// For pane sizes: 376.25 gives 376 and 376.5 gives 377. Below zero it differs from RoundAway:
// -10.6 gives -10 here but -11 there.
std::int32_t AddHalfTruncate(double v) { return ClampToInt32(v + 0.5); }

// Readers into a field: they change it only for a value of the right type
// and size.
class Reader {
 public:
  // Keeps a reference and a bare pointer, so the document and the key text must outlive the
  // reader.
  Reader(const Document& doc, const char* key) : doc_(doc), key_(key) {}

  // Null means the value is missing, and the readers below then leave their field alone.
  const Value* Find(const char* name) const { return doc_.Find(key_, name); }

  // No range check: any four-byte number is taken, and 0xFFFFFFFF reads as -1.
  void Int(const char* name, std::int32_t& field) const {
    const Value* v = Find(name);
    if (v && v->type == ValueType::Dword && v->data.size() == 4)
      field = static_cast<std::int32_t>(LoadLE32(v->data.data()));
  }
  // An int whose stored value must lie in [low, high]; else the default.
  void IntInRange(const char* name, std::int32_t& field, std::int32_t low, std::int32_t high,
                  std::int32_t fallback) const {
    const Value* v = Find(name);
    // A missing or misshapen value keeps the field's present content; only a well-formed number
    // out of range gets the fallback.
    if (!v || v->type != ValueType::Dword || v->data.size() != 4) return;
    const auto value = static_cast<std::int32_t>(LoadLE32(v->data.data()));
    // Compared as signed, so a stored 0xFFFFFFFF is -1 and falls below a low bound of 0.
    field = value >= low && value <= high ? value : fallback;
  }
  // A one-byte switch: a 32-bit-number value of one to four bytes, read
  // through its low byte; anything but 0 or 1 is the default.
  void Flag(const char* name, std::uint8_t& field, std::uint8_t fallback) const {
    const Value* v = Find(name);
    if (!v || v->type != ValueType::Dword || v->data.empty() || v->data.size() > 4) return;
    // The first byte is the low one, so 00 01 00 00 reads as 0 although the whole number is 256,
    // while a first byte of 2 gives the fallback.
    const std::uint8_t value = v->data[0];
    field = value <= 1 ? value : fallback;
  }
  void Text(const char* name, std::u16string& field) const {
    const Value* v = Find(name);
    if (!v) return;
    // A text that is too long is ignored as a whole, not cut. A stored empty text does replace the
    // field.
    std::optional<std::u16string> text = v->AsString();
    if (text && text->size() <= kVRRegistryTextUnits) field = *text;
  }
  void Double(const char* name, double& field) const {
    const Value* v = Find(name);
    if (v && v->type == ValueType::Binary && v->data.size() == sizeof(double))
      std::memcpy(&field, v->data.data(), sizeof(double));
  }
  void Placement(const char* name, VRWindowPlacement& field) const {
    const Value* v = Find(name);
    // FromBytes reads 44 bytes without checking a length, so the exact size test has to come
    // before it.
    if (v && v->type == ValueType::Binary && v->data.size() == VRWindowPlacement::kSize)
      field = VRWindowPlacement::FromBytes(v->data.data());
  }

 private:
  const Document& doc_;
  const char* key_;
};

// Collects the outcome of a run of writes. The &= does not short-circuit, so later values are
// still set after one fails, and ok() stays false from the first failure on.
class Writer {
 public:
  Writer(Document& doc, const char* key) : doc_(doc), key_(key) {}
  void Int(const char* name, std::int32_t v) { ok_ &= doc_.Set(key_, name, Value::FromDword(static_cast<std::uint32_t>(v))); }
  // Stores a single byte under the 32-bit-number type. Reader::Int insists on four bytes and would
  // skip such a value, so a field written here must be read with Reader::Flag.
  void Flag(const char* name, std::uint8_t v) {
    Value value;
    value.type = ValueType::Dword;
    value.data = {v};
    ok_ &= doc_.Set(key_, name, std::move(value));
  }
  // Skipping a text leaves ok_ unchanged, so it does not count as a failed write.
  void Text(const char* name, const std::u16string& v) {
    // A text the field cannot hold would not load again; a cut path would
    // name another folder. It is not written.
    if (v.size() > kVRRegistryTextUnits) return;
    ok_ &= doc_.Set(key_, name, Value::FromString(v));
  }
  // The eight bytes go out as they lie in memory, which is what Reader::Double copies back.
  void Double(const char* name, double v) { ok_ &= doc_.Set(key_, name, Value::FromBinary(&v, sizeof v)); }
  void Placement(const char* name, const VRWindowPlacement& v) {
    const auto bytes = v.ToBytes();
    ok_ &= doc_.Set(key_, name, Value::FromBinary(bytes.data(), bytes.size()));
  }
  bool ok() const { return ok_; }

 private:
  Document& doc_;
  const char* key_;
  bool ok_ = true;
};

}  // namespace

std::array<std::uint8_t, VRWindowPlacement::kSize> VRWindowPlacement::ToBytes() const {
  std::array<std::uint8_t, kSize> out{};
  // The order of these eleven words is the stored format. FromBytes picks them by the same index,
  // so a change to one must be made in both; signed coordinates keep their bit pattern through the
  // casts.
  const std::uint32_t words[11] = {length,
                                   flags,
                                   showCmd,
                                   static_cast<std::uint32_t>(minX),
                                   static_cast<std::uint32_t>(minY),
                                   static_cast<std::uint32_t>(maxX),
                                   static_cast<std::uint32_t>(maxY),
                                   static_cast<std::uint32_t>(left),
                                   static_cast<std::uint32_t>(top),
                                   static_cast<std::uint32_t>(right),
                                   static_cast<std::uint32_t>(bottom)};
  // Word i starts at byte 4 * i, so left, word 7, fills bytes 28 to 31.
  for (int i = 0; i < 11; ++i) PutU32(out.data() + 4 * i, words[i]);
  return out;
}

// The caller must supply at least 44 readable bytes; Reader::Placement makes sure of it.
VRWindowPlacement VRWindowPlacement::FromBytes(const std::uint8_t* bytes) {
  VRWindowPlacement p;
  std::uint32_t w[11];
  for (int i = 0; i < 11; ++i) w[i] = LoadLE32(bytes + 4 * i);
  p.length = w[0];
  p.flags = w[1];
  p.showCmd = w[2];
  p.minX = static_cast<std::int32_t>(w[3]);
  p.minY = static_cast<std::int32_t>(w[4]);
  p.maxX = static_cast<std::int32_t>(w[5]);
  p.maxY = static_cast<std::int32_t>(w[6]);
  p.left = static_cast<std::int32_t>(w[7]);
  p.top = static_cast<std::int32_t>(w[8]);
  p.right = static_cast<std::int32_t>(w[9]);
  p.bottom = static_cast<std::int32_t>(w[10]);
  return p;
}

// Load builds a fresh object to obtain its defaults, so this 1 is also what an out-of-range stored
// Processor falls back to.
VRRegistry::VRRegistry() { m_data.Processor = 1; }

VRRegistry::~VRRegistry() = default;

void VRRegistry::Factors(double& horizontal, double& vertical) const {
  horizontal = 1.0;
  vertical = 1.0;
  // Calling an empty std::function throws, hence the test; without a callback both factors stay 1.
  if (scale_) scale_(horizontal, vertical);
  // Without a screen the stored 96-dpi values are used as they are, rather
  // than multiplied to nothing or divided by zero.
  if (!std::isfinite(horizontal) || horizontal <= 0) horizontal = 1.0;
  // Each axis is checked by itself, so one unusable factor does not discard the other.
  if (!std::isfinite(vertical) || vertical <= 0) vertical = 1.0;
}

void VRRegistry::Load() {
  std::optional<Document> doc = hlx::registry::Load(Hive::CurrentUser);
  // Leaves before any scaling, so with nothing stored the record keeps its values unscaled.
  if (!doc || !doc->HasKey(kUserKey)) return;
  const Reader r(*doc, kUserKey);
  VRRegistryData& d = m_data;
  // Taken from a new object rather than from m_data, which may already hold loaded values.
  const VRRegistryData defaults = VRRegistry().m_data;

  r.Placement("MainWindowPos", d.MainWindowPos);
  double sx = 1.0;
  double sy = 1.0;
  Factors(sx, sy);
  // Only the four edges are scaled; the minimised and maximised positions pass through as stored.
  // With a factor of 1.5 a stored left of -100 becomes -150. If no placement was stored, the edges
  // already in the record are scaled instead.
  d.MainWindowPos.top = RoundAway(d.MainWindowPos.top * sy);
  d.MainWindowPos.bottom = RoundAway(d.MainWindowPos.bottom * sy);
  d.MainWindowPos.left = RoundAway(d.MainWindowPos.left * sx);
  d.MainWindowPos.right = RoundAway(d.MainWindowPos.right * sx);

  r.Int("SettingPaneWidth", d.SettingPaneWidth);
  r.Int("CategorizeListPaneWidth", d.CategorizeListPaneWidth);
  r.Int("MetaDataPaneHeight", d.MetaDataPaneHeight);
  // Must follow the reads above, which would otherwise overwrite the scaled sizes. Widths use the
  // horizontal factor and the height the vertical one: 301 at 1.25 is 376.25 and gives 376.
  d.SettingPaneWidth = AddHalfTruncate(d.SettingPaneWidth * sx);
  d.CategorizeListPaneWidth = AddHalfTruncate(d.CategorizeListPaneWidth * sx);
  d.MetaDataPaneHeight = AddHalfTruncate(d.MetaDataPaneHeight * sy);

  r.Flag("Leftsplitterisshut", d.Leftsplitterisshut, defaults.Leftsplitterisshut);
  r.Flag("Rightsplitterisshut", d.Rightsplitterisshut, defaults.Rightsplitterisshut);
  r.Flag("Metadatasplitterisshut", d.Metadatasplitterisshut, defaults.Metadatasplitterisshut);
  r.Int("LUTState", d.LUTState);
  // A stored 3 gives the default, while LUTState above takes any number.
  r.IntInRange("RATIO", d.RATIO, 0, 2, defaults.RATIO);
  r.IntInRange("WorkingMode", d.WorkingMode, 0, 1, defaults.WorkingMode);
  r.Text("WorkingFolderPath", d.WorkingFolderPath);
  r.Text("ExportFolderPathImage", d.ExportFolderPathImage);
  r.Text("ExportFolderPathVideo", d.ExportFolderPathVideo);
  r.Flag("EquirectangularConversion", d.EquirectangularConversion, defaults.EquirectangularConversion);
  r.Flag("QuickDevelopment", d.QuickDevelopment, defaults.QuickDevelopment);
  r.IntInRange("Processor", d.Processor, 0, 1, defaults.Processor);
  r.Int("ServeyForOVM", d.ServeyForOVM);
  r.Int("ListViewMode", d.ListViewMode);
  r.Flag("Mode2D", d.Mode2D, defaults.Mode2D);
  r.Int("ResolutionImage", d.ResolutionImage);
  r.Int("ResolutionImage_SBS", d.ResolutionImage_SBS);
  r.Int("QualityImage", d.QualityImage);
  r.Int("ResolutionVideo", d.ResolutionVideo);
  r.Int("ResolutionVideo_SBS", d.ResolutionVideo_SBS);
  r.Int("ImageType_Video", d.ImageType_Video);
  r.Int("ImageType_Image", d.ImageType_Image);
  r.Int("ExportMode_SBS", d.ExportMode_SBS);
  r.Int("ImageType_Video_2D", d.ImageType_Video_2D);
  r.Int("ResolutionVideo_2D", d.ResolutionVideo_2D);
  r.Text("ExportFormatVideoStr", d.ExportFormatVideoStr);
  r.Text("ExportFormatVideoSBSStr", d.ExportFormatVideoSBSStr);
  r.Text("ExportFormatVideo2DStr", d.ExportFormatVideo2DStr);
  r.Text("ExportFormatVideo2DTheaterStr", d.ExportFormatVideo2DTheaterStr);
  r.Double("ExportPerformanceDL", d.ExportPerformanceDL);
  r.Double("ExportPerformanceNotDL", d.ExportPerformanceNotDL);
  r.Int("QualityImage_SBS", d.QualityImage_SBS);
  r.Int("QualityImage_2D", d.QualityImage_2D);
  r.Int("ImageTypeImage_2D", d.ImageTypeImage_2D);
  r.Int("ResolutionImage_2D", d.ResolutionImage_2D);
  r.Int("ResolutionImage_2DTheater", d.ResolutionImage_2DTheater);
  r.Int("QualityImage_2DTheater", d.QualityImage_2DTheater);
  r.Int("ResolutionVideo_2DTheater", d.ResolutionVideo_2DTheater);

  // Logging is on only for exactly 1, however many bytes were stored.
  if (const Value* v = r.Find("PerformanceLogEnable");
      v && v->type == ValueType::Dword && !v->data.empty() && v->data.size() <= 4) {
    // The zeroed buffer widens a short value to four bytes: a lone 01 counts as 1 and turns
    // logging on, but 01 01 is 257 and leaves it off, where Flag would have looked at the first
    // byte only. Save does not write this value.
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, v->data.data(), v->data.size());
    d.PerformanceLogEnable = LoadLE32(bytes) == 1;
  }
}

void VRRegistry::LoadSurveyValues() {
  const auto read = [](const char* key, const char* name, std::size_t maxUnits, std::u16string& field) {
    // Without the key the field keeps its content. Once the key exists the field is cleared, so a
    // missing or overlong value ends as an empty text, not an old one.
    if (!hlx::registry::KeyExists(Hive::LocalMachine, key)) return;
    field.clear();
    std::optional<std::u16string> text = hlx::registry::GetString(Hive::LocalMachine, key, name);
    if (text && text->size() <= maxUnits) field = *text;
  };
  // The limits count UTF-16 units: a path of 127 is kept, one of 128 is dropped whole.
  read(kSurveyCountryKey, "CountryForOVM", 49, m_data.SurveyCountry);
  read(kSurveyProgramKey, "ExePath", 127, m_data.SurveyProgramPath);
}

void VRRegistry::Save() {
  double sx = 1.0;
  double sy = 1.0;
  Factors(sx, sy);
  // Converted on a copy: the record keeps its screen pixels, so a second
  // save stores the same values.
  VRRegistryData d = m_data;
  // The inverse of the step in Load: at a factor of 1.25, 101 pixels are stored as 81, which loads
  // as 101.25 and rounds to 101 again.
  d.MainWindowPos.top = RoundAway(d.MainWindowPos.top / sy);
  d.MainWindowPos.bottom = RoundAway(d.MainWindowPos.bottom / sy);
  d.MainWindowPos.left = RoundAway(d.MainWindowPos.left / sx);
  d.MainWindowPos.right = RoundAway(d.MainWindowPos.right / sx);
  d.SettingPaneWidth = AddHalfTruncate(d.SettingPaneWidth / sx);
  d.CategorizeListPaneWidth = AddHalfTruncate(d.CategorizeListPaneWidth / sx);
  d.MetaDataPaneHeight = AddHalfTruncate(d.MetaDataPaneHeight / sy);

  // The callback captures d by reference, so it has to run before Save returns.
  hlx::registry::Update(Hive::CurrentUser, [&](Document& doc) {
    // On a first run the key does not exist yet, and Load reads nothing until it does.
    doc.CreateKey(kUserKey);
    Writer w(doc, kUserKey);
    w.Placement("MainWindowPos", d.MainWindowPos);
    w.Int("SettingPaneWidth", d.SettingPaneWidth);
    w.Int("CategorizeListPaneWidth", d.CategorizeListPaneWidth);
    w.Int("MetaDataPaneHeight", d.MetaDataPaneHeight);
    // Names and kinds of value here must match those in Load, since a value of another type or
    // size is skipped there. The order of the writes does not matter, as values are found by name.
    w.Flag("Leftsplitterisshut", d.Leftsplitterisshut);
    w.Flag("Rightsplitterisshut", d.Rightsplitterisshut);
    w.Flag("Metadatasplitterisshut", d.Metadatasplitterisshut);
    w.Int("LUTState", d.LUTState);
    w.Int("RATIO", d.RATIO);
    w.Int("WorkingMode", d.WorkingMode);
    w.Text("WorkingFolderPath", d.WorkingFolderPath);
    w.Text("ExportFolderPathImage", d.ExportFolderPathImage);
    w.Text("ExportFolderPathVideo", d.ExportFolderPathVideo);
    w.Flag("EquirectangularConversion", d.EquirectangularConversion);
    w.Flag("QuickDevelopment", d.QuickDevelopment);
    w.Int("Processor", d.Processor);
    w.Int("ServeyForOVM", d.ServeyForOVM);
    w.Int("ResolutionImage", d.ResolutionImage);
    w.Int("ResolutionImage_SBS", d.ResolutionImage_SBS);
    w.Int("QualityImage", d.QualityImage);
    w.Int("ResolutionVideo", d.ResolutionVideo);
    w.Int("ResolutionVideo_SBS", d.ResolutionVideo_SBS);
    w.Int("ImageType_Video_2D", d.ImageType_Video_2D);
    w.Int("ResolutionVideo_2D", d.ResolutionVideo_2D);
    w.Int("ExportMode_SBS", d.ExportMode_SBS);
    w.Int("ImageType_Video", d.ImageType_Video);
    w.Int("ImageType_Image", d.ImageType_Image);
    w.Double("ExportPerformanceDL", d.ExportPerformanceDL);
    w.Double("ExportPerformanceNotDL", d.ExportPerformanceNotDL);
    w.Int("ListViewMode", d.ListViewMode);
    w.Int("QualityImage_SBS", d.QualityImage_SBS);
    w.Int("QualityImage_2D", d.QualityImage_2D);
    w.Int("ImageTypeImage_2D", d.ImageTypeImage_2D);
    w.Int("ResolutionImage_2D", d.ResolutionImage_2D);
    w.Flag("Mode2D", d.Mode2D);
    w.Int("ResolutionImage_2DTheater", d.ResolutionImage_2DTheater);
    w.Int("QualityImage_2DTheater", d.QualityImage_2DTheater);
    w.Int("ResolutionVideo_2DTheater", d.ResolutionVideo_2DTheater);
    w.Text("ExportFormatVideoStr", d.ExportFormatVideoStr);
    w.Text("ExportFormatVideoSBSStr", d.ExportFormatVideoSBSStr);
    w.Text("ExportFormatVideo2DStr", d.ExportFormatVideo2DStr);
    w.Text("ExportFormatVideo2DTheaterStr", d.ExportFormatVideo2DTheaterStr);
    // False as soon as one value could not be set; overlong texts that were skipped do not count.
    return w.ok();
  });
}
