/*
 * Builds box files in memory as one growing big-endian byte buffer. A stack remembers where each
 * open box starts: opening writes a placeholder size, and closing measures the bytes since the
 * start and patches the size in, so boxes nest to any depth and must be closed innermost first.
 * The Write functions append one finished box to the caller's writer. The sample entry functions
 * use a writer of their own and return bytes, which WriteStsd then wraps.
 */
#include "tests/support/boxes/BoxWriter.h"

#include <cstdio>
#include <stdexcept>

namespace hlx::testsupport {

BoxWriter& BoxWriter::U8(uint8_t v) {
  data_.push_back(v);
  return *this;
}
// The wider writers split the value and put the high half first: 0x0102 becomes 01 02. The casts
// drop whatever does not fit, so U24 ignores the top byte of its argument.
BoxWriter& BoxWriter::U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
BoxWriter& BoxWriter::U24(uint32_t v) { return U8(static_cast<uint8_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
BoxWriter& BoxWriter::U32(uint32_t v) { return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v)); }
BoxWriter& BoxWriter::U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }

BoxWriter& BoxWriter::FourCC(std::string_view code) {
  // A code of another length would shift every field after it. Short names need their padding, as
  // in "url ".
  if (code.size() != 4) throw std::invalid_argument("four-character code expected");
  return Text(code);
}

BoxWriter& BoxWriter::Zeros(std::size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}

// `data` must not point into this writer's own buffer: vector::insert does not allow a range from
// the vector itself.
BoxWriter& BoxWriter::Bytes(const void* data, std::size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
  return *this;
}

BoxWriter& BoxWriter::Begin(std::string_view type) {
  // The start is noted before the header is written, so the size includes the header.
  open_.push_back({data_.size(), false});
  return U32(0).FourCC(type);
}

BoxWriter& BoxWriter::BeginLarge(std::string_view type) {
  open_.push_back({data_.size(), true});
  // Size 1 says that the real size follows the type as 64 bits, which makes a header of 16 bytes
  // instead of 8.
  return U32(1).FourCC(type).U64(0);
}

BoxWriter& BoxWriter::BeginFull(std::string_view type, uint8_t version, uint32_t flags) {
  return Begin(type).U8(version).U24(flags);
}

// Closes the box opened last. Begin followed directly by End gives size 8, the bare header.
BoxWriter& BoxWriter::End() {
  if (open_.empty()) throw std::logic_error("End without Begin");
  const Open box = open_.back();
  open_.pop_back();
  const uint64_t size = data_.size() - box.start;
  if (box.large) {
    // The large size sits 8 bytes into the box, after the 32-bit size and the type; the shifts run
    // from 56 down to 0, high byte first.
    for (int i = 0; i < 8; ++i) data_[box.start + 8 + i] = static_cast<uint8_t>(size >> (56 - 8 * i));
  } else {
    // Only the low 32 bits are kept, so a box of 4 GiB or more needs BeginLarge.
    PatchU32(box.start, static_cast<uint32_t>(size));
  }
  return *this;
}

BoxWriter& BoxWriter::Box(std::string_view type, const std::vector<uint8_t>& payload) {
  return Begin(type).Bytes(payload).End();
}

// Overwrites bytes already written and never grows the buffer; a position past the end makes at()
// throw.
BoxWriter& BoxWriter::PatchU32(std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  return *this;
}

std::vector<uint8_t> BoxWriter::Take() {
  // An open box still holds its placeholder size, so the bytes are not handed out before each box
  // is closed.
  if (!open_.empty()) throw std::logic_error("a box is still open");
  return std::move(data_);
}

namespace {

void Matrix(BoxWriter& w) {
  // The identity transform: 1.0 in 16.16 for a and d, 1.0 in 2.30 for w.
  const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : m) w.U32(v);
}

// Version 1 gives 64 bits; any other version keeps the low 32 bits of the value.
void Time(BoxWriter& w, uint8_t version, uint64_t v) {
  if (version == 1) {
    w.U64(v);
  } else {
    w.U32(static_cast<uint32_t>(v));
  }
}

}  // namespace

void WriteFtyp(BoxWriter& w, std::string_view major, uint32_t minor, const std::vector<std::string>& brands) {
  w.Begin("ftyp").FourCC(major).U32(minor);
  // Each brand must have four characters, or FourCC throws and leaves the box open.
  for (const std::string& b : brands) w.FourCC(b);
  w.End();
}

