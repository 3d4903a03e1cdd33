// The common metadata read of both managers and the base display list.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/BaseInformationManager.h"
#include "libs/mediainfo/tables/AOVSize.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mediainfo/tables/InformationHelpers.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

namespace {

// Metadata paths of the items read here.
constexpr const char16_t* kPathMake = u"$(IFD)/{ushort=0x010F}";
constexpr const char16_t* kPathModel = u"$(IFD)/{ushort=0x0110}";
constexpr const char16_t* kPathSoftware = u"$(IFD)/{ushort=0x0131}";
constexpr const char16_t* kPathModelId = u"$(MAKERNOTE)/{ushort=0x0010}";
constexpr const char16_t* kPathBodySerial = u"$(EXIF)/{ushort=0xA431}";
constexpr const char16_t* kPathLensSerial = u"$(EXIF)/{ushort=0xA435}";
// An index in brackets picks one element of a tag that holds an array; paths without it name the
// whole item.
constexpr const char16_t* kPathLensKind = u"$(MAKERNOTE)/{ushort=0x0002}[0]";
constexpr const char16_t* kPathMakerLensName = u"$(MAKERNOTE)/{ushort=0x0095}";
constexpr const char16_t* kPathExifLensModel = u"$(EXIF)/{ushort=0xA434}";
constexpr const char16_t* kPathSettingsFlagA = u"$(MAKERNOTE)/{ushort=0x4023}[1]";
constexpr const char16_t* kPathSettingsFlagB = u"$(MAKERNOTE)/{ushort=0x402B}[1]";
constexpr const char16_t* kPathSettingsValue57 = u"$(MAKERNOTE)/{ushort=0x0001}[57]";
constexpr const char16_t* kPathMakerValue93_38 = u"$(MAKERNOTE)/{ushort=0x0093}[38]";
constexpr const char16_t* kPathMakerValue93_28 = u"$(MAKERNOTE)/{ushort=0x0093}[28]";
constexpr const char16_t* kPathMakerValue93_29 = u"$(MAKERNOTE)/{ushort=0x0093}[29]";
constexpr const char16_t* kPathClearSetting = u"$(MAKERNOTE)/{ushort=0x0001}[75]";
constexpr const char16_t* kPathMakerSoftware = u"$(MAKERNOTE)/{ushort=0x0007}";
constexpr const char16_t* kPathFrameRate = u"$(MAKERNOTE)/{ushort=0x0034}[17]";
constexpr const char16_t* kPathFrameScale = u"$(MAKERNOTE)/{ushort=0x0034}[18]";

constexpr std::u16string_view kNoLensMetadataMark = u" *";

struct FrameRateText {
  std::uint32_t rate;
  std::uint32_t scale;
  const char16_t* text;
};

// Both numbers must match exactly, not just their ratio: 24000 / 1000 is found, 48000 / 2000 is
// not. The texts are rounded to two decimals, so 24000 / 1001 = 23.976 reads "23.98".
constexpr FrameRateText kFrameRateTexts[] = {
    {24000, 1001, u"23.98"},   {24000, 1000, u"24.00"},   {25000, 1000, u"25.00"},   {30000, 1001, u"29.97"},
    {50000, 1000, u"50.00"},   {60000, 1001, u"59.94"},   {100000, 1000, u"100.00"}, {120000, 1001, u"119.88"},
    {150000, 1000, u"150.00"}, {180000, 1001, u"179.82"}, {200000, 1000, u"200.00"}, {240000, 1001, u"239.76"},
};

struct FrameRateNormalization {
  std::u16string_view from;
  const char16_t* to;
};

// Compared with the whole text, so "29.97" matches no row and passes through unchanged.
constexpr FrameRateNormalization kFrameRateNormalizations[] = {
    {u"23.976", u"23.98"}, {u"24", u"24.00"}, {u"25", u"25.00"}, {u"50", u"50.00"}, {u"100", u"100.00"},
};

// The core's record codes and the display entries they fill.
struct RecordMapping {
  std::uint32_t code;
  std::uint32_t id;
};

// A code without a row here is left out of the display list. Every id in use is non-zero, which
// lets the lookup use 0 for "no match".
constexpr RecordMapping kRecordMappings[] = {
    {0x40000002, kDisplayModel},          {0x40000003, kDisplaySoftware},   {0x40000004, kDisplayDateTime},
    {0x4000000F, kDisplayLensModel},      {0x40000011, kDisplayFocalLength}, {0x4000002A, kDisplayBodySerialNumber},
    {0x40000017, kDisplayFrameRate},
};

// The entries the base list fills from the maker notes or EXIF when the
// core's records did not, in this order.
constexpr std::uint32_t kFallbackIds[] = {kDisplayModel,     kDisplaySoftware,         kDisplayDateTime,
                                          kDisplayLensModel, kDisplayFocalLength,      kDisplayBodySerialNumber,
                                          kDisplayFrameRate};

// Lets the parser be released on every return path of the two methods that create one.
struct ParserDeleter {
  void operator()(PNXMXKParser* parser) const { delete parser; }
};
using ParserPtr = std::unique_ptr<PNXMXKParser, ParserDeleter>;

// A narrow text read through a buffer of `readSize` bytes, then copied into
// the record's field with truncation.
template <std::size_t N>
bool ReadTextInto(PNXMXKParser& parser, const char16_t* path, std::size_t readSize, char (&field)[N]) {
  // The buffer starts zero-filled, and c_str() below ends the text at the first terminator, so the
  // unused rest is not copied. When the read fails, field keeps what it held.
  std::string buffer(readSize, '\0');
  if (!parser.GetTextA(path, buffer.data(), buffer.size())) return false;
  hlx::text::CopyBounded(field, N, std::string_view(buffer.c_str()));
  return true;
}

// Writes both outputs only after a successful read, so a missing tag leaves the default 0xFFFF
// with present false.
void ReadOptional(PNXMXKParser& parser, const char16_t* path, std::uint16_t& value, bool& present) {
  std::uint16_t read = 0;
  if (!parser.ReadU16(path, read)) return;
  value = read;
  present = true;
}

// The lens text of entry 7: the name with " *" when the file carries no
// stereo lens metadata, within the 256-unit text.
std::u16string LensDisplayText(std::u16string_view name, bool hasLensMetadata) {
  // The name is cut to 255 units before the mark is added and the sum is cut again, leaving room
  // for the terminator. A name of 253 units keeps the whole mark; one of 255 has no room for it.
  std::u16string text(name.substr(0, kFrameRateTextLength - 1));
  if (!hasLensMetadata) text += kNoLensMetadataMark;
  if (text.size() > kFrameRateTextLength - 1) text.resize(kFrameRateTextLength - 1);
  return text;
}

}  // namespace

