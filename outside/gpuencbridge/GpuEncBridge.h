#pragma once
// The interface of the GPU encoder host library (libGpuEncBridge.so), shared
// by the codec library, which loads the host by path, and by the host
// itself. The host enumerates GPUs, answers capability queries, owns the
// input surfaces and runs an HEVC encoder; one host object drives at most
// one encoding session.
//
// Values crossing this interface:
// - GPUs are numbered from 0 in the order GetGpuCount counts them.
// - Capability numbers (GetCapability): see GpuEncCapability.
// - Input formats: 1 NV12 (8-bit 4:2:0: a luma plane, then interleaved
//   Cb/Cr at half height), 0x100000 YCbCr 4:4:4 10-bit (three planes Y, Cb,
//   Cr of 16-bit little-endian words carrying the 10 bits in their upper
//   bits).
// - The encoder configuration is a 256-byte little-endian record; the
//   caller fills it, LoadPreset completes it, OpenEncoder reads it. Offsets
//   are in GpuEncConfigOffset.
// - Every operation that returns int reports 0 for success.
#include <cstddef>
#include <cstdint>

namespace gpuenc {

inline constexpr std::int32_t kFormatNV12 = 1;
inline constexpr std::int32_t kFormatYUV444_10 = 0x100000;

// Picture types of the output records.
inline constexpr std::int32_t kPictureP = 0;
inline constexpr std::int32_t kPictureB = 1;
inline constexpr std::int32_t kPictureI = 2;
inline constexpr std::int32_t kPictureIDR = 3;

enum GpuEncCapability : std::int32_t {
  kCapMaxBFrames = 0,
  kCapMaxWidth = 16,
  kCapMaxHeight = 17,
  kCapMaxMacroblocks = 31,        // largest picture, in 16 x 16 blocks
  kCapMaxMacroblocksPerSecond = 32,
  kCapMinWidth = 45,
  kCapMinHeight = 46,
};

inline constexpr std::size_t kConfigSize = 256;

// A 16-byte identifier as it lies in memory: the first three groups
// little-endian, the last eight bytes as written.
struct Guid {
  std::uint8_t bytes[16];
};

// The identifiers the configuration record carries.
inline constexpr Guid NV_ENC_CODEC_HEVC_GUID{{0x88, 0xDC, 0x0C, 0x79, 0x22, 0x45, 0x7B, 0x4D, 0x94, 0x25, 0xBD, 0xA9,
                                             0x97, 0x5F, 0x76, 0x03}};  // {790CDC88-4522-4D7B-9425-BDA9975F7603}
inline constexpr Guid NV_ENC_PRESET_P7_GUID{{0x12, 0x8C, 0x84, 0x84, 0x71, 0x6F, 0x13, 0x4C, 0x93, 0x1B, 0x53, 0xE2,
                                             0x83, 0xF5, 0x79, 0x74}};  // {84848C12-6F71-4C13-931B-53E283F57974}
inline constexpr Guid NV_ENC_HEVC_PROFILE_FREXT_GUID{{0xB5, 0x32, 0xEC, 0x51, 0x4C, 0x1B, 0x3C, 0x45, 0x9C, 0xBD,
                                                      0xB6, 0x16, 0xBD, 0x62, 0x13, 0x41}};  // {51EC32B5-1B4C-453C-9CBD-B616BD621341}

// Field offsets in the configuration record.
namespace cfg {
inline constexpr std::size_t kCodecGuid = 0;          // 16 bytes, must name HEVC
inline constexpr std::size_t kPresetGuid = 16;        // 16 bytes
inline constexpr std::size_t kFrameRateNum = 32;      // u32
inline constexpr std::size_t kFrameRateDen = 36;      // u32
inline constexpr std::size_t kProfileGuid = 40;       // 16 bytes
inline constexpr std::size_t kGopLength = 56;         // u32, 1 = every picture is a key picture
inline constexpr std::size_t kFrameInterval = 60;     // u32, B pictures + 1 (0 counts as 1)
inline constexpr std::size_t kQuality = 64;           // u32, constant-quality value the preset chooses
inline constexpr std::size_t kMaxBitRate = 80;        // u32, bit/s; peak rate in the capped preset modes
inline constexpr std::size_t kChromaDepth = 204;      // u32, 0 for 8-bit 4:2:0, 2 for 10-bit 4:4:4
inline constexpr std::size_t kColourSignalPresent = 220;  // u8
inline constexpr std::size_t kVideoFormat = 224;      // u32, 5 = unspecified
inline constexpr std::size_t kFullRange = 228;        // u8
inline constexpr std::size_t kColourDescriptionPresent = 229;  // u8
inline constexpr std::size_t kColourPrimaries = 232;  // u32, ISO/IEC 23091-2 code points
inline constexpr std::size_t kTransfer = 236;         // u32
inline constexpr std::size_t kMatrix = 240;           // u32
inline constexpr std::size_t kPresetMode = 248;       // i32, written by LoadPreset
}  // namespace cfg

// Preset modes: 1 10-bit 4:4:4, 3 the same with the peak rate of kMaxBitRate;
// -1 8-bit 4:2:0, 6 the same with the peak rate.
inline constexpr std::int32_t kMode10Bit = 1;
inline constexpr std::int32_t kMode10BitCapped = 3;
inline constexpr std::int32_t kMode8Bit = -1;
inline constexpr std::int32_t kMode8BitCapped = 6;

// One encoded picture as the host hands it to the output callback. Valid
// for the duration of the call.
struct OutputRecord {
  std::uint64_t reserved;         // 0
  std::int64_t frameValue;        // the picture's position in display order (0 = first submitted)
  std::int32_t pictureType;       // kPictureP .. kPictureIDR
  std::uint32_t reserved2;
  const std::uint8_t* data;       // Annex B bytes; parameter sets in front of every IDR picture
  std::uint32_t size;
  std::uint32_t reserved3;
};
static_assert(offsetof(OutputRecord, frameValue) == 8);
static_assert(offsetof(OutputRecord, pictureType) == 16);
static_assert(offsetof(OutputRecord, data) == 24);
static_assert(offsetof(OutputRecord, size) == 32);

// Called on the thread of the EncodePicture or EndStream call that produced
// the picture; the result is the receiver's and is not interpreted.
using OutputCallback = std::intptr_t (*)(const OutputRecord* record, void* context);

class Bridge {
 public:
  virtual ~Bridge() = default;

