#pragma once
// Writes ISO base media file format boxes for test fixtures: nested boxes
// with 32- or 64-bit sizes, full-box headers, and the common boxes of a
// movie, all big-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::testsupport {

class BoxWriter {
 public:
  BoxWriter& U8(uint8_t v);
  BoxWriter& U16(uint16_t v);
  BoxWriter& U24(uint32_t v);
  BoxWriter& U32(uint32_t v);
  BoxWriter& U64(uint64_t v);
  BoxWriter& FourCC(std::string_view code);  // exactly four characters
  BoxWriter& Zeros(std::size_t n);
  BoxWriter& Bytes(const void* data, std::size_t n);
  BoxWriter& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  BoxWriter& Text(std::string_view text) { return Bytes(text.data(), text.size()); }

  // Opens a box whose 32-bit size is patched by End.
  BoxWriter& Begin(std::string_view type);
  // Opens a box with size field 1 and a 64-bit large size patched by End.
  BoxWriter& BeginLarge(std::string_view type);
  // Opens a full box: header, then version and 24-bit flags.
  BoxWriter& BeginFull(std::string_view type, uint8_t version, uint32_t flags);
  BoxWriter& End();
  // A whole box around a payload.
  BoxWriter& Box(std::string_view type, const std::vector<uint8_t>& payload);

  BoxWriter& PatchU32(std::size_t at, uint32_t v);
  std::size_t Position() const { return data_.size(); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> Take();

 private:
  struct Open {
    std::size_t start;
    bool large;
  };
  std::vector<uint8_t> data_;
  std::vector<Open> open_;
};

struct SttsEntry {
  uint32_t count;
  uint32_t delta;
};
struct StscEntry {
  uint32_t firstChunk;
  uint32_t samplesPerChunk;
  uint32_t descriptionIndex;
};
struct CttsEntry {
  uint32_t count;
  int32_t offset;
};
struct ElstEntry {
  uint64_t segmentDuration;
  int64_t mediaTime;
  int16_t rateInteger = 1;
  uint16_t rateFraction = 0;
};

// The common boxes. Times are written 32-bit for version 0, 64-bit for 1.
void WriteFtyp(BoxWriter& w, std::string_view major, uint32_t minor, const std::vector<std::string>& brands);
void WriteMvhd(BoxWriter& w, uint8_t version, uint32_t timeScale, uint64_t duration, uint32_t nextTrackId);
void WriteTkhd(BoxWriter& w, uint8_t version, uint32_t flags, uint32_t trackId, uint64_t duration,
               uint32_t width16, uint32_t height16);
void WriteMdhd(BoxWriter& w, uint8_t version, uint32_t timeScale, uint64_t duration);
void WriteHdlr(BoxWriter& w, std::string_view handler, std::string_view name);
void WriteDinf(BoxWriter& w);  // dref with one self-contained url entry
void WriteElst(BoxWriter& w, uint8_t version, const std::vector<ElstEntry>& entries);  // inside an edts
void WriteStts(BoxWriter& w, const std::vector<SttsEntry>& entries);
void WriteStss(BoxWriter& w, const std::vector<uint32_t>& samples);
void WriteStsc(BoxWriter& w, const std::vector<StscEntry>& entries);
void WriteStco(BoxWriter& w, const std::vector<uint64_t>& offsets, bool wide);  // co64 when wide
void WriteStsz(BoxWriter& w, uint32_t constantSize, uint32_t count, const std::vector<uint32_t>& sizes);
void WriteCtts(BoxWriter& w, uint8_t version, const std::vector<CttsEntry>& entries);
void WriteUuid(BoxWriter& w, const uint8_t (&uuid)[16], const std::vector<uint8_t>& payload);

// Sample entries (the contents of one stsd entry, header included).
// `children` is appended inside the entry (avcC, QMP1, ...).
std::vector<uint8_t> VisualSampleEntry(std::string_view format, uint16_t width, uint16_t height,
                                       std::string_view compressor = "", uint16_t depth = 24,
                                       const std::vector<uint8_t>& children = {});
std::vector<uint8_t> SoundSampleEntry(std::string_view format, uint16_t version, uint16_t channels,
                                      uint16_t bits, uint32_t sampleRate, uint32_t samplesPerPacket = 0,
                                      uint32_t bytesPerPacket = 0, uint32_t bytesPerFrame = 0,
                                      uint32_t bytesPerSample = 0);
std::vector<uint8_t> TimecodeSampleEntry(uint32_t flags, uint32_t timeScale, uint32_t frameDuration,
                                         uint8_t frames);
// A plain entry: header, six reserved bytes, data reference index, payload.
std::vector<uint8_t> PlainSampleEntry(std::string_view format, const std::vector<uint8_t>& payload = {});
// An stsd box holding the entries given.
void WriteStsd(BoxWriter& w, const std::vector<std::vector<uint8_t>>& entries);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace hlx::testsupport