bool FormatFrameRateText(std::uint32_t rate, std::uint32_t scale, char16_t (&text)[kFrameRateTextLength]) {
  // Emptied first, so a pair that is not in the table leaves an empty text instead of the caller's
  // old one.
  text[0] = 0;
  for (const FrameRateText& row : kFrameRateTexts)
    if (row.rate == rate && row.scale == scale) return hlx::text::CopyBounded(text, kFrameRateTextLength, row.text);
  return false;
}

bool NormalizeFrameRateText(const char16_t* input, char16_t (&output)[kFrameRateTextLength]) {
  // input must not point into output, since this line would empty it before it is read.
  output[0] = 0;
  if (input == nullptr) return true;
  const std::u16string_view text(input, hlx::text::LengthBounded(input, kFrameRateTextLength - 1));
  hlx::text::CopyBounded(output, kFrameRateTextLength, text);
  // The comparison uses the view of input, not the copy, so writing a replacement into output does
  // not affect the remaining rows.
  for (const FrameRateNormalization& row : kFrameRateNormalizations)
    if (text == row.from) hlx::text::CopyBounded(output, kFrameRateTextLength, row.to);
  return true;
}

// Fills common_ and the optional maker values, on which the lens check, the reasons and the
// display list rely. Tags that cannot be read are no failure: their fields keep their defaults and
// the method still returns true.
bool BaseInformationManager::ReadCommonMetadata() {
  const auto parts = SplitMediaPath(path_);
  if (!parts) return false;
  hlx::text::CopyBounded(common_.fileName, BasicCommonInfo::kFileNameLength, parts->name + parts->extension);

  common_.fileSize = GetFileSizeOf(path_.c_str());
  if (common_.fileSize == 0) return false;
  // Set before the parser is created, so it stays 1 for a non-empty file even when no parser can
  // be made and the result is false.
  common_.analyzed = 1;

  ParserPtr parser(PNXMXKManagerDLL::CreateParser(path_.c_str()));
  if (!parser) return false;

  // All three conditions must hold for a maker file: a make that was read, the exact maker name,
  // and a maker note. The make text stays in the record even when the other two fail.
  if (ReadTextInto(*parser, kPathMake, 128, common_.make) &&
      std::string_view(common_.make) == kCameraMakerName && parser->HasMakerNote())
    common_.isMakerFile = 1;
  ReadTextInto(*parser, kPathModel, 128, common_.modelName);
  ReadTextInto(*parser, kPathSoftware, 128, common_.software);

  std::uint32_t modelId = 0;
  // The id in the maker note comes first. hasModelIdTag records that a non-zero id came from the
  // tag, so it stays unset when the id is found by name below.
  if (parser->ReadU32(kPathModelId, modelId)) {
    common_.modelId = modelId;
    if (modelId != 0) common_.hasModelIdTag = 1;
  }
  // Runs when the tag was missing or 0, and needs a model name to look up.
  if (common_.modelId == 0 && common_.modelName[0] != 0) common_.modelId = LookUpModelID(common_.modelName);

  ReadTextInto(*parser, kPathBodySerial, 32, common_.bodySerialNumber);
  ReadTextInto(*parser, kPathLensSerial, 32, common_.lensSerialNumber);

  std::uint16_t lensKind = 0;
  if (parser->ReadU16(kPathLensKind, lensKind)) {
    // The tag is read unsigned and stored signed, so 0xFFFF becomes -1.
    common_.lensKindValue = static_cast<std::int16_t>(lensKind);
    common_.isLensKind3 = lensKind == 3 ? 1 : 0;
  }

  // The EXIF name is read only when the maker note read fails. The lens id then comes from
  // whichever name was stored, and an empty name leaves it alone.
  if (!ReadTextInto(*parser, kPathMakerLensName, 256, common_.lensName))
    ReadTextInto(*parser, kPathExifLensModel, 256, common_.lensName);
  if (common_.lensName[0] != 0) common_.lensId = LookUpLensID(common_.lensName);

  // Either source is enough: a given parameter path settles it, and the parser is then not asked.
  // The conditional applies to the whole || expression.
  common_.hasLensMetadata =
      !lensParameterPath_.empty() || PNXMXKManagerDLL::HasGorvinLensMetadata(parser.get()) ? 1 : 0;

  std::uint32_t flag = 0;
  if (parser->ReadU32(kPathSettingsFlagA, flag) && flag == 1) settingsFlagA_ = true;
  // Cleared so that the value of flag A cannot be taken for flag B. Only an exact 1 sets either of
  // them.
  flag = 0;
  if (parser->ReadU32(kPathSettingsFlagB, flag) && flag == 1) settingsFlagB_ = true;

  // Value 57 is judged later by AddSettingsValueReasons, and values 28 and 29 are handed out by
  // GetMakerNotePair.
  ReadOptional(*parser, kPathSettingsValue57, settingsValue57_.value, settingsValue57_.present);
  ReadOptional(*parser, kPathMakerValue93_38, makerValue93_38_.value, makerValue93_38_.present);
  ReadOptional(*parser, kPathMakerValue93_28, makerValue93_28_.value, makerValue93_28_.present);
  ReadOptional(*parser, kPathMakerValue93_29, makerValue93_29_.value, makerValue93_29_.present);
  ReadOptional(*parser, kPathClearSetting, clearSetting_.value, clearSetting_.present);
  if (clearSetting_.present) DebugPrint("vrClearSetting = 0x%X\n", unsigned{clearSetting_.value});
  return true;
}