void WriteMvhd(BoxWriter& w, uint8_t version, uint32_t timeScale, uint64_t duration, uint32_t nextTrackId) {
  w.BeginFull("mvhd", version, 0);
  Time(w, version, 0);  // creation time
  Time(w, version, 0);  // modification time
  w.U32(timeScale);
  Time(w, version, duration);
  w.U32(0x00010000);       // rate 1.0
  w.U16(0x0100).U16(0);    // volume 1.0, reserved
  w.U32(0).U32(0);         // reserved
  Matrix(w);
  w.Zeros(24);             // pre-defined
  w.U32(nextTrackId);
  w.End();
}

void WriteTkhd(BoxWriter& w, uint8_t version, uint32_t flags, uint32_t trackId, uint64_t duration,
               uint32_t width16, uint32_t height16) {
  w.BeginFull("tkhd", version, flags);
  Time(w, version, 0);
  Time(w, version, 0);
  w.U32(trackId).U32(0);  // track ID, reserved
  Time(w, version, duration);
  w.U32(0).U32(0);                 // reserved
  w.U16(0).U16(0).U16(0).U16(0);   // layer, alternate group, volume, reserved
  Matrix(w);
  // Written as given, so the caller passes 16.16 fixed point: 640 pixels is 640 << 16 =
  // 0x02800000.
  w.U32(width16).U32(height16);
  w.End();
}

void WriteMdhd(BoxWriter& w, uint8_t version, uint32_t timeScale, uint64_t duration) {
  w.BeginFull("mdhd", version, 0);
  Time(w, version, 0);
  Time(w, version, 0);
  w.U32(timeScale);
  Time(w, version, duration);
  // Three 5-bit letters, each less 0x60: u = 21, n = 14, d = 4, and 21 * 1024 + 14 * 32 + 4 =
  // 0x55C4.
  w.U16(0x55C4).U16(0);  // language "und", quality
  w.End();
}

void WriteHdlr(BoxWriter& w, std::string_view handler, std::string_view name) {
  // The name goes last and ends with a zero byte.
  w.BeginFull("hdlr", 0, 0).U32(0).FourCC(handler).U32(0).U32(0).U32(0).Text(name).U8(0).End();
}

void WriteDinf(BoxWriter& w) {
  w.Begin("dinf").BeginFull("dref", 0, 0).U32(1);
  w.BeginFull("url ", 0, 1).End();  // flag 1: the data is in this file
  // The first End closes dref, the second dinf.
  w.End().End();
}

void WriteElst(BoxWriter& w, uint8_t version, const std::vector<ElstEntry>& entries) {
  w.Begin("edts").BeginFull("elst", version, 0).U32(static_cast<uint32_t>(entries.size()));
  for (const ElstEntry& e : entries) {
    Time(w, version, e.segmentDuration);
    // A media time of -1, which marks an empty edit, survives the casts: it is all ones in 64 bits
    // and still all ones when cut to 32.
    Time(w, version, static_cast<uint64_t>(e.mediaTime));
    w.U16(static_cast<uint16_t>(e.rateInteger)).U16(e.rateFraction);
  }
  w.End().End();
}

void WriteStts(BoxWriter& w, const std::vector<SttsEntry>& entries) {
  w.BeginFull("stts", 0, 0).U32(static_cast<uint32_t>(entries.size()));
  for (const SttsEntry& e : entries) w.U32(e.count).U32(e.delta);
  w.End();
}

void WriteStss(BoxWriter& w, const std::vector<uint32_t>& samples) {
  w.BeginFull("stss", 0, 0).U32(static_cast<uint32_t>(samples.size()));
  for (uint32_t s : samples) w.U32(s);
  w.End();
}

void WriteStsc(BoxWriter& w, const std::vector<StscEntry>& entries) {
  w.BeginFull("stsc", 0, 0).U32(static_cast<uint32_t>(entries.size()));
  for (const StscEntry& e : entries) w.U32(e.firstChunk).U32(e.samplesPerChunk).U32(e.descriptionIndex);
  w.End();
}

// The narrow form keeps the low 32 bits of each offset, so offsets from 4 GiB up need `wide`.
void WriteStco(BoxWriter& w, const std::vector<uint64_t>& offsets, bool wide) {
  w.BeginFull(wide ? "co64" : "stco", 0, 0).U32(static_cast<uint32_t>(offsets.size()));
  for (uint64_t o : offsets) {
    if (wide) {
      w.U64(o);
    } else {
      w.U32(static_cast<uint32_t>(o));
    }
  }
  w.End();
}

