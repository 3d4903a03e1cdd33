// Input: a control byte (reduction, depth, settings), a 16-bit big-endian
// length of the sample entry that follows (its size field and "QRAW" set
// here so that the entry's geometry and children are what varies), then
// the compressed frame.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outside/krxsdk/KrxFormat.h"

extern "C" {
// These functions are declared by hand with C linkage, so the linker matches names only: a wrong
// argument count or width here would still link.
krx::Error KrxInitializeSDK();
krx::Error KrxCreateHeaderPack(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*);
krx::Error KrxGetFormatId(const void*, std::uint32_t, std::uint32_t*);
krx::Error KrxGetImageInfo(std::uint32_t, const void*, std::uint32_t, std::uint32_t, std::int32_t*);
krx::Error KrxGetOutImageSize(const void*, std::uint32_t*, std::uint32_t*, const void*, std::uint32_t);
krx::Error KrxCreateProcessRef(void**, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
krx::Error KrxReleaseProcessRef(void*);
krx::Error KrxGetImage(void*, void*, std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t, const void*, std::uint32_t, const void*, const void*, const void*,
                       std::uint32_t);
krx::Error KrxGetWBGain(void*, void*);
}

namespace {

// Entries reach the library as const void*, so their memory layout is the contract. On a 64-bit
// target the fields take 4 + 4 + 8 + 4 + 4 = 24 bytes, with the padding spelled out.
struct Entry {
  std::int32_t kind;
  std::uint32_t padding0;
  const void* data;
  std::uint32_t length;
  std::uint32_t padding1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The result of the one initialisation is kept, so after a failure every input is dropped here.
  static const bool initialised = KrxInitializeSDK() == 0;
  if (!initialised || size < 3) return 0;
  const std::uint8_t control = data[0];
  const std::size_t entryLength = std::size_t(data[1]) << 8 | data[2];
  // The subtraction cannot wrap because size is at least 3. The minimum of 8 leaves room for the
  // size field and the four letters written below.
  if (size - 3 < entryLength || entryLength < 8) return 0;
  std::vector<std::uint8_t> entry(data + 3, data + 3 + entryLength);
  // The length comes from 16 bits, so the upper two bytes are always 0: a length of 96 becomes 00
  // 00 00 60.
  entry[0] = std::uint8_t(entryLength >> 24), entry[1] = std::uint8_t(entryLength >> 16);
  entry[2] = std::uint8_t(entryLength >> 8), entry[3] = std::uint8_t(entryLength);
  std::memcpy(entry.data() + 4, "QRAW", 4);
  const std::uint8_t* frame = data + 3 + entryLength;
  const auto frameLength = std::uint32_t(size - 3 - entryLength);

  const std::uint8_t box[16] = {0, 0, 0, 16, 'K', 'M', 'T', 'A'};
  // At most 64 bytes of the frame go into the header pack; KrxGetImage gets the whole frame later.
  const Entry entries[3] = {{1, 0, box, 16, 0}, {2, 0, entry.data(), std::uint32_t(entry.size()), 0},
                            {0x10001, 0, frame, std::min<std::uint32_t>(frameLength, 64), 0}};
  std::uint32_t packLength = 0;
  if (KrxCreateHeaderPack(entries, 3, nullptr, 0, &packLength) != 0 || packLength == 0) return 0;
  std::vector<std::uint8_t> pack(packLength);
  if (KrxCreateHeaderPack(entries, 3, pack.data(), packLength, &packLength) != 0) return 0;
  std::uint32_t format = 0;
  if (KrxGetFormatId(pack.data(), packLength, &format) != 0) return 0;
  for (std::uint32_t item : {1u, 2u, 0x60005u, 0x60007u, 0x60013u}) {
    std::int32_t value = 0;
    KrxGetImageInfo(format, pack.data(), packLength, item, &value);
  }

  // Each first word equals its array's size in bytes, 28 * 4 = 112 and 16 * 4 = 64, so it has to
  // change with the array.
  std::uint32_t develop[28] = {112, 0x40102};
  std::uint32_t decode[16] = {64, 0x40002};
  const std::uint32_t reductions[4] = {1, 2, 4, 3};
  // Control 0x2D, for example, gives reduction 2 (bits 0 and 1), 16-bit output (bit 2), white
  // balance setting 3 (bits 3 and 4) and click x 5 (bit 5).
  decode[krx::kDecodeReduction] = reductions[control & 3];
  const std::uint32_t settings[4] = {1, 3, 16, 0};
  develop[krx::kDevWhiteBalance] = settings[(control >> 3) & 3];
  develop[krx::kDevClickX] = (control & 0x20) ? 5 : 0xFFFFFFFFu;
  develop[krx::kDevClickY] = 7;
  develop[krx::kDevGamma] = (control & 0x40) ? 131330 : 258;
  develop[krx::kDevColourSpace] = (control & 0x80) ? 3 : 0;
  // Bytes 36 to 39 of the sample entry, which the SDK does not read, choose
  // the exposure, a speed, the sharpness and the noise reduction.
  if (entry.size() >= 40) {
    // The array holds 32-bit words, so the float is stored by its bits. The signed byte spans -8.0
    // to 7.9375; 0xF0 gives -1.0.
    develop[krx::kDevExposure] = std::bit_cast<std::uint32_t>(float(std::int8_t(entry[36])) / 16.0f);
    develop[krx::kDevIsoSetting] = 2;
    develop[krx::kDevIsoSpeed] = std::uint32_t(entry[37]) * 100;
    develop[krx::kDevSharpness] = entry[38] & 15u;
    develop[krx::kDevFineness] = entry[38] >> 4;
    develop[krx::kDevThreshold] = entry[39] & 15u;
    develop[krx::kDevNoise] = entry[39] >> 4;
  }
  std::uint32_t w = 0, h = 0;
  if (KrxGetOutImageSize(decode, &w, &h, pack.data(), packLength) != 0) return 0;
  // Multiplying in 64 bits keeps a huge size from wrapping past the limit. At 2048 x 2048, the
  // largest area let through, the plane takes 8 MiB and 16-bit RGB 24 MiB.
  if (std::uint64_t(w) * h > (1u << 22)) return 0;  // keep each input small
  void* decompressor = nullptr;
  void* developer = nullptr;
  KrxCreateProcessRef(&decompressor, format, 1, 0, 2, 1);
  KrxCreateProcessRef(&developer, format, 1, 0, 1, 4);
  std::vector<std::uint16_t> plane(std::size_t(w) * h);
  std::uint32_t written = 0;
  // Decompression fills one 16-bit sample per pixel; that plane is the source of the developing
  // call, which therefore runs only after success here.
  if (KrxGetImage(decompressor, plane.data(), std::uint32_t(plane.size() * 2), &written, 0, 0, 2 * w, 0, frame,
                  frameLength, develop, decode, pack.data(), packLength) == 0) {
    const std::uint32_t bits = (control & 4) ? 16 : 8;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3 * bits / 8);
    if (KrxGetImage(developer, rgb.data(), std::uint32_t(rgb.size()), &written, bits, 3, w * 3 * bits / 8,
                    bits == 8 ? 1 : 18, plane.data(), std::uint32_t(plane.size() * 2), develop, decode, pack.data(),
                    packLength) == 0) {
      std::uint8_t gains[16];
      KrxGetWBGain(developer, gains);
    }
  }
  KrxReleaseProcessRef(decompressor);
  KrxReleaseProcessRef(developer);
  return 0;
}
