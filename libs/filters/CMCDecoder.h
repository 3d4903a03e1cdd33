#pragma once
// The filter library's wrappers over the outside H.264 / HEVC decoder
// libraries. They open a decoder instance with the settings and control
// sequence of the program's own wrappers (app/moviekit), share its
// frame-size and plane-layout rules, and differ in what the filters need:
// no reference count, the library loaded here (only from the program's own
// folder), the library's own CmtLock, and a 32-byte FrameDataHeader that
// can ride through the decoder beside a sample.
#include <cstdint>

#include "libs/filters/CmtLock.h"
#include "libs/filters/MP4StreamManager.h"
#include "outside/mcdec/McDecApi.h"

namespace tvrflts {

class CMCDecoderBase {
 public:
  virtual ~CMCDecoderBase();
  CMCDecoderBase(const CMCDecoderBase&) = delete;
  CMCDecoderBase& operator=(const CMCDecoderBase&) = delete;

  // Opens a decoder instance for the FourCC (0 keeps the current one); an
  // open instance is closed first. Single-threaded instances get the thread
  // count 0, others min(processors, 16). True when an instance exists and
  // every control call returned 0.
  virtual bool Initialize(std::uint32_t fourcc, bool singleThread);
  // FrameKind 0, 2, 3, 5, 6 to "BGR3", "YUY2", "v210", "NV12", "X210"; any
  // other kind 0; then Initialize.
  virtual bool SetOutputKind(std::uint32_t kind, bool singleThread);
  // The sample flag of every decoded frame: always true.
  virtual bool GetOutputFlag() { return true; }
  // One decode step. `data` null drains the decoder. A header whose frame
  // number is not -1 (with a time scale and a duration) is attached to the
  // data and comes back in `outHeader` with that sample's picture.
  // `produced` tells that a picture left the decoder; `pictureFlag` that it
  // could not be decoded or delivered (its pixels were not written and
  // `frameBytes` is 0), so callers that count samples in and pictures out
  // stay in step.
  virtual void DecodeSample(const FrameDataHeader& inHeader, const std::uint8_t* data, std::uint32_t length,
                            std::uint8_t* output, std::uint32_t space, std::uint32_t* frameBytes, bool* produced,
                            bool* pictureFlag, FrameDataHeader* outHeader, std::uint32_t* consumed);
  // DecodeSample without a header; the flag and the header are dropped.
  virtual void Decode(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output, std::uint32_t space,
                      std::uint32_t* frameBytes, bool* produced, std::uint32_t* consumed);
  // Ends and frees the instance; always true.
  virtual bool Close();

  std::uint32_t OutputFourCC();
  // The thread count given at the last initialisation.
  std::uint32_t ThreadCount();

  // The header DecodeSample hands back when nothing is attached.
  static FrameDataHeader EmptyHeader();

 protected:
  enum class Codec { kH264, kHevc };
  explicit CMCDecoderBase(Codec codec);
  // Shuts the instance down; the subclasses' destructors call it while the
  // records the instance may point to still exist.
  void CloseInstance();

 private:
  mc_stream* CreateInstance();
  // Takes the decoder's next event as a picture into the output.
  bool FetchPicture(std::uint8_t* output, std::uint32_t space, std::uint32_t* frameBytes, bool* pictureFlag,
                    FrameDataHeader* outHeader);

  const Codec codec_;
  std::uint32_t fourcc_;
  mc_stream* instance_ = nullptr;
  CmtLock lock_;
  std::uint32_t threadCount_ = 0;
  // The creation records; the library may keep pointers to them for the
  // instance's whole life.
  alignas(8) unsigned char callbacks_[224] = {};
  alignas(8) unsigned char callbacks2_[224] = {};
};

class CMCH264Decoder final : public CMCDecoderBase {
 public:
  CMCH264Decoder();
  ~CMCH264Decoder() override;
};

class CMCH265Decoder final : public CMCDecoderBase {
 public:
  CMCH265Decoder();
  ~CMCH265Decoder() override;
};

// The one place the decoder libraries are looked for:
// "<program folder>/libmc_dec_avc.so" and ".../libmc_dec_hevc.so".
std::string DecoderLibraryPath(bool hevc);

// Installs creation functions in place of the libraries (tests); a null one
// leaves that codec to the loader.
void SetDecoderCreateFunctions(mc_create_avc_fn avc, mc_create_hevc_fn hevc);

}  // namespace tvrflts