void WriteStsz(BoxWriter& w, uint32_t constantSize, uint32_t count, const std::vector<uint32_t>& sizes) {
  w.BeginFull("stsz", 0, 0).U32(constantSize).U32(count);
  // A constant size replaces the table, and `sizes` is then ignored. Otherwise `count` has to
  // equal the length of `sizes`, as it is written without a check.
  if (constantSize == 0) {
    for (uint32_t s : sizes) w.U32(s);
  }
  w.End();
}

void WriteCtts(BoxWriter& w, uint8_t version, const std::vector<CttsEntry>& entries) {
  w.BeginFull("ctts", version, 0).U32(static_cast<uint32_t>(entries.size()));
  // A negative offset keeps its two's complement bits: -2 becomes 0xFFFFFFFE, which a reader of
  // version 1 takes as signed.
  for (const CttsEntry& e : entries) w.U32(e.count).U32(static_cast<uint32_t>(e.offset));
  w.End();
}

void WriteUuid(BoxWriter& w, const uint8_t (&uuid)[16], const std::vector<uint8_t>& payload) {
  w.Begin("uuid").Bytes(uuid, 16).Bytes(payload).End();
}

std::vector<uint8_t> VisualSampleEntry(std::string_view format, uint16_t width, uint16_t height,
                                       std::string_view compressor, uint16_t depth,
                                       const std::vector<uint8_t>& children) {
  BoxWriter w;
  w.Begin(format).Zeros(6).U16(1);  // reserved, data reference index
  w.U16(0).U16(0).Zeros(12);        // pre-defined, reserved, pre-defined
  w.U16(width).U16(height);
  w.U32(0x00480000).U32(0x00480000);  // 72 dpi in 16.16
  w.U32(0).U16(1);                    // reserved, frame count
  // A fixed field of 32 bytes: a length byte, up to 31 characters, then zeros. "abc" gives 03 61
  // 62 63 and 28 zeros; a longer name is cut at 31.
  uint8_t name[32] = {};
  const std::size_t n = compressor.size() < 31 ? compressor.size() : 31;
  name[0] = static_cast<uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) name[1 + i] = static_cast<uint8_t>(compressor[i]);
  w.Bytes(name, sizeof(name));
  w.U16(depth).U16(0xFFFF);  // depth, pre-defined -1
  w.Bytes(children);
  return w.End().Take();
}

std::vector<uint8_t> SoundSampleEntry(std::string_view format, uint16_t version, uint16_t channels,
                                      uint16_t bits, uint32_t sampleRate, uint32_t samplesPerPacket,
                                      uint32_t bytesPerPacket, uint32_t bytesPerFrame, uint32_t bytesPerSample) {
  BoxWriter w;
  w.Begin(format).Zeros(6).U16(1);
  w.U16(version).U16(0).U32(0);  // version, revision level, vendor
  w.U16(channels).U16(bits).U16(0).U16(0);
  // The rate has to be below 65536 to survive the shift: 44100 becomes 0xAC440000.
  w.U32(sampleRate << 16);  // 16.16 fixed point
  // Only version 1 has these four fields; for other versions the arguments are ignored.
  if (version == 1) w.U32(samplesPerPacket).U32(bytesPerPacket).U32(bytesPerFrame).U32(bytesPerSample);
  return w.End().Take();
}

std::vector<uint8_t> TimecodeSampleEntry(uint32_t flags, uint32_t timeScale, uint32_t frameDuration,
                                         uint8_t frames) {
  BoxWriter w;
  w.Begin("tmcd").Zeros(6).U16(1);
  w.U32(0).U32(flags).U32(timeScale).U32(frameDuration).U8(frames).U8(0);
  return w.End().Take();
}

std::vector<uint8_t> PlainSampleEntry(std::string_view format, const std::vector<uint8_t>& payload) {
  BoxWriter w;
  w.Begin(format).Zeros(6).U16(1).Bytes(payload);
  return w.End().Take();
}

void WriteStsd(BoxWriter& w, const std::vector<std::vector<uint8_t>>& entries) {
  w.BeginFull("stsd", 0, 0).U32(static_cast<uint32_t>(entries.size()));
  // The entries are complete boxes with their sizes already set, so they are copied as they are.
  for (const auto& e : entries) w.Bytes(e);
  w.End();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write. The result of fclose counts too, because buffered
  // bytes may fail only when they are flushed. An empty vector gives an empty file and true.
  return std::fclose(f) == 0 && ok;
}

}  // namespace hlx::testsupport
