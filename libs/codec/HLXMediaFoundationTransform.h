#pragma once
// Drives one synchronous media transform: stream identifiers, media types
// (through the subclasses), streaming, input, the output loop with its
// callback, drain and flush, and input buffers and samples timed in 100 ns
// units. The encoder branch remembers the caller's frame number of every
// picture by its sample time, so outputs match their inputs even when the
// transform reorders pictures.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/mf/MFTransform.h"

using hlx::mf::HRESULT;

// What a video output callback receives about the picture an output came
// from (the leading fields of HLXEncodedFrameInfo).
struct HLXPendingFrame {
  std::int64_t frameNumber;
  std::int64_t frameTime;      // in units of 1/frameRateNum seconds
  std::uint32_t frameRateDen;
  std::uint32_t frameRateNum;
};

using HLXTransformOutputCallback = void (*)(hlx::mf::Sample* sample, const HLXPendingFrame* frame, void* user);

struct HLXAudioParams {
  std::uint32_t bitsPerSample = 16;
  std::uint32_t sampleRate = 48000;
  std::uint32_t channels = 2;
};

struct HLXVideoParams {
  std::uint32_t width = 4096;
  std::uint32_t height = 2048;
  std::uint32_t frameRateNum = 30000;
  std::uint32_t frameRateDen = 1001;
  hlx::mf::FormatId inputSubtype = hlx::mf::MFVideoFormat_NV12;
  std::uint32_t layout = 1;
  std::uint32_t profile = 100;  // profile_idc: 66, 77, 100, or 0 for none
  std::uint32_t gopSize = 1;
  std::uint32_t bFrames = 0;
  std::uint8_t cabac = 1;
  std::uint8_t colorPrimaries = 1;
  std::uint8_t transferCharacteristics = 1;
  std::uint8_t matrixCoefficients = 1;
  std::uint8_t fullRange = 0;
  std::uint32_t averageRatio = 80;
};

class HLXMediaFoundationTransform {
 public:
  explicit HLXMediaFoundationTransform(std::unique_ptr<hlx::mf::Transform> transform);
  HLXMediaFoundationTransform(const HLXMediaFoundationTransform&) = delete;
  HLXMediaFoundationTransform& operator=(const HLXMediaFoundationTransform&) = delete;

  virtual HRESULT InitializeStreams();
  virtual HRESULT ConfigureCodec();
  virtual HRESULT SetOutputType() = 0;
  virtual HRESULT SetInputType() = 0;
  virtual HRESULT BeginStreaming();
  virtual HRESULT ProcessInput(hlx::mf::Sample* sample);
  virtual HRESULT Drain();
  virtual HRESULT ProcessOutputs(HLXTransformOutputCallback callback, void* user);
  virtual const HLXVideoParams* GetVideoParams() const { return nullptr; }
  virtual const HLXAudioParams* GetAudioParams() const { return nullptr; }
  virtual ~HLXMediaFoundationTransform();
  virtual HRESULT Initialize() = 0;
  virtual HRESULT Flush();
  virtual HRESULT CreateInputBuffer(std::int64_t duration, std::uint32_t minLength,
                                    std::shared_ptr<hlx::mf::MediaBuffer>& buffer);
  virtual HRESULT CreateEmptyInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>& buffer);
  virtual HRESULT CreateVideoSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::int64_t frameNumber,
                                    std::shared_ptr<hlx::mf::Sample>& sample);
  virtual HRESULT CreateAudioSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::uint64_t firstFrame,
                                    std::uint64_t frameCount, std::shared_ptr<hlx::mf::Sample>& sample);

  // State, for those who look in.
  std::uint32_t InputStreamId() const { return inputStreamId_; }
  std::uint32_t OutputStreamId() const { return outputStreamId_; }
  bool ClientAllocatesOutput() const { return clientAllocatesOutput_; }
  bool IsDraining() const { return draining_; }
  std::uint64_t OutputCount() const { return outputCount_; }
  std::size_t PendingFrameCount() const { return pendingFrames_.size(); }

 protected:
  // Sets a type on the transform's input or output stream.
  HRESULT ApplyInputType(const hlx::mf::MediaType& type);
  HRESULT ApplyOutputType(const hlx::mf::MediaType& type);

  std::unique_ptr<hlx::mf::Transform> transform_;
  hlx::mf::CodecApi* codecApi_ = nullptr;
  std::uint32_t inputStreamId_ = 0;
  std::uint32_t outputStreamId_ = 0;
  hlx::mf::MFT_OUTPUT_STREAM_INFO outputInfo_{};
  bool clientAllocatesOutput_ = false;
  bool draining_ = false;
  std::uint64_t outputCount_ = 0;
  bool rebaseOutputTimes_ = false;
  std::int64_t firstOutputTime_ = 0;
  std::int64_t frameShift_ = 0;
  std::map<std::int64_t, HLXPendingFrame> pendingFrames_;
};

class HLXMediaFoundationDecoder : public HLXMediaFoundationTransform {
 public:
  using HLXMediaFoundationTransform::HLXMediaFoundationTransform;
  HRESULT Initialize() override;
  virtual HRESULT Process(hlx::mf::Sample* sample, HLXTransformOutputCallback callback, void* user);
};

class HLXMediaFoundationEncoder : public HLXMediaFoundationTransform {
 public:
  using HLXMediaFoundationTransform::HLXMediaFoundationTransform;
  HRESULT Initialize() override;
  virtual HRESULT Process(hlx::mf::Sample* sample, HLXTransformOutputCallback callback, void* user);
  virtual HRESULT EncodeFrame(std::int64_t frameNumber, hlx::mf::Sample* sample, HLXTransformOutputCallback callback,
                              void* user);
};

// frameNumber x scale x 10^7 / divisor in 100 ns units, truncated; false
// when the divisor is 0 or the result does not fit.
bool HLXScaledTime(std::uint64_t value, std::uint64_t scale, std::uint64_t divisor, std::int64_t* out);
