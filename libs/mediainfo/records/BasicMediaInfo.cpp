/*
 * Manages the heap blocks of the media info records, classifies a video stream's colour and copies
 * the records that hold fixed-size texts. In MediaInfoBuffer, size is 0 whenever data is null;
 * Allocate and Assign drop the old block through Clear, which restores that state. The two colour
 * readers try their sources in a fixed order and stop at the first code they know. The
 * text-holding records copy by hand, so that a source array without a terminator still gives a
 * terminated copy.
 */
#include "libs/mediainfo/records/BasicMediaInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/text/Text.h"

MediaInfoBuffer::~MediaInfoBuffer() { Clear(); }

// The members start as null and 0, so the Clear inside Assign finds nothing to free here.
MediaInfoBuffer::MediaInfoBuffer(const MediaInfoBuffer& other) { Assign(other.data, other.size); }

// The source is left null and 0, so its destructor frees nothing and the block has one owner.
MediaInfoBuffer::MediaInfoBuffer(MediaInfoBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

MediaInfoBuffer& MediaInfoBuffer::operator=(const MediaInfoBuffer& other) {
  if (this != &other) Assign(other.data, other.size);
  return *this;
}

MediaInfoBuffer& MediaInfoBuffer::operator=(MediaInfoBuffer&& other) noexcept {
  // Without this test a self-move would free the block in Clear and then take over a null pointer.
  if (this != &other) {
    Clear();
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

void MediaInfoBuffer::Clear() {
  std::free(data);
  data = nullptr;
  size = 0;
}

std::uint8_t* MediaInfoBuffer::Allocate(std::uint64_t newSize) {
  // The old block goes before the size is checked, so a refused or failed request also leaves the
  // buffer empty.
  Clear();
  // No block can be larger than the address space allows; such a size is
  // refused before the allocator sees it.
  if (newSize == 0 || newSize > static_cast<std::uint64_t>(PTRDIFF_MAX)) return nullptr;
  data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(newSize)));
  if (data != nullptr) size = newSize;
  return data;
}

bool MediaInfoBuffer::Assign(const void* source, std::uint64_t sourceSize) {
  if (source == nullptr && sourceSize == 0) {
    Clear();
    return true;
  }
  // This refusal comes before any Clear, so a mismatched pair leaves the current block untouched.
  if (source == nullptr || sourceSize == 0) return false;
  if (source == data && sourceSize == size) return true;  // already holds exactly these bytes
  // A record's block is addressed with 32-bit lengths by its readers: one of
  // 4 GiB or more is a wrong length, never copied, and leaves the buffer empty.
  if (sourceSize > std::uint64_t{UINT32_MAX}) {
    Clear();
    return false;
  }
  std::uint8_t* block = static_cast<std::uint8_t*>(
      sourceSize <= static_cast<std::uint64_t>(PTRDIFF_MAX) ? std::malloc(static_cast<std::size_t>(sourceSize)) : nullptr);
  if (block != nullptr) std::memcpy(block, source, static_cast<std::size_t>(sourceSize));
  // The copy is taken before the old block goes, so a source inside it stays valid.
  Clear();
  if (block == nullptr) return false;
  data = block;
  size = sourceSize;
  return true;
}

// A source that is present but holds an unlisted code does not end the search: gamutTagCode 5 with
// colorTagGamut 0 falls through to the colour tag and gives 1.
int BasicVideoInfo::GetColorPrimariesKind() const {
  if (hasGamutTag) {
    if (gamutTagCode == 1) return 1;
    if (gamutTagCode == 2) return 2;
    // The field is signed, so 0x8002 is stored as -32766 and would never equal the positive
    // constant without the cast.
    if (static_cast<std::uint16_t>(gamutTagCode) == 0x8002) return 3;
  }
  if (hasColorTag) {
    if (colorTagGamut == 0) return 1;
    if (colorTagGamut == 1) return 2;
    if (colorTagGamut == 2) return 3;
  }
  // The gamut items count only when the gamma items also mark the log family; either group alone
  // decides nothing here.
  if (hasFileGamutItems && fileGamutItem1 == 1 && fileGamutItem2 == 1 && hasFileGammaItems && fileGammaItem1 == 1)
    return 3;
  if (hasColourDescription) {
    if (colourPrimaries == 1) return 1;
    if (colourPrimaries == 9) return 2;
  }
  return 0;
}

// Same fall-through as for the primaries: gammaTagCode 7 with colorTagGamma 1 gives 3.
int BasicVideoInfo::GetTransferKind() const {
  if (hasGammaTag) {
    if (gammaTagCode == 24) return 3;
    if (gammaTagCode == 25) return 4;
    if (gammaTagCode == 36) return 5;
    // The camera's own codes for its PQ and HLG curves, so a clip without a
    // colour description is judged by the same curve everywhere.
    if (gammaTagCode == 38 || gammaTagCode == 44) return 2;
    if (gammaTagCode == 39 || gammaTagCode == 45) return 6;
  }
  if (hasColorTag) {
    if (colorTagGamma == 1) return 3;
    if (colorTagGamma == 2) return 4;
    if (colorTagGamma == 3) return 5;
  }
  if (hasFileGammaItems && fileGammaItem1 == 1) {
    if (fileGammaItem2 == 0 || fileGammaItem2 == 1) return 3;
    if (fileGammaItem2 == 2) return 4;
    if (fileGammaItem2 == 3) return 5;
  }
  if (hasColourDescription) {
    if (transferCharacteristics == 1) return 1;
    if (transferCharacteristics == 16) return 2;
    if (transferCharacteristics == 18) return 6;
  }
  return 0;
}

namespace {

constexpr std::uint32_t kFlagsBNone = 0x0AFFFFFF;

template <std::size_t N>
void CopyText(char (&dst)[N], const char (&src)[N]) {
  // The length search stops at N, so an unterminated source array is not read past its end.
  hlx::text::CopyBounded(dst, N, std::string_view(src, strnlen(src, N)));
}

template <std::size_t N>
void CopyText(char16_t (&dst)[N], const char16_t (&src)[N]) {
  hlx::text::CopyBounded(dst, N, std::u16string_view(src, hlx::text::LengthBounded(src, N)));
}

}  // namespace

// The "no flag" word has bits 6 and 7 set, so it must be ruled out before the bit is tested.
bool BasicVideoInfo::GetFlagsBBit6() const { return hasFlagsB && flagsB != kFlagsBNone && (flagsB & (1u << 6)) != 0; }

bool BasicVideoInfo::GetFlagsBBit7() const { return hasFlagsB && flagsB != kFlagsBNone && (flagsB & (1u << 7)) != 0; }

BasicCommonInfo::BasicCommonInfo(const BasicCommonInfo& other) { *this = other; }

// Fields are copied one by one, so a field added to the record must be added here too, or copies
// silently keep their old value.
BasicCommonInfo& BasicCommonInfo::operator=(const BasicCommonInfo& other) {
  if (this == &other) return *this;
  analyzed = other.analyzed;
  CopyText(fileName, other.fileName);
  fileKind = other.fileKind;
  brandKind = other.brandKind;
  fileSize = other.fileSize;
  CopyText(make, other.make);
  CopyText(modelName, other.modelName);
  modelId = other.modelId;
  hasModelIdTag = other.hasModelIdTag;
  CopyText(bodySerialNumber, other.bodySerialNumber);
  isLensKind3 = other.isLensKind3;
  lensKindValue = other.lensKindValue;
  CopyText(lensName, other.lensName);
  lensId = other.lensId;
  CopyText(lensSerialNumber, other.lensSerialNumber);
  hasLensMetadata = other.hasLensMetadata;
  CopyText(software, other.software);
  isMakerFile = other.isMakerFile;
  hasClipIdentifiers = other.hasClipIdentifiers;
  // The identifiers are raw bytes that may contain zeros, so all 48 are copied rather than
  // stopping at a terminator.
  std::memcpy(clipIdentifiers, other.clipIdentifiers, sizeof clipIdentifiers);
  return *this;
}

// A null text leaves the array at its zero default, which reads as an empty string.
DisplayInformationEntry::DisplayInformationEntry(std::uint32_t entryId, const char16_t* entryText) : id(entryId) {
  if (entryText != nullptr)
    hlx::text::CopyBounded(text, kTextLength, std::u16string_view(entryText, hlx::text::LengthBounded(entryText, kTextLength)));
}

DisplayInformationEntry::DisplayInformationEntry(const DisplayInformationEntry& other) { *this = other; }

DisplayInformationEntry& DisplayInformationEntry::operator=(const DisplayInformationEntry& other) {
  if (this == &other) return *this;
  id = other.id;
  CopyText(text, other.text);
  return *this;
}
