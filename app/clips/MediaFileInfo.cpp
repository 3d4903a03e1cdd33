/*
 * Builds, clears and orders the record of one clip. A record starts from a file's name, size words
 * and sub-folder, with its kind worked out from the extension; entries, properties and the lens
 * family are then added to it one call at a time. The clip order and the extension test lower-case
 * names through the same helper, so ASCII letter case changes neither a clip's kind nor its place
 * in a list.
 */
#include "app/clips/MediaFileInfo.h"

#include <array>
#include <charconv>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "platform/text/Text.h"

namespace {

// Lower-casing for the clip order and the extension test: ASCII letters
// only, the same on every machine whatever the process locale is.
std::u16string Lowered(std::u16string_view text) {
  std::u16string lowered(text);
  for (char16_t& c : lowered) c = hlx::text::AsciiLower(c);
  return lowered;
}

// The last `count` units of the name, lower-cased; empty when it is shorter.
std::u16string LoweredTail(std::u16string_view name, std::size_t count) {
  // Without this test the unsigned subtraction below would wrap for a short name, and substr would
  // throw.
  if (name.size() < count) return std::u16string();
  return Lowered(name.substr(name.size() - count));
}

}  // namespace

std::int32_t ClipKindFromName(std::u16string_view fileName) {
  const std::u16string four = LoweredTail(fileName, 4);
  if (four == u".krx") return kClipKindRawMovie;
  if (four == u".mp4") return kClipKindMP4Movie;
  if (four == u".jpg") return kClipKindJPEGStill;
  // A name such as a.jpeg has the four-unit tail "jpeg", without the dot, so this spelling needs a
  // tail of five units.
  if (LoweredTail(fileName, 5) == u".jpeg") return kClipKindJPEGStill;
  return kClipKindNone;
}

MediaFileInfo MediaFileInfo::MediaFileInfoFromPath(std::u16string_view fileName, std::uint32_t fileSizeHigh,
                                                   std::uint32_t fileSizeLow, std::u16string_view subFolder) {
  MediaFileInfo info;
  info.fileName = fileName;
  info.fileSizeHigh = fileSizeHigh;
  info.fileSizeLow = fileSizeLow;
  info.subFolder = subFolder;
  info.isNotBT709 = true;
  info.isNoLens = true;
  info.kind = ClipKindFromName(fileName);
  return info;
}

void MediaFileInfo::Reset() {
  fileName.clear();
  subFolder.clear();
  isSupported = false;
  isNotBT709 = false;
  hasAudio = false;
  isDropFrame = false;
  unsupportedReason7 = false;
  canDLUpscale = false;
  unsupportedReason6 = false;
  frameRateNumerator = 0;
  frameRateDenominator = 0;
  frameCount = 0;
  startTimecode = 0;
  audioSampleRate = 0;
  audioChannels = 0;
  audioBitsPerSample = 0;
  kind = kClipKindNone;
  width = 0;
  height = 0;
  vrClearMode = -1;
  isNoLens = true;
}

std::u16string MediaFileInfo::GetFullPath() const {
  if (subFolder.empty()) return fileName;
  return subFolder + u"/" + fileName;
}

bool MediaFileInfo::operator<(const MediaFileInfo& other) const {
  // Unit-by-unit comparison of std::u16string is unsigned, like the
  // foundation's ordinal order.
  const std::u16string name = Lowered(fileName), otherName = Lowered(other.fileName);
  // A later field decides only when those before it tie: Clip.MP4 and clip.mp4 go on to the
  // folder, then to the size words. Both sides must be folded the same way, or sorted containers
  // would see an inconsistent order.
  if (name != otherName) return name < otherName;
  const std::u16string folder = Lowered(subFolder), otherFolder = Lowered(other.subFolder);
  if (folder != otherFolder) return folder < otherFolder;
  if (fileSizeLow != other.fileSizeLow) return fileSizeLow < other.fileSizeLow;
  return fileSizeHigh < other.fileSizeHigh;
}

void MediaFileInfo::AddDisplayInformation(const DisplayInformationEntry& entry) {
  // The length is bounded by the size of the text field, and the string is built from pointer and
  // length, so the copy itself does not look for a terminator.
  const std::size_t length = hlx::text::LengthBounded(entry.text, DisplayInformationEntry::kTextLength);
  propertyMap[entry.id] = std::u16string(entry.text, length);
}

void MediaFileInfo::AddProperty(const PropertyEntry& entry) {
  std::array<char, 24> digits{};  // 2^64 - 1 has 20 digits
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), entry.value);
  // to_chars writes no terminator; written.ptr marks the end of the digits. The range constructor
  // widens each digit to one UTF-16 unit, so 1001 becomes a text of four units.
  propertyMap[entry.key] = std::u16string(digits.data(), written.ptr);
}

void MediaFileInfo::SetClipCategoryFromFamily(std::uint32_t family) {
  switch (family) {
    case 1:
    case 2:
      clipCategory = 1;
      break;
    case 3:
      clipCategory = 2;
      break;
    case 101:
      clipCategory = 3;
      break;
    default:
      break;
  }
}
