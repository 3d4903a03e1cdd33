#pragma once
// Result codes, identifiers and records of the media transform layer.
//
// The layer is a small stand-in for the platform's media transforms: samples
// with times in 100-nanosecond units and their buffers, media types as
// attribute bags, an enumeration of the transforms available, the transform
// calls and messages, and the codec properties the encoders are steered by.
// Results are 32-bit words, negative on failure, as the codec library's
// callers expect them.
#include <cstdint>

namespace hlx::mf {

using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT MF_E_BUFFERTOOSMALL = MakeResult(0xC00D36B1u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = MakeResult(0xC00D36B3u);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = MakeResult(0xC00D36B4u);
inline constexpr HRESULT MF_E_NOTACCEPTING = MakeResult(0xC00D36B5u);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = MakeResult(0xC00D36E6u);
inline constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = MakeResult(0xC00D36E9u);
inline constexpr HRESULT MF_E_NO_SAMPLE_DURATION = MakeResult(0xC00D36EAu);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = MakeResult(0xC00D6D60u);
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = MakeResult(0xC00D6D72u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// Identifiers of media kinds and formats. Audio formats carry the wave
// format tag, video formats the four-character code, so a value tells what
// it is when printed.
enum FormatId : std::uint32_t {
  MF_FORMAT_NONE = 0,
  MFMediaType_Audio = 0x61756473,   // 'auds'
  MFMediaType_Video = 0x76696473,   // 'vids'
  MFAudioFormat_PCM = 0x0001,
  MFAudioFormat_AAC = 0x1610,
  MFVideoFormat_H264 = 0x48323634,  // 'H264'
  MFVideoFormat_NV12 = 0x4E563132,  // 'NV12'
  // Four bytes per pixel, blue, green, red, unused; the display format code
  // of that layout.
  MFVideoFormat_RGB32 = 22,
};

// Attribute keys of media types and samples, with the value kind each takes.
enum AttributeKey : std::uint32_t {
  MF_MT_MAJOR_TYPE = 1,                     // format id
  MF_MT_SUBTYPE,                            // format id
  MF_MT_AUDIO_BITS_PER_SAMPLE,              // u32
  MF_MT_AUDIO_SAMPLES_PER_SECOND,           // u32
  MF_MT_AUDIO_NUM_CHANNELS,                 // u32
  MF_MT_AUDIO_AVG_BYTES_PER_SECOND,         // u32
  MF_MT_AUDIO_BLOCK_ALIGNMENT,              // u32
  MF_MT_AAC_PAYLOAD_TYPE,                   // u32: 0 raw access units, 1 ADTS
  MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, // u32
  MF_MT_USER_DATA,                          // blob
  MF_MT_AVG_BITRATE,                        // u32, bit/s
  MF_MT_FRAME_RATE,                         // u64: numerator << 32 | denominator
  MF_MT_FRAME_SIZE,                         // u64: width << 32 | height
  MF_MT_INTERLACE_MODE,                     // u32: 2 progressive
  MF_MT_MPEG2_PROFILE,                      // u32: profile_idc
  MF_MT_VIDEO_PRIMARIES,                    // u32: MFVideoPrimaries_*
  MF_MT_TRANSFER_FUNCTION,                  // u32: MFVideoTransFunc_*
  MF_MT_YUV_MATRIX,                         // u32: MFVideoTransferMatrix_*
  MF_MT_VIDEO_NOMINAL_RANGE,                // u32: MFNominalRange_*
  MF_MT_VIDEO_CHROMA_SITING,                // u32
  MF_MT_DEFAULT_STRIDE,                     // u32
  MFSampleExtension_CleanPoint,             // u32: 1 for a picture a decoder can start at
  MFSampleExtension_VideoEncodePictureType, // u32: a PictureType
  MF_MT_GEOMETRIC_APERTURE,                 // blob: MFVideoArea (16 bytes)
  MF_MT_PAN_SCAN_ENABLED,                   // u32: 0 or 1
  MF_MT_PIXEL_ASPECT_RATIO,                 // u64: numerator << 32 | denominator
  MF_MT_COMPRESSED,                         // u32: non-zero for a compressed format
  VIDEO_ZOOM_RECT,                          // blob: MFVideoNormalizedRect (four floats)
  MFSampleExtension_PresenterAperture,      // blob: the presenter's 12-byte aperture record
};

// A picture area in pixels, as MF_MT_GEOMETRIC_APERTURE holds it: offsets as
// 16.16 fixed-point values, then the width and height.
struct MFOffset {
  std::uint16_t fract = 0;
  std::int16_t value = 0;
};
struct MFVideoArea {
  MFOffset OffsetX;
  MFOffset OffsetY;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};
static_assert(sizeof(MFVideoArea) == 16);

// A rectangle in fractions of the picture (0 to 1).
struct MFVideoNormalizedRect {
  float left = 0;
  float top = 0;
  float right = 1;
  float bottom = 1;
};
static_assert(sizeof(MFVideoNormalizedRect) == 16);

// Values of the video attributes.
inline constexpr std::uint32_t MFVideoInterlace_Progressive = 2;
inline constexpr std::uint32_t MFVideoPrimaries_BT709 = 2;
inline constexpr std::uint32_t MFVideoPrimaries_BT2020 = 9;
inline constexpr std::uint32_t MFVideoTransFunc_709 = 5;
inline constexpr std::uint32_t MFVideoTransFunc_2084 = 15;
inline constexpr std::uint32_t MFVideoTransFunc_HLG = 16;
inline constexpr std::uint32_t MFVideoTransferMatrix_BT709 = 1;
inline constexpr std::uint32_t MFVideoTransferMatrix_BT601 = 2;
inline constexpr std::uint32_t MFVideoTransferMatrix_BT2020_10 = 4;
inline constexpr std::uint32_t MFNominalRange_0_255 = 1;
inline constexpr std::uint32_t MFNominalRange_16_235 = 2;
// Chroma cosited horizontally with the luma, vertically between its rows.
inline constexpr std::uint32_t MFVideoChromaSubsampling_MPEG2 = 5;

// Picture kinds an H.264 encoder marks its output samples with.
enum PictureType : std::uint32_t {
  PictureType_IDR = 0,
  PictureType_P = 1,
  PictureType_B = 2,
  PictureType_I = 3,  // an intra picture that does not refresh the decoder
};

// Transform categories and enumeration flags.
enum TransformCategory : std::uint32_t {
  MFT_CATEGORY_AUDIO_DECODER = 1,
  MFT_CATEGORY_AUDIO_ENCODER,
  MFT_CATEGORY_VIDEO_ENCODER,
};
inline constexpr std::uint32_t MFT_ENUM_FLAG_SYNCMFT = 0x01;
inline constexpr std::uint32_t MFT_ENUM_FLAG_LOCALMFT = 0x10;
inline constexpr std::uint32_t MFT_ENUM_FLAG_SORTANDFILTER = 0x40;

// A major type and subtype pair that enumeration filters by.
struct MFT_REGISTER_TYPE_INFO {
  FormatId guidMajorType = MF_FORMAT_NONE;
  FormatId guidSubtype = MF_FORMAT_NONE;
};

// Messages a transform takes.
enum TransformMessage : std::uint32_t {
  MFT_MESSAGE_COMMAND_FLUSH = 0,
  MFT_MESSAGE_COMMAND_DRAIN = 1,
  MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
  MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
  MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
  MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
};

// Output stream flags.
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_WHOLE_SAMPLES = 0x001;
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x002;
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE = 0x004;
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100;
inline constexpr std::uint32_t MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES = 0x200;

inline constexpr std::uint32_t MFT_OUTPUT_STATUS_SAMPLE_READY = 0x1;

struct MFT_INPUT_STREAM_INFO {
  std::int64_t hnsMaxLatency = 0;
  std::uint32_t dwFlags = 0;
  std::uint32_t cbSize = 0;
  std::uint32_t cbMaxLookahead = 0;
  std::uint32_t cbAlignment = 0;
};

struct MFT_OUTPUT_STREAM_INFO {
  std::uint32_t dwFlags = 0;
  std::uint32_t cbSize = 0;
  std::uint32_t cbAlignment = 0;
};

// Codec properties and their values.
enum CodecProperty : std::uint32_t {
  CODECAPI_AVEncH264CABACEnable = 1,   // bool
  CODECAPI_AVEncMPVDefaultBPictureCount,  // u32
  CODECAPI_AVEncMPVGOPSize,            // u32, 0 for the encoder's own choice
  CODECAPI_AVEncCommonQuality,         // u32, 0 to 100
  CODECAPI_AVEncSliceControlMode,      // u32: 0 macroblocks, 1 bits, 2 macroblock rows
  CODECAPI_AVEncSliceControlSize,      // u32, in the unit of the mode
  CODECAPI_AVEncVideoForceKeyFrame,    // u32: non-zero makes the next picture a key picture
};

enum VariantType : std::uint16_t { VT_EMPTY = 0, VT_BOOL = 11, VT_UI4 = 19 };

// A codec property value.
struct CodecValue {
  VariantType vt = VT_EMPTY;
  std::uint32_t ulVal = 0;  // the number, or 0/1 for VT_BOOL

  static CodecValue UInt32(std::uint32_t v) { return {VT_UI4, v}; }
  static CodecValue Bool(bool v) { return {VT_BOOL, v ? 1u : 0u}; }
};

// 100-nanosecond units in one second.
inline constexpr std::int64_t kHundredNsPerSecond = 10'000'000;

}  // namespace hlx::mf
