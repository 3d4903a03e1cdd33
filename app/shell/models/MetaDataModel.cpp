/*
 * Turns a clip's stored property texts, keyed by id, into the value lines of a metadata list and
 * supplies the captions beside them. setMetaData keeps the map, picks the movie or still table by
 * the owner's mode, rebuilds the ordered lines and then notifies. getListPropertyName walks the
 * same tables for the captions. Values and captions match by index only because both leave out the
 * compression entry, whose text is joined to the codec line.
 */
#include "app/shell/models/MetaDataModel.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/shell/models/AppModel.h"
#include "app/shell/common/VRUIText.h"
#include "platform/debug/Debug.h"

namespace {

// The row order is the order on screen, for values and captions alike, so moving a row here moves
// both.
constexpr VRMetaDataProperty kMovieProperties[] = {
    {0x1, 9001},        {0x6, 9002},        {0x1000003, 9003},  {0x80000002, 9004}, {0x2000001, 9005},
    {0x2000002, 9006},  {0x2000003, 9007},  {0x3, 9008},        {0x4, 9009},        {0xA, 9010},
    {0x5, 9011},        {0x7, 9012},        {0x81000001, 9013}, {0x81000002, 9013}, {0x8, 9014},
    {0x1000004, 9015},  {0x80000009, 9016}, {0x81000005, 9017}, {0x81000006, 9018}, {0x3000001, 9019},
    {0x83000002, 9020}, {0x83000003, 9021}, {0x83000004, 9022},
};

// A subset of the movie rows, in the same order and with the same text ids.
constexpr VRMetaDataProperty kStillProperties[] = {
    {0x1, 9001}, {0x6, 9002}, {0x80000002, 9004}, {0x3, 9008}, {0x4, 9009},
    {0xA, 9010}, {0x5, 9011}, {0x7, 9012},        {0x8, 9014},
};

// Coded values and their texts; a value not listed shows an empty text.
struct CodedText {
  std::int64_t value;
  std::u16string_view text;
};

constexpr CodedText kGamuts[] = {
    {1, u"BT.709"}, {9, u"BT.2020"}, {1001, u"Kinora Gamut"}, {3001, u"RAW Gamut"},
};

constexpr CodedText kGammas[] = {
    {1, u"BT.709"},           {16, u"PQ"},
    {18, u"HLG"},             {1001, u"Tovin Log"},
    {1002, u"Tovin Log 2"},   {1003, u"Tovin Log 3"},
    {1004, u"BT.709 Wide DR"}, {1005, u"BT.709 Normal"},
    {1006, u"BT.709 Standard"}, {1007, u"SDR"},
    {1008, u"HLG (BT.2100)"}, {1009, u"HLG (Vivid)"},
    {1010, u"Tovin 709"},     {3001, u"Linear"},
    {3002, u"RAW OETF"},
};

// Zero is listed here because StoredInteger returns 0 for a missing property: a missing sampling
// shows "-", while a missing gamut or gamma shows an empty line.
constexpr CodedText kSamplings[] = {
    {0, u"-"}, {1, u"YUV 4:2:0 8-bit"}, {2, u"YUV 4:2:2 10-bit"}, {3, u"YUV 4:2:0 10-bit"},
};

// Four-character codes of the codec property.
constexpr CodedText kCodecs[] = {
    {0x51524157, u"RAW"},    // "QRAW"
    {0x61766331, u"H.264"},  // "avc1"
    {0x68766331, u"H.265"},  // "hvc1"
};

constexpr CodedText kCompressions[] = {
    {1, u"All-I"}, {2, u"IPB"}, {3, u"IPB-S"},
};

template <std::size_t N>
std::u16string_view TextOf(const CodedText (&table)[N], std::int64_t value) {
  for (const CodedText& row : table) {
    if (row.value == value) return row.text;
  }
  // The views refer to string literals, so a result stays valid after the call; an unlisted value
  // gives an empty one.
  return {};
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The leading decimal integer of a text: blanks skipped, an optional sign,
// then the digits; 0 without digits. Held to the 64-bit range.
std::int64_t LeadingInteger(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::uint64_t magnitude = 0;
  // This is 2^63, the magnitude of the smallest int64 and one more than the largest.
  constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + std::uint64_t(text[i] - u'0');
    if (magnitude >= kLimit) {
      magnitude = kLimit;
      break;
    }
  }
  // The minimum is returned as a constant because its magnitude does not fit a positive int64 that
  // could be negated. "-9223372036854775808" takes this path.
  if (negative) return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
  return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max() : std::int64_t(magnitude);
}

// The leading unsigned decimal of a text (a size); 0 without digits or for a
// negative number, held to the 64-bit range.
std::uint64_t LeadingUnsigned(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == u'-') return 0;
  if (i < text.size() && text[i] == u'+') ++i;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const std::uint64_t digit = std::uint64_t(text[i] - u'0');
    // Tests before multiplying, so the sum cannot wrap. After 1844674407370955161 a digit 5 still
    // fits and gives exactly the maximum; a digit 6 is held there.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

// Widens character by character, which is right for ASCII only; the number texts made here are
// nothing else.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// "%.1f" without the locale.
std::u16string OneDecimal(double value) {
  // Ample for the callers' values: the largest size comes to 18446744.1 TB. An arbitrary double
  // could need more than 64 characters.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return Ascii(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::u16string Decimal(std::int64_t value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Ascii(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace

std::span<const VRMetaDataProperty> VRMovieMetaDataProperties() { return kMovieProperties; }
std::span<const VRMetaDataProperty> VRStillMetaDataProperties() { return kStillProperties; }

std::u16string VRFormatFileSize(std::uint64_t bytes) {
  // Plain bytes get a decimal as well: 512 shows as "512.0B".
  if (bytes <= 999) return OneDecimal(double(bytes)) + u"B";
  // From each unit's upper bound on, the value rounds to 1000.0 of it and
  // is shown in the next unit.
  struct Unit {
    std::uint64_t below;
    double divisor;
    std::u16string_view name;
  };
  static constexpr Unit kUnits[] = {
      {999'950ULL, 1e3, u"KB"},
      {999'950'000ULL, 1e6, u"MB"},
      {999'950'000'000ULL, 1e9, u"GB"},
  };
  // Terabytes are the default and have no upper bound; the loop replaces them with the first unit
  // whose bound lies above the size.
  double divisor = 1e12;
  std::u16string_view name = u"TB";
  for (const Unit& unit : kUnits) {
    if (bytes < unit.below) {
      divisor = unit.divisor;
      name = unit.name;
      break;
    }
  }
  // Rounds halves up before formatting, since std::to_chars would round an exact tie to even: 1250
  // bytes are 1.25 KB and show as "1.3KB", not "1.2KB".
  const double rounded = std::floor(double(bytes) / divisor * 10.0 + 0.5) / 10.0;
  return OneDecimal(rounded) + std::u16string(name);
}

MetaDataModel::MetaDataModel(AppModel* owner)
    : BaseModel(owner, "MetaDataModel"), loadText_([](std::uint32_t id) { return LoadResString(id); }) {
  // setMetaData notifies with this same member address, so keep the two in step.
  DeclareData(&metaDataOrdered, "metaDataOrdered");
}

// Without a loader every caption is empty.
std::u16string MetaDataModel::Text(std::uint32_t id) const { return loadText_ ? loadText_(id) : std::u16string(); }

void MetaDataModel::setMetaData(const PropertyMap& map) {
  // The model's own map may be passed in, for instance to rebuild the lines after a mode change;
  // the copy is then skipped.
  if (&map != &properties) properties = map;
  metaDataOrdered.clear();
  // Without an owner the movie list is used.
  const std::int32_t mode = GetOwner() != nullptr ? GetOwner()->CurrentMode : kVRVideoMode;
  // Any other mode leaves the list empty, and the notification still goes out.
  if (mode == kVRVideoMode) getMetaDataByOrderPrivate(metaDataOrdered, kMovieProperties);
  else if (mode == kVRImageMode) getMetaDataByOrderPrivate(metaDataOrdered, kStillProperties);
  NotifyDataChanged(&metaDataOrdered);
}

bool MetaDataModel::getMetaData(std::uint32_t id, std::u16string& text) const {
  // Cleared first, so a false result always comes with an empty text.
  text.clear();
  const auto found = properties.find(id);
  if (found == properties.end()) return false;
  const std::u16string& stored = found->second;
  switch (id) {
    case kVRPropertyAudioChannels:
      text = stored + u" ch";
      break;
    case kVRPropertyAudioRate:
      // Integer division drops the fraction: "48000" gives "48 kHz" and "44100" gives "44 kHz".
      text = Decimal(LeadingInteger(stored) / 1000) + u" kHz";
      break;
    case kVRPropertyAudioBits:
      text = stored + u" bit";
      break;
    default:
      text = stored;
      break;
  }
  return true;
}

std::int64_t MetaDataModel::StoredInteger(std::uint32_t id) const {
  const auto found = properties.find(id);
  // A missing property and a text without digits both give 0, which the coded tables then look up
  // like any other value.
  return found == properties.end() ? 0 : LeadingInteger(found->second);
}

std::u16string MetaDataModel::CodecLine() const {
  // The stored text must hold the code as a decimal number: "1635148593" is 0x61766331 and gives
  // "H.264", whereas the text "avc1" would parse to 0 and match nothing.
  const std::u16string_view codec = TextOf(kCodecs, StoredInteger(kVRPropertyCodec));
  const std::u16string_view compression = TextOf(kCompressions, StoredInteger(kVRPropertyCompression));
  std::u16string line(codec);
  // With a known compression the line reads like "H.265/IPB"; otherwise the slash is left out too.
  if (!compression.empty()) {
    line += u"/";
    line += compression;
  }
  return line;
}

void MetaDataModel::getMetaDataByOrderPrivate(std::vector<std::u16string>& output,
                                              std::span<const VRMetaDataProperty> list) const {
  output.clear();
  // Each entry adds exactly one line, even without a value, except compression. Skipping a missing
  // property would shift the later values against their captions.
  for (const VRMetaDataProperty& entry : list) {
    switch (entry.id) {
      case kVRPropertyFileSize: {
        const auto found = properties.find(entry.id);
        // A missing size is formatted as zero and shows "0.0B", not a dash.
        output.push_back(VRFormatFileSize(found == properties.end() ? 0 : LeadingUnsigned(found->second)));
        break;
      }
      case kVRPropertyGamut:
        output.emplace_back(TextOf(kGamuts, StoredInteger(entry.id)));
        break;
      case kVRPropertyCodec:
        output.push_back(CodecLine());
        break;
      case kVRPropertyCompression:
        break;  // on the codec line
      case kVRPropertyGamma:
        output.emplace_back(TextOf(kGammas, StoredInteger(entry.id)));
        break;
      case kVRPropertySampling:
        output.emplace_back(TextOf(kSamplings, StoredInteger(entry.id)));
        break;
      case kVRPropertyAudioChannels: {
        std::u16string text;
        getMetaData(entry.id, text);
        // The text is empty only when the property is missing, because a stored value has " ch"
        // appended.
        output.push_back(text.empty() ? Text(kVRTextNoAudio) : text);
        break;
      }
      default: {
        std::u16string text;
        // The condition runs first and fills the text that is then copied.
        output.push_back(getMetaData(entry.id, text) ? text : std::u16string(u"-"));
        break;
      }
    }
  }
}

void MetaDataModel::getListPropertyName(std::int32_t kind, std::vector<std::u16string>& names) {
  std::vector<std::u16string>* cache = nullptr;
  bool* built = nullptr;
  std::span<const VRMetaDataProperty> list;
  if (kind == 0) {
    cache = &movieNames_;
    built = &movieNamesBuilt_;
    list = kMovieProperties;
  } else if (kind == 1) {
    cache = &stillNames_;
    built = &stillNamesBuilt_;
    list = kStillProperties;
  } else {
    if (hlx::debug::Enabled())
      hlx::debug::Output("MetaDataModel::getListPropertyName: no list of kind " + std::to_string(kind) + "\n");
    // An unknown kind leaves the caller's names as they were.
    return;
  }
  // Captions are loaded once per kind, on the first request; a later change of the loaded texts
  // does not reach a list already built.
  if (!*built) {
    cache->clear();
    for (const VRMetaDataProperty& entry : list) {
      // Must leave out the same entry as getMetaDataByOrderPrivate, or every caption after it
      // would sit beside the wrong value.
      if (entry.id != kVRPropertyCompression) cache->push_back(Text(entry.textId));
    }
    *built = true;
  }
  // Handed out as a copy, so the caller may change it without touching the cache.
  names = *cache;
}
