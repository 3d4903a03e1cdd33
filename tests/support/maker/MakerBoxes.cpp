/*
 * Builds the maker's boxes as byte vectors for tests, with a fresh BoxWriter for each box. Nesting
 * is left to the caller: a child is built whole and passed as bytes to the function that writes
 * its parent, so IAD1 bytes go into Qdi1 and the result into the children of Qraw. Some writers
 * take a count or length that may disagree with the data, which lets a test build inconsistent
 * boxes; a negative value stands for the real one. Nothing is kept between calls.
 */
#include "tests/support/maker/MakerBoxes.h"

#include "tests/support/boxes/BoxWriter.h"

namespace hlx::testmaker {

using hlx::testsupport::BoxWriter;

namespace {

constexpr uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                    0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
// Differs from the maker's type in the last byte only, 0x49 against 0x48, so a reader has to
// compare all 16 bytes to tell them apart.
constexpr uint8_t kForeignUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                      0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x49};

}  // namespace

Bytes MakerUuidBox(const Bytes& payload) {
  BoxWriter w;
  hlx::testsupport::WriteUuid(w, kMakerUuid, payload);
  return w.Take();
}

Bytes ForeignUuidBox(const Bytes& payload) {
  BoxWriter w;
  hlx::testsupport::WriteUuid(w, kForeignUuid, payload);
  return w.Take();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A text of width bytes or more fills the field and leaves no closing zero.
Bytes Padded(std::string_view text, std::size_t width) {
  Bytes out(text.begin(), text.end());
  out.resize(width, 0);
  return out;
}

Bytes Qzcv(std::string_view text) { return BoxWriter().Box("QZCV", Padded(text, 30)).Take(); }

// Only a negative count selects entries.size(); 0 is written as 0. With two entries and a count of
// 5 the field says 5 while two QXDT boxes follow.
Bytes Qxtp(uint32_t value, const std::vector<QxdtEntry>& entries, int64_t count) {
  BoxWriter w;
  w.Begin("QXTP").U32(0xA1A2A3A4) /* kept as stored */.U32(value);
  w.U32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
  for (const QxdtEntry& e : entries) w.Begin("QXDT").U32(0xB1B2B3B4).U32(e.a).U32(e.b).U32(e.c).End();
  return w.End().Take();
}

Bytes Qtbo(const std::vector<QtboEntry>& entries, int64_t count) {
  BoxWriter w;
  w.Begin("QTBO").U32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
  for (const QtboEntry& e : entries) w.U32(e.a).U64(e.b).U64(e.c);
  return w.End().Take();
}

Bytes Qzfb(std::string_view a, std::string_view b, std::string_view c) {
  BoxWriter w;
  w.Begin("QZFB").U32(0x01020304) /* kept */.Bytes(Padded(a, 16)).Bytes(Padded(b, 16)).Bytes(Padded(c, 16));
  return w.End().Take();
}

Bytes Qzmi(uint32_t value) { return BoxWriter().Begin("QZMI").U32(value).End().Take(); }
Bytes Qzok(uint32_t value) { return BoxWriter().Begin("QZOK").U32(value).End().Take(); }
Bytes Qzlg(uint32_t a, uint32_t b) { return BoxWriter().Begin("QZLG").U32(a).U32(b).End().Take(); }
Bytes Qzrf(uint32_t a) { return BoxWriter().Begin("QZRF").U32(a).End().Take(); }
Bytes Qzlc(uint32_t a, uint32_t b) { return BoxWriter().Begin("QZLC").U32(a).U32(b).End().Take(); }

Bytes Qzcm(std::string_view model, std::string_view version, std::string_view serial, uint16_t value, uint8_t byte) {
  BoxWriter w;
  w.Begin("QZCM").Bytes(Padded(model, 16)).Bytes(Padded(version, 8)).Bytes(Padded(serial, 16));
  w.U16(value).U8(byte).U8(0) /* pad */;
  return w.End().Take();
}

Bytes Qzid(const std::array<uint8_t, 32>& id) { return BoxWriter().Begin("QZID").Bytes(id.data(), 32).End().Take(); }

Bytes Qzop(const std::vector<Bytes>& children) {
  BoxWriter w;
  w.Begin("QZOP");
  for (const Bytes& c : children) w.Bytes(c);
  return w.End().Take();
}

// jpegLength changes the length field alone: the data is written whole, whatever the field says.
Bytes Thmb(uint16_t width, uint16_t height, const Bytes& jpeg, uint16_t value, int64_t jpegLength) {
  BoxWriter w;
  w.Begin("THMB").U32(0) /* kept */.U16(width).U16(height);
  w.U32(jpegLength < 0 ? static_cast<uint32_t>(jpeg.size()) : static_cast<uint32_t>(jpegLength));
  w.U16(value).U16(0) /* kept */.Bytes(jpeg);
  return w.End().Take();
}

Bytes Qmt(int which, const Bytes& tiff) {
  const std::string code = "QMT" + std::to_string(which);
  return BoxWriter().Box(code, tiff).Take();
}

Bytes Qzth(const std::vector<Bytes>& children) {
  BoxWriter w;
  w.Begin("QZTH");
  for (const Bytes& c : children) w.Bytes(c);
  return w.End().Take();
}

Bytes Qzda(const Bytes& jpeg) { return BoxWriter().Box("QZDA", jpeg).Take(); }

// The flags alone decide which parts follow the 8-byte head: a filled bufferModel, bitDepth or
// userData stays out while its bit is clear. With flags4 0xC0, flags7 0x01 and 3 bytes of user
// data the result is 8 + 24 + 4 + 4 + 3 = 43 bytes.
Bytes MainExtension::Write() const {
  BoxWriter w;
  w.U32(value).U8(flags4).U16(0x5A5A) /* kept */.U8(flags7);
  if (flags4 & 0x80)
    for (uint32_t v : bufferModel) w.U32(v);
  if (flags4 & 0x40) w.U8(bitDepth).Zeros(3);
  if (flags7 & 0x01) w.U32(static_cast<uint32_t>(userData.size())).Bytes(userData);
  return w.Take();
}

// Counted from the box start, u16 lies at 8, u32 at 16, depth at 32 and the planes from 44, 4
// bytes each. byte33 and byte40 are written as set, not derived from planes or extension, so the
// caller keeps them in agreement.
Bytes Qmp1::Write() const {
  BoxWriter w;
  w.Begin("QMP1");
  for (uint16_t v : u16) w.U16(v);
  for (uint32_t v : u32) w.U32(v);
  w.U8(depth).U8(byte33).U8(byte34).U8(byte35).U32(value36).U8(byte40).U8(0xC1).U8(0xC2).U8(0xC3) /* kept */;
  for (const PlaneEntry& p : planes) w.U8(p.first).U8(p.second).U16(p.value);
  w.Bytes(extension);
  return w.End().Take();
}

Bytes Iad1::Write() const {
  auto countOf = [](int given, std::size_t size) { return static_cast<uint16_t>(given < 0 ? size : given); };
  BoxWriter w;
  // The full box header takes 12 bytes, which puts the counts at 16, 18 and 20 and the first
  // rectangle at 24, 8 bytes each.
  w.BeginFull("IAD1", 0, 0).U16(value12).U16(value14);
  w.U16(countOf(image_count, image.size())).U16(countOf(ob_count, ob.size()));
  w.U16(countOf(available_count, available.size())).U16(value22);
  for (const auto* group : {&image, &ob, &available})
    for (const Rect& r : *group) w.U16(r.v[0]).U16(r.v[1]).U16(r.v[2]).U16(r.v[3]);
  return w.End().Take();
}

Bytes Qdi1(const Bytes& iad1, uint8_t version, uint32_t flags) {
  return BoxWriter().BeginFull("QDI1", version, flags).Bytes(iad1).End().Take();
}

Bytes Qraw::Write() const {
  BoxWriter tail;
  // The fixed part of a visual sample entry ends at 86, so the tail starts there and the children
  // at 90.
  tail.U16(value86).U16(value88);
  for (const Bytes& c : children) tail.Bytes(c);
  Bytes entry = hlx::testsupport::VisualSampleEntry("QRAW", width, height, compressor, depth, tail.Take());
  // Pre-defined at 84, as the visual entry writer leaves it otherwise.
  entry[84] = static_cast<uint8_t>(preDefined84 >> 8);
  entry[85] = static_cast<uint8_t>(preDefined84);
  return entry;
}

}  // namespace hlx::testmaker
