#include "libs/mediainfo/manager/PNXVPPParserMetadataManager.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/maker/VppTHM.h"
#include "libs/mediainfo/manager/MakerTagQuery.h"
#include "libs/mediainfo/manager/MovieMetadataAccess.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

PNXVPPParserMetadataManager::~PNXVPPParserMetadataManager() = default;

PNXVPPParserMetadataManagerImpl::PNXVPPParserMetadataManagerImpl(std::u16string path) : path_(std::move(path)) {}
PNXVPPParserMetadataManagerImpl::~PNXVPPParserMetadataManagerImpl() = default;

namespace {

constexpr std::size_t kLongestText = 255;

// Bytes of a property as a narrow text up to the first zero byte.
std::string NarrowText(const std::vector<std::uint8_t>& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

std::u16string WideText(std::string_view narrow) {
  std::u16string wide = hlx::text::Utf8ToUtf16(narrow);
  if (wide.size() > kLongestText) wide.resize(kLongestText);
  return wide;
}

bool IsSetIdentifier(const std::vector<std::uint8_t>& bytes) {
  const bool allZero = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  const bool allOnes = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
  return !allZero && !allOnes;
}

template <class T>
bool Hand(const T& value, bool present, T& out) {
  if (&value != &out) out = value;
  return present;
}

}  // namespace

bool PNXVPPParserMetadataManagerImpl::Load() {
  streams_ = OpenMovieStreams(path_);
  if (!streams_) return false;
  std::unique_ptr<YbxMetadata> metadata(streams_->CreateMetadata(0));
  if (!metadata) return false;

  std::vector<std::uint8_t> bytes;
  if (ReadPropertyBytes(*metadata, 0x40010, bytes, true) && bytes.size() == 32) {
    std::u16string text;
    for (const std::uint8_t b : bytes) text += hlx::text::Format(u"%02X", unsigned{b});
    idText_ = {text, true};
  }
  if (ReadPropertyBytes(*metadata, 0x4000D, bytes)) {
    const std::string code = NarrowText(bytes);
    if (code.size() >= 2) codePrefix_.value = WideText(code.substr(0, 2));
    if (code.size() > 9) codeSuffix_.value = WideText(code.substr(6, 4));
    codePrefix_.present = codeSuffix_.present = true;
  }
  if (const auto v = ReadPropertyNumber(*metadata, 0x4000E)) {
    const auto v16 = static_cast<std::uint16_t>(*v);
    swapped16_ = {static_cast<std::uint16_t>((v16 >> 8) | (v16 << 8)), true};
  }
  if (ReadPropertyBytes(*metadata, 0x4000B, bytes)) textB_ = {WideText(NarrowText(bytes)), true};
  if (ReadPropertyBytes(*metadata, 0x4000C, bytes)) textC_ = {WideText(NarrowText(bytes)), true};

  std::vector<std::uint8_t> first, second, third;
  if (ReadPropertyBytes(*metadata, 0x40001, first) && ReadPropertyBytes(*metadata, 0x40002, second) &&
      ReadPropertyBytes(*metadata, 0x40003, third) && first.size() == 16 && second.size() == 16 &&
      third.size() == 16) {
    const bool b = IsSetIdentifier(second), c = IsSetIdentifier(third);
    linkState_ = {b ? (c ? 2 : 1) : (c ? 3 : 0), true};
  }
  if (const auto v = ReadPropertyNumber(*metadata, 0x4000F)) value8_ = {static_cast<std::uint8_t>(*v), true};

  if (ReadPropertyBytes(*metadata, 0x40008, bytes) && !bytes.empty() && bytes.size() <= UINT32_MAX) {
    VppTHM thumbnail;
    if (thumbnail.Parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
      ThumbnailTagQuery tags(thumbnail);
      if (const auto tag4 = QueryArray(tags, 0x0004); tag4 && tag4->values.size() > 7)
        thumbShort7_ = {static_cast<std::uint16_t>(tag4->values[7]), true};
      if (const auto tag = QueryArray(tags, 0x4018)) {
        const auto& v = tag->values;
        if (v.size() > 1 && (v[1] == 0 || v[1] == 1)) thumbFlag_ = {v[1] == 0 ? 1u : 0u, true};
        if (v.size() > 6) thumbLong6_ = {v[6], true};
        if (v.size() > 7) thumbLong7_ = {v[7], true};
        if (v.size() > 15) thumbLong15_ = {v[15], true};
      }
      if (const auto tag = QueryArray(tags, 0x00A0)) {
        if (tag->values.size() >= 19) thumbShort18_ = {static_cast<std::uint16_t>(tag->values[18]), true};
        if (tag->values.size() >= 20) thumbShort19_ = {static_cast<std::uint16_t>(tag->values[19]), true};
      }
    }
  }
  return true;
}

bool PNXVPPParserMetadataManagerImpl::GetIdText(std::u16string& out) { return Hand(idText_.value, idText_.present, out); }
bool PNXVPPParserMetadataManagerImpl::GetCodePrefixText(std::u16string& out) {
  return Hand(codePrefix_.value, codePrefix_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetSwappedValue16(std::uint16_t& out) {
  return Hand(swapped16_.value, swapped16_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetTextB(std::u16string& out) { return Hand(textB_.value, textB_.present, out); }
bool PNXVPPParserMetadataManagerImpl::GetTextC(std::u16string& out) { return Hand(textC_.value, textC_.present, out); }
bool PNXVPPParserMetadataManagerImpl::GetCodeSuffixText(std::u16string& out) {
  return Hand(codeSuffix_.value, codeSuffix_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetLinkState(std::int32_t& out) {
  return Hand(linkState_.value, linkState_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetValue8(std::uint8_t& out) { return Hand(value8_.value, value8_.present, out); }
bool PNXVPPParserMetadataManagerImpl::GetThumbShort7(std::uint16_t& out) {
  return Hand(thumbShort7_.value, thumbShort7_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbFlag(std::uint32_t& out) {
  return Hand(thumbFlag_.value, thumbFlag_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbLong6(std::uint32_t& out) {
  return Hand(thumbLong6_.value, thumbLong6_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbLong15(std::uint32_t& out) {
  return Hand(thumbLong15_.value, thumbLong15_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbLong7(std::uint32_t& out) {
  return Hand(thumbLong7_.value, thumbLong7_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbShort18(std::uint16_t& out) {
  return Hand(thumbShort18_.value, thumbShort18_.present, out);
}
bool PNXVPPParserMetadataManagerImpl::GetThumbShort19(std::uint16_t& out) {
  return Hand(thumbShort19_.value, thumbShort19_.present, out);
}

}  // namespace hlx::mediainfo
