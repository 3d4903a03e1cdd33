#pragma once
// The kit's decoder interface and the two wrappers over the outside
// H.264 / HEVC decoder libraries (libmc_dec_avc.so, libmc_dec_hevc.so). A
// wrapper opens a library stream for one output pixel format, feeds it
// compressed bytes, pulls pictures into the caller's buffer laid out for
// that format, and closes the stream. Every operation holds the wrapper's
// recursive lock, so opening and closing may come from another thread.
//
// The libraries' entry points are kept in two process-wide pointers: the
// decoder task loads them (MCDecoderLoadLibraries); tests may install
// their own (MCDecoderSetEntryPoints).
#include <cstdint>
#include <utility>
#include <vector>

#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "outside/mcdec/McDecApi.h"

inline constexpr std::uint32_t MakeFourcc(char a, char b, char c, char d) { return MC_FOURCC(a, b, c, d); }
inline constexpr std::uint32_t kFourccNV12 = MakeFourcc('N', 'V', '1', '2');
inline constexpr std::uint32_t kFourccX210 = MakeFourcc('X', '2', '1', '0');
inline constexpr std::uint32_t kFourccYUY2 = MakeFourcc('Y', 'U', 'Y', '2');
inline constexpr std::uint32_t kFourccV210 = MakeFourcc('v', '2', '1', '0');
inline constexpr std::uint32_t kFourccBGR3 = MakeFourcc('B', 'G', 'R', '3');

// What the caller of Initialize fills; the wrappers read the FourCC and the
// thread flag only.
struct MovieDecoderInitParam {
  std::uint32_t fourcc = 0;
  std::uint32_t reserved[4] = {};
  std::int32_t codedWidth = 0;
  std::int32_t codedHeight = 0;
  bool useLibraryThreadDefault = false;
};

// Handed back by DecodeSample and DecodeAll; reset before every decode call
// and not filled otherwise.
struct MCPictureRecord {
  std::int32_t field0 = -1;
  std::int32_t field1 = 0;
  std::int64_t field2 = -1;
  std::int64_t field3 = -1;
  std::int32_t field4 = 0;
};

class IFBCMovieDecoder : public virtual CUObject {
 public:
  ~IFBCMovieDecoder() override;
  virtual bool Initialize(const MovieDecoderInitParam& param) = 0;
  // One step: feeds the input (null for a flush) and delivers at most one
  // picture into outBuffer.
  virtual void Decode(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* outBuffer,
                      std::uint32_t outCapacity, std::uint32_t* outSize, bool* frameReady, bool* errorFlag,
                      std::uint32_t* consumed) = 0;
  virtual bool QueryStreamFlag() = 0;
  virtual bool Close() = 0;
};

using MCDecodeAllCallback = void (*)(const MCPictureRecord* record, std::uint8_t* outBuffer, std::uint32_t outSize,
                                     bool errorFlag, void* userData);

// What tells the two codecs apart: the settings sent at opening, the
// preamble HEVC sends first, and where the stream record keeps its
// indicator. Everything else the wrappers do alike.
struct MCCodecTraits {
  struct Setting {
    std::int64_t value;
    std::uint32_t request;
    bool isThreadCount;
  };
  std::vector<Setting> settings;
  bool hevcPreamble = false;
  std::uint32_t streamRecordSize = 0;
  std::uint32_t indicatorOffset = 0;
  bool indicatorIsByte = false;
};

class CMCDecoderBase : public IFBCMovieDecoder {
 public:
  ~CMCDecoderBase() override;

  bool Initialize(const MovieDecoderInitParam& param) override;
  void Decode(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* outBuffer, std::uint32_t outCapacity,
              std::uint32_t* outSize, bool* frameReady, bool* errorFlag, std::uint32_t* consumed) override;
  bool QueryStreamFlag() override;
  bool Close() override;

  // Opens a stream for the FourCC (0 keeps the current one): an open one
  // is closed first, then creation, the preamble and the settings in order.
  virtual bool InitDecoder(std::uint32_t fourcc, bool useLibraryThreadDefault);
  // Kit output kind to FourCC: 0 BGR3, 2 YUY2, 3 v210, 5 NV12, 6 X210; any
  // other kind keeps the current FourCC.
  virtual bool InitDecoderForKind(std::uint32_t kind, bool useLibraryThreadDefault);
  virtual void DecodeAll(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* outBuffer,
                         std::uint32_t outCapacity, MCDecodeAllCallback callback, void* userData);
  // One decode step; the first argument is not read.
  virtual void DecodeSample(const MCPictureRecord* in, const std::uint8_t* input, std::uint32_t inputLength,
                            std::uint8_t* outBuffer, std::uint32_t outCapacity, std::uint32_t* outSize,
                            bool* frameReady, bool* errorFlag, MCPictureRecord* record, std::uint32_t* consumed);

  std::uint32_t GetOutputFourcc();
  // The thread count sent last (0 before the first opening).
  std::uint32_t GetThreadCount();
  bool IsStreamOpen();

  // Bytes of a w x h picture in `fourcc` and its plane 0 stride; 0 for a
  // FourCC without a layout.
  static std::uint64_t CalcFrameSize(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t* stride);
  // The planes of such a picture in `buffer`; false without a layout.
  static bool SetupFramePlanes(mc_frame_desc* desc, std::uint8_t* buffer, std::uint32_t fourcc, std::uint32_t width,
                               std::uint32_t height);
  // The thread count sent to the library: 0 for the library's own choice,
  // else the processors, at most 16.
  static std::uint32_t ThreadCountFor(bool useLibraryThreadDefault, std::uint32_t processors);

 protected:
  explicit CMCDecoderBase(MCCodecTraits traits) : m_traits(std::move(traits)) {}

  // A new library stream with the codec's creation records; null without
  // the entry point or when the library refuses.
  virtual mc_stream* CreateStream() = 0;
  // Closes an open stream. The subclasses' destructors call it while the
  // records the stream may point to still exist.
  void CloseStream();

 private:
  // A picture into the caller's buffer: true when one was delivered. A
  // buffer too small for the picture drops it and sets errorFlag.
  bool FetchFrame(std::uint8_t* outBuffer, std::uint32_t outCapacity, std::uint32_t* outSize, bool* errorFlag,
                  MCPictureRecord* record);

  const MCCodecTraits m_traits;
  std::uint32_t m_fourcc = kFourccNV12;
  std::uint32_t m_threadCount = 0;
  mc_stream* m_stream = nullptr;
  CURecursiveLock m_lock;
};

class CMCH264Decoder : public CMCDecoderBase {
 public:
  CMCH264Decoder();
  ~CMCH264Decoder() override;

 protected:
  mc_stream* CreateStream() override;

 private:
  // The library may keep a pointer to it for the stream's whole life.
  alignas(8) unsigned char m_callbacks[224] = {};
};

class CMCH265Decoder : public CMCDecoderBase {
 public:
  CMCH265Decoder();
  ~CMCH265Decoder() override;

 protected:
  mc_stream* CreateStream() override;

 private:
  alignas(8) unsigned char m_callbacks[224] = {};
  alignas(8) unsigned char m_callbacks2[224] = {};
};

// Loads the libraries that are not loaded yet, by absolute path from the
// outside library folder, once per process under a lock; a missing file is
// tried again at the next call. True when both entry points are known.
bool MCDecoderLoadLibraries();
// Installs entry points (tests); null leaves that codec to the loader.
void MCDecoderSetEntryPoints(mc_create_avc_fn avc, mc_create_hevc_fn hevc);
mc_create_avc_fn MCDecoderAvcEntry();
mc_create_hevc_fn MCDecoderHevcEntry();
