/*
 * Parses and rewrites raw MP4 sample data held in memory. The configuration readers skip a sample
 * entry's fixed fields, search the child boxes that follow and decode the payload found there. The
 * converters work on sample bytes instead, checking each length against what is left before they
 * use it. The functions share no state, and those that fill a vector append to it, keeping what it
 * already holds.
 */
#include "libs/filters/Mp4SampleBytes.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/ByteReader.h"

namespace tvrflts {
namespace {

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

using hlx::bytes::LoadBE32;

// Packs the four characters in the order LoadBE32 reads a box's type field, so types compare as
// plain integers; "avcC" gives 0x61766343.
std::uint32_t FourCC(const char (&code)[5]) {
  return LoadBE32(reinterpret_cast<const std::uint8_t*>(code));
}

// The payload of the first child box of type `type` among the boxes in
// [begin, begin + size); false when none is found or a box header is bad.
bool FindChildBox(const std::uint8_t* begin, std::size_t size, std::uint32_t type, const std::uint8_t*& payload,
                  std::size_t& payloadSize) {
  std::size_t offset = 0;
  while (size - offset >= 8) {
    const std::uint64_t boxSize = LoadBE32(begin + offset);
    // A size under 8 could not cover the box's own header, and a size of 0 would keep the loop in
    // place. The upper bound keeps offset at or below size, so the unsigned subtraction in the
    // loop condition cannot wrap.
    if (boxSize < 8 || boxSize > size - offset) return false;
    if (LoadBE32(begin + offset + 4) == type) {
      payload = begin + offset + 8;
      payloadSize = static_cast<std::size_t>(boxSize - 8);
      return true;
    }
    offset += static_cast<std::size_t>(boxSize);
  }
  return false;
}

// Children of a sample entry start after the entry's fixed fields.
bool FindEntryChild(const std::uint8_t* entry, std::size_t size, std::size_t fixedFields, std::uint32_t type,
                    const std::uint8_t*& payload, std::size_t& payloadSize) {
  if (!entry || size < 8 + fixedFields) return false;
  const std::uint64_t declared = LoadBE32(entry);
  // A declared size below 8 or beyond the given bytes is replaced by the size the caller passed; a
  // plausible one narrows the search to the entry itself.
  const std::size_t length = declared >= 8 && declared <= size ? static_cast<std::size_t>(declared) : size;
  if (length < 8 + fixedFields) return false;
  return FindChildBox(entry + 8 + fixedFields, length - 8 - fixedFields, type, payload, payloadSize);
}

// One descriptor of the elementary stream descriptor syntax: tag, then a
// length of up to four 7-bit groups.
bool ReadDescriptor(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t& tag, std::size_t& length) {
  if (p >= end) return false;
  tag = *p++;
  length = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    const std::uint8_t b = *p++;
    // The high bit of each byte says that another follows. The bytes 80 80 80 22 give length 34,
    // as does a single 22; a fourth byte with the high bit still set fails. On success p stands at
    // the descriptor's content, which fits before end.
    length = length << 7 | (b & 0x7F);
    if (!(b & 0x80)) return length <= static_cast<std::size_t>(end - p);
  }
  return false;
}

}  // namespace

bool ConvertToStartCodes(std::uint8_t* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return false;
  std::uint64_t offset = 0;
  while (offset < size) {
    if (size - offset < 4) return false;
    const std::uint64_t length = LoadBE32(buffer + offset);
    // Compared by subtraction, after the check that four bytes remain, so a huge length cannot
    // wrap. With size 10 at offset 0, length 6 just fits and 7 fails.
    if (length > size - offset - 4) return false;
    std::memcpy(buffer + offset, kStartCode, 4);
    offset += 4 + length;
  }
  return true;
}

bool AppendAsStartCodes(const std::uint8_t* in, std::size_t size, unsigned lengthSize,
                        std::vector<std::uint8_t>& out) {
  if (!in || size == 0 || lengthSize < 1 || lengthSize > 4) return false;
  // A non-empty unit takes at least lengthSize + 1 bytes, which bounds the count of such units.
  // For 100 bytes and 2-byte lengths that is 33 units, each growing by 2, so 66 extra bytes.
  // Zero-length units can exceed the estimate; the vector then grows by itself.
  out.reserve(out.size() + size + size / (lengthSize + 1) * (4 - lengthSize));
  std::size_t offset = 0;
  while (offset < size) {
    if (size - offset < lengthSize) break;
    std::uint64_t length = 0;
    // Big-endian: the bytes 01 02 give 258.
    for (unsigned i = 0; i < lengthSize; ++i) length = length << 8 | in[offset + i];
    if (length > size - offset - lengthSize) break;
    out.insert(out.end(), kStartCode, kStartCode + 4);
    const std::uint8_t* unit = in + offset + lengthSize;
    out.insert(out.end(), unit, unit + length);
    offset += lengthSize + static_cast<std::size_t>(length);
  }
  if (offset == size) return true;
  // offset still points at the length field that failed, so the raw rest begins with that field.
  out.insert(out.end(), in + offset, in + size);
  return false;
}