  // Number of encoding devices.
  virtual int GetGpuCount(std::int32_t* count) = 0;
  // Brackets the per-GPU queries below.
  virtual int BeginEnumeration() = 0;
  virtual void EndEnumeration() = 0;
  // NUL-terminated name, cut to capacity - 1 bytes.
  virtual void GetGpuName(std::int32_t gpu, char* buffer, std::uint32_t capacity) = 0;
  // codec is 0 (HEVC).
  virtual bool GetCapability(std::int32_t gpu, std::int32_t codec, std::int32_t capability, std::int32_t* value) = 0;
  virtual bool GetInputFormatCount(std::int32_t gpu, std::int32_t codec, std::int32_t* count) = 0;
  // Fails when count is below the number of formats.
  virtual bool GetInputFormats(std::int32_t gpu, std::int32_t codec, std::int32_t count, std::int32_t* formats) = 0;
  virtual bool IsHevcSupported(std::int32_t gpu, bool* supported) = 0;
  // Checks the codec, preset and profile identifiers of the record and
  // completes it for the mode (kConfigSize bytes).
  virtual bool LoadPreset(std::int32_t mode, void* config) = 0;
  // Opens the session: pictures of width x height in the input format.
  virtual int OpenEncoder(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
                          const void* config, OutputCallback callback, void* context) = 0;
  // Encodes one picture: the session's input surface, or a tightly packed
  // host buffer of the session's format (pitch = width bytes for NV12,
  // 2 x width for 4:4:4). The other three words must be 1, 0, 0.
  virtual int EncodePicture(const void* picture, std::int32_t count, std::int64_t reserved1,
                            std::int64_t reserved2) = 0;
  // The session's input surface; writes its row pitch in bytes. width and
  // height are the part of the picture the caller will fill; larger than
  // the session's picture is refused.
  virtual void* AcquireSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) = 0;
  // With encodeInputSurface set: encodes the picture in the input surface.
  // Without: ends the stream and delivers every picture still held.
  virtual int EndStream(bool encodeInputSurface, std::int64_t reserved1, std::int64_t reserved2) = 0;
  virtual void CloseEncoder() = 0;
  // Copies between host memory and device memory (device buffers and the
  // input surface). A device range must lie inside one device allocation.
  virtual int CopyHostToDevice(void* device, const void* host, std::uint64_t size) = 0;
  virtual int CopyDeviceToDevice(void* device, const void* deviceSource, std::uint64_t size) = 0;
  virtual int CopyDeviceToHost(void* host, const void* device, std::uint64_t size) = 0;
  // Device buffers of size bytes; reserved must be 0.
  virtual int AllocateDeviceMemory(void** buffer, std::uint64_t size, std::uint64_t reserved) = 0;
  virtual int FreeDeviceMemory(void* buffer, std::uint64_t reserved1, std::uint64_t reserved2) = 0;
  // The input surface for reading on the host: its address, format and
  // pitch. surface must be the input surface or null (meaning it).
  virtual void* LockSurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2,
                            std::uint64_t reserved3, std::int32_t* format, std::uint64_t* pitch) = 0;
};

}  // namespace gpuenc

// Entry points of the host library, looked up by name.
extern "C" {
using CreateGpuEncBridgeFn = gpuenc::Bridge* (*)();
using FreeGpuEncBridgeFn = void (*)(gpuenc::Bridge*);
}
