#pragma once
// Writers of the maker's boxes for tests: the children of the maker's
// metadata box (QZCV, QXTP with QXDT, QTBO, QZOP with its children, THMB,
// QMT1-QMT4, QZTH with QZDA) and the raw movie's sample entry QRAW with its
// QMP1 (and main extension), QDI1 and IAD1 boxes. All big-endian; each
// function returns one whole box.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::testmaker {

using Bytes = std::vector<uint8_t>;

// The maker's metadata UUID box around the payload.
Bytes MakerUuidBox(const Bytes& payload);
// A uuid box with another extended type.
Bytes ForeignUuidBox(const Bytes& payload);
Bytes Concat(std::initializer_list<Bytes> parts);

// A text padded with zeros (or cut) to exactly width bytes.
Bytes Padded(std::string_view text, std::size_t width);

Bytes Qzcv(std::string_view text);  // 30 bytes of text
struct QxdtEntry {
  uint32_t a = 0, b = 0, c = 0;  // the u32 at 12, 16, 20
};
// A QXTP with the value at 12 and one 24-byte QXDT child per entry; the
// count written is `count` when given, else the number of entries.
Bytes Qxtp(uint32_t value, const std::vector<QxdtEntry>& entries, int64_t count = -1);
struct QtboEntry {
  uint32_t a = 0;
  uint64_t b = 0, c = 0;
};
Bytes Qtbo(const std::vector<QtboEntry>& entries, int64_t count = -1);
Bytes Qzfb(std::string_view a, std::string_view b, std::string_view c);
Bytes Qzmi(uint32_t value);
Bytes Qzok(uint32_t value);
Bytes Qzlg(uint32_t a, uint32_t b);
Bytes Qzrf(uint32_t a);
Bytes Qzlc(uint32_t a, uint32_t b);
Bytes Qzcm(std::string_view model, std::string_view version, std::string_view serial, uint16_t value, uint8_t byte);
Bytes Qzid(const std::array<uint8_t, 32>& id);
Bytes Qzop(const std::vector<Bytes>& children);
// THMB; jpegLength is the length field (the data's size when negative).
Bytes Thmb(uint16_t width, uint16_t height, const Bytes& jpeg, uint16_t value = 1, int64_t jpegLength = -1);
Bytes Qmt(int which, const Bytes& tiff);  // which: 1 to 4 (5 and on write other codes)
Bytes Qzth(const std::vector<Bytes>& children);
Bytes Qzda(const Bytes& jpeg);

// ---- raw movie sample entry ----

struct MainExtension {
  uint32_t value = 0;
  uint8_t flags4 = 0;   // bit 7 buffer model, bit 6 bit-depth transformation
  uint8_t flags7 = 0;   // bit 0 user data
  std::array<uint32_t, 6> bufferModel{};
  uint8_t bitDepth = 0;
  Bytes userData;
  Bytes Write() const;
};

struct PlaneEntry {
  uint8_t first = 0, second = 0;
  uint16_t value = 0;
};

struct Qmp1 {
  std::array<uint16_t, 4> u16{};
  std::array<uint32_t, 4> u32{};
  uint8_t depth = 12;
  uint8_t byte33 = 0;  // high nibble: plane entries written from `planes`
  uint8_t byte34 = 0;
  uint8_t byte35 = 0;
  uint32_t value36 = 0;
  uint8_t byte40 = 0;  // bit 7: the extension follows
  std::vector<PlaneEntry> planes;
  Bytes extension;     // written after the planes as given
  Bytes Write() const;
};

struct Rect {
  uint16_t v[4];
};
struct Iad1 {
  uint16_t value12 = 0, value14 = 0, value22 = 0;
  std::vector<Rect> image, ob, available;
  // Counts written; negative means the vector's size.
  int image_count = -1, ob_count = -1, available_count = -1;
  Bytes Write() const;
};
Bytes Qdi1(const Bytes& iad1, uint8_t version = 0, uint32_t flags = 0);

struct Qraw {
  uint16_t width = 64, height = 48, depth = 24;
  std::string compressor = "raw";
  uint16_t preDefined84 = 0xFFFF;  // written at 84 by the visual entry writer
  uint16_t value86 = 0, value88 = 0;
  std::vector<Bytes> children;
  Bytes Write() const;
};

}  // namespace hlx::testmaker