// Needs ReadCommonMetadata to have run, since the file name, the lens metadata state and the lens
// serial number come from common_. It opens a parser of its own, because the first one is gone by
// then. Entries follow the order of the steps: file name, make, core records, fallbacks, lens
// serial number.
bool BaseInformationManager::BuildDisplayInformation() {
  AddDisplayEntry(kDisplayFileName, common_.fileName);

  ParserPtr parser(PNXMXKManagerDLL::CreateParser(path_.c_str()));
  // The file name entry is already in the list when this returns false.
  if (!parser) return false;
  const bool hasLensMetadata = common_.hasLensMetadata != 0;

  char16_t text[kFrameRateTextLength];
  if (parser->GetTextW(kPathMake, text, 128)) AddDisplayEntry(kDisplayMake, text);

  const std::size_t recordCount = parser->GetRecordCount();
  for (std::size_t i = 0; i < recordCount; ++i) {
    std::uint32_t code = 0;
    const char16_t* recordText = nullptr;
    if (!parser->GetRecordAt(i, code, recordText)) continue;
    std::uint32_t id = 0;
    for (const RecordMapping& mapping : kRecordMappings)
      if (mapping.code == code) id = mapping.id;
    if (id == 0) continue;
    // Limited to 255 units, so the view may end before the record's terminator. That is why it is
    // copied into a string wherever a terminated text is needed below.
    const std::u16string_view value(recordText ? recordText : u"",
                                    hlx::text::LengthBounded(recordText, kFrameRateTextLength - 1));
    if (id == kDisplayFrameRate) {
      const std::u16string copy(value);
      NormalizeFrameRateText(copy.c_str(), text);
      AddDisplayEntry(id, text);
    } else if (id == kDisplayLensModel) {
      // One lens record fills two entries: the lens model, marked when there is no lens metadata,
      // and the lens name without the mark.
      AddDisplayEntry(id, LensDisplayText(value, hasLensMetadata).c_str());
      AddDisplayEntry(kDisplayLensName, std::u16string(value).c_str());
    } else {
      AddDisplayEntry(id, std::u16string(value).c_str());
    }
  }

  for (const std::uint32_t id : kFallbackIds) {
    // What counts is that the entry exists, not its text: a record that gave an empty text still
    // keeps the fallback from being used.
    if (HasDisplayEntry(id)) continue;
    switch (id) {
      case kDisplaySoftware:
        if (parser->GetTextW(kPathMakerSoftware, text, 128)) AddDisplayEntry(id, text);
        break;
      case kDisplayLensModel:
        // The maker note is asked first and EXIF only if that fails, the same order as in
        // ReadCommonMetadata, so the shown name and the lens id come from the same source.
        if (parser->GetTextW(kPathMakerLensName, text, kFrameRateTextLength) ||
            parser->GetTextW(kPathExifLensModel, text, kFrameRateTextLength)) {
          AddDisplayEntry(id, LensDisplayText(text, hasLensMetadata).c_str());
          AddDisplayEntry(kDisplayLensName, text);
        }
        break;
      case kDisplayBodySerialNumber:
        if (parser->GetTextW(kPathBodySerial, text, 128)) AddDisplayEntry(id, text);
        break;
      case kDisplayFrameRate: {
        std::uint32_t rate = 0, scale = 0;
        // Both numbers must be read, be non-zero and form a pair of the frame-rate table. 30000
        // and 1001 add "29.97"; a pair outside the table adds nothing.
        if (parser->ReadU32(kPathFrameRate, rate) && parser->ReadU32(kPathFrameScale, scale) && rate != 0 &&
            scale != 0 && FormatFrameRateText(rate, scale, text))
          AddDisplayEntry(id, text);
        break;
      }
      default:
        DebugPrint("Unknown eDisplayInformationID=%u \n", id);
        break;
    }
  }

  // The record keeps narrow text while entries take UTF-16. strnlen stops at the end of the field,
  // so the length is bounded even if no terminator is found.
  const std::u16string serial = hlx::text::Utf8ToUtf16(
      std::string_view(common_.lensSerialNumber, strnlen(common_.lensSerialNumber, sizeof common_.lensSerialNumber)));
  // Added without a condition, so a file without a lens serial number gets an entry with an empty
  // text.
  AddDisplayEntry(kDisplayLensSerialNumber, serial.c_str());
  return true;
}

}  // namespace hlx::mediainfo