bool AppendInterleavedPcm(const std::uint8_t* first, std::size_t firstBytes, const std::uint8_t* second,
                          std::size_t secondBytes, std::uint32_t bytesPerSample, std::vector<std::uint8_t>& out) {
  if (bytesPerSample < 2) return false;
  if ((!first && firstBytes) || (!second && secondBytes)) return false;
  // Whole samples of the shorter block count. Blocks of 12 and 9 bytes with 3-byte samples give n
  // = 3 and 12 bytes out, first's sample ahead of second's in each group of four.
  const std::size_t n = std::min(firstBytes, secondBytes) / bytesPerSample;
  const std::size_t at = out.size();
  out.resize(at + 4 * n);
  std::uint8_t* o = out.data() + at;
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(o + 4 * i, first + i * bytesPerSample, 2);
    std::memcpy(o + 4 * i + 2, second + i * bytesPerSample, 2);
  }
  return true;
}

void AppendTopTwoBytes(const std::uint8_t* in, std::size_t size, std::uint32_t bytesPerSample,
                       std::vector<std::uint8_t>& out) {
  if (!in || bytesPerSample < 2) return;
  const std::size_t n = size / bytesPerSample;
  const std::size_t at = out.size();
  out.resize(at + 2 * n);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(out.data() + at + 2 * i, in + i * bytesPerSample, 2);
}

std::vector<std::uint8_t> AudioDecoderConfig(const std::uint8_t* entry, std::size_t size) {
  // An audio sample entry's fixed fields: 8 of the sample entry, 20 of the
  // sound description (version 0; versions 1 and 2 add 16 and 36).
  const std::uint8_t* esds = nullptr;
  std::size_t esdsSize = 0;
  bool found = false;
  // The version field sits at bytes 16 and 17, so 18 bytes must be present before it can be read.
  if (entry && size >= 8 + 10) {
    const std::uint16_t version = static_cast<std::uint16_t>(entry[16] << 8 | entry[17]);
    // These counts leave out the 8-byte box header, which FindEntryChild adds: for version 0 the
    // child boxes start at byte 36.
    const std::size_t fixed = version == 1 ? 44 : version == 2 ? 64 : 28;
    found = FindEntryChild(entry, size, fixed, FourCC("esds"), esds, esdsSize);
  }
  if (!found || esdsSize < 4) return {};
  const std::uint8_t* p = esds + 4;  // version & flags
  const std::uint8_t* end = esds + esdsSize;
  std::uint8_t tag = 0;
  std::size_t length = 0;
  if (!ReadDescriptor(p, end, tag, length) || tag != 0x03 || length < 3) return {};
  // Narrowing end to this descriptor keeps the nested ones inside it. The length check above makes
  // the three bytes read next available.
  end = p + length;
  const std::uint8_t esFlags = p[2];
  p += 3;  // ES_ID, flags
  if (esFlags & 0x80) p += 2;  // dependsOn_ES_ID
  if (esFlags & 0x40) {        // URL
    // The optional fields before this one may have used up the descriptor, so the URL's length
    // byte is checked before it is read.
    if (p >= end) return {};
    p += 1 + *p;
  }
  if (esFlags & 0x20) p += 2;  // OCR_ES_ID
  if (p > end) return {};
  if (!ReadDescriptor(p, end, tag, length) || tag != 0x04 || length < 13) return {};
  end = p + length;
  p += 13;  // object type, stream type, buffer size, bit rates
  if (!ReadDescriptor(p, end, tag, length) || tag != 0x05) return {};
  // The bytes are copied, so the result does not depend on the entry's memory.
  return std::vector<std::uint8_t>(p, p + length);
}

unsigned NalLengthSize(const std::uint8_t* entry, std::size_t size) {
  // A visual sample entry's fixed fields: 8 of the sample entry, 70 more.
  const std::uint8_t* payload = nullptr;
  std::size_t payloadSize = 0;
  // The low two bits hold the field size minus one: a byte of FF gives 3 + 1 = 4. The payload must
  // reach that byte, at index 4 in avcC and 21 in hvcC, or the search moves on.
  if (FindEntryChild(entry, size, 78, FourCC("avcC"), payload, payloadSize) && payloadSize >= 5)
    return (payload[4] & 3u) + 1;
  if (FindEntryChild(entry, size, 78, FourCC("hvcC"), payload, payloadSize) && payloadSize >= 22)
    return (payload[21] & 3u) + 1;
  return 4;
}

}  // namespace tvrflts
