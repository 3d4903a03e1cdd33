/*
 * Implements the streaming cycle shared by the encoders and decoders: find the streams, start,
 * feed a sample, pull outputs until the transform wants more input, and drain or flush. Subclasses
 * supply the types and parameters, and BeginStreaming must follow the type set-up because it
 * records how output samples are allocated. EncodeFrame files each picture in pendingFrames_ under
 * its sample time, and ProcessOutputs takes it out again when an output with that time appears.
 * Failures come back as HRESULT values.
 */
#include "libs/codec/HLXMediaFoundationTransform.h"

#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "platform/debug/Debug.h"

using namespace hlx::mf;

namespace {

// The answer of an interface query that finds nothing.
constexpr HRESULT kNoInterface = MakeResult(0x80004002u);

}  // namespace

bool HLXScaledTime(std::uint64_t value, std::uint64_t scale, std::uint64_t divisor, std::int64_t* out) {
  if (divisor == 0) return false;
  // The 128-bit product is formed before the division to keep precision. A 64-bit value, a 32-bit
  // scale and 10^7 stay below 2^120, so it cannot wrap for such arguments. On failure *out is left
  // untouched.
  unsigned __int128 t = static_cast<unsigned __int128>(value) * scale * kHundredNsPerSecond / divisor;
  if (t > static_cast<unsigned __int128>(INT64_MAX)) return false;
  *out = static_cast<std::int64_t>(t);
  return true;
}

HLXMediaFoundationTransform::HLXMediaFoundationTransform(std::unique_ptr<Transform> transform)
    : transform_(std::move(transform)) {
  // codecApi_ is a raw pointer obtained from transform_ and is not freed here. Its absence is only
  // logged, since audio transforms can work without it; the H.264 encoder refuses in
  // ConfigureCodec.
  codecApi_ = transform_ ? transform_->GetCodecApi() : nullptr;
  if (transform_ && codecApi_ == nullptr) {
    DebugPrint("QI(CodecAPI) failed : 0x%08X \n", static_cast<unsigned>(kNoInterface));
  }
}

HLXMediaFoundationTransform::~HLXMediaFoundationTransform() {
  codecApi_ = nullptr;
  transform_.reset();
  pendingFrames_.clear();
}

HRESULT HLXMediaFoundationTransform::InitializeStreams() {
  if (!transform_) return E_UNEXPECTED;
  std::uint32_t inputs = 0, outputs = 0;
  HRESULT hr = transform_->GetStreamCount(&inputs, &outputs);
  if (Failed(hr)) return hr;
  // A transform of this layer has a handful of streams at most.
  if (inputs == 0 || outputs == 0 || inputs > 64 || outputs > 64) return E_UNEXPECTED;
  // Only the first stream in each direction is used. The check above guarantees that element 0
  // exists and bounds the allocation.
  std::vector<std::uint32_t> inputIds(inputs), outputIds(outputs);
  hr = transform_->GetStreamIDs(inputs, inputIds.data(), outputs, outputIds.data());
  if (Succeeded(hr)) {
    inputStreamId_ = inputIds[0];
    outputStreamId_ = outputIds[0];
    return hr;
  }
  // E_NOTIMPL is a regular answer: the stream identifiers are then the indices counted from 0.
  if (hr == E_NOTIMPL) {
    inputStreamId_ = 0;
    outputStreamId_ = 0;
    return S_OK;
  }
  return hr;
}

HRESULT HLXMediaFoundationTransform::ConfigureCodec() { return S_OK; }

// transform_ is used unchecked here and in ApplyOutputType, so InitializeStreams must have
// succeeded first. Flag 0 sets the type instead of merely testing it.
HRESULT HLXMediaFoundationTransform::ApplyInputType(const MediaType& type) {
  return transform_->SetInputType(inputStreamId_, &type, 0);
}

HRESULT HLXMediaFoundationTransform::ApplyOutputType(const MediaType& type) {
  return transform_->SetOutputType(outputStreamId_, &type, 0);
}

HRESULT HLXMediaFoundationTransform::BeginStreaming() {
  if (!transform_) return E_UNEXPECTED;
  draining_ = false;
  MFT_INPUT_STREAM_INFO inputInfo;
  HRESULT hr = transform_->GetInputStreamInfo(inputStreamId_, &inputInfo);
  if (Failed(hr)) return hr;
  // The size and alignment read here serve every later output allocation, so the types must
  // already be final.
  hr = transform_->GetOutputStreamInfo(outputStreamId_, &outputInfo_);
  if (Failed(hr)) return hr;
  clientAllocatesOutput_ = false;
  // A transform that can provide samples is left to do so, even if it would also accept the
  // client's; only with neither flag does ProcessOutputs allocate.
  if (outputInfo_.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) {
    hlx::debug::Output("The MFT allocates the output samples for the stream. \n");
  } else if (outputInfo_.dwFlags & MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES) {
    hlx::debug::Output("The MFT support both allocation model. \n");
  } else {
    clientAllocatesOutput_ = true;
    hlx::debug::Output("The client must allocate the output samples for the stream. \n");
  }
  return transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
}

HRESULT HLXMediaFoundationTransform::ProcessInput(Sample* sample) {
  if (!transform_) return E_UNEXPECTED;
  HRESULT hr = transform_->ProcessInput(inputStreamId_, sample, 0);
  if (Failed(hr)) DebugPrint("Error : ProcessInput : hr=0x%08X\n", static_cast<unsigned>(hr));
  return hr;
}

HRESULT HLXMediaFoundationTransform::Drain() {
  if (!transform_) return E_UNEXPECTED;
  transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, inputStreamId_);
  HRESULT hr = transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
  // Keeps further null calls to Process from sending the drain command again, until Flush or
  // BeginStreaming clears it.
  draining_ = true;
  return hr;
}

HRESULT HLXMediaFoundationTransform::Flush() {
  if (!transform_) return E_UNEXPECTED;
  HRESULT hr = transform_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
  draining_ = false;
  // The flushed pictures will produce no output, so their records would never be matched.
  pendingFrames_.clear();
  return hr;
}

HRESULT HLXMediaFoundationTransform::ProcessOutputs(HLXTransformOutputCallback callback, void* user) {
  if (!transform_) return E_UNEXPECTED;
  for (;;) {
    std::uint32_t statusFlags = 0;
    HRESULT hr = transform_->GetOutputStatus(&statusFlags);
    // Reporting the output status is optional for a transform, so E_NOTIMPL is no error. The flags
    // do not steer the loop; the result of ProcessOutput does.
    if (Failed(hr) && hr != E_NOTIMPL) return hr;

    MFT_OUTPUT_DATA_BUFFER output;
    output.dwStreamID = outputStreamId_;
    // Each pass needs a new sample, as the previous one was handed out. Otherwise pSample stays
    // null and the transform fills it in.
    if (clientAllocatesOutput_) {
      std::shared_ptr<MediaBuffer> buffer;
      if (hr = CreateSample(output.pSample); Failed(hr)) return hr;
      if (hr = CreateAlignedMemoryBuffer(outputInfo_.cbSize, outputInfo_.cbAlignment, buffer); Failed(hr)) return hr;
      if (hr = output.pSample->AddBuffer(buffer); Failed(hr)) return hr;
    }
    std::uint32_t status = 0;
    hr = transform_->ProcessOutput(0, 1, &output, &status);
    // Success without a sample would hand callers nothing to read.
    if (Succeeded(hr) && !output.pSample) hr = E_UNEXPECTED;
    if (Succeeded(hr)) {
      HRESULT timeResult = S_OK;
      // The callback sees three cases: a null frame when nothing is pending, this record with -1
      // numbers when no time matches, and the stored record on a match.
      HLXPendingFrame record{-1, -1, 0, 0};
      const HLXPendingFrame* frame = nullptr;
      if (!pendingFrames_.empty()) {
        frame = &record;
        std::int64_t time = 0;
        timeResult = output.pSample->GetSampleTime(&time);
        if (Succeeded(timeResult)) {
          if (rebaseOutputTimes_) {
            if (outputCount_ == 0) {
              // The first output belongs to the earliest picture fed; its
              // time sets the zero point between output and input times.
              firstOutputTime_ = time - pendingFrames_.begin()->first;
              frameShift_ = 1;
            }
            // Example at 25 pictures a second: inputs at 0, 400000 and 800000, first output
            // stamped 400000. The offset is 400000, so an output stamped 1200000 is looked up as
            // 800000, picture 2.
            time -= firstOutputTime_;
          }
          auto it = pendingFrames_.find(time);
          if (it != pendingFrames_.end()) {
            record = it->second;
            // Moves the reported time one picture later when rebasing: picture 2 at 30000/1001
            // goes from 2002 to 3003. Without rebasing frameShift_ is 0 and nothing changes.
            record.frameTime += frameShift_ * static_cast<std::int64_t>(record.frameRateDen);
            pendingFrames_.erase(it);
          }
        }
      }
      // The callback runs even if the sample time could not be read; that error is returned
      // afterwards. The loop drops its reference to the sample right after, so the raw pointer is
      // good only during the call.
      if (callback != nullptr) callback(output.pSample.get(), frame, user);
      ++outputCount_;
      hr = Failed(timeResult) ? timeResult : hr;
    }
    output.pEvents.reset();
    output.pSample.reset();
    // The normal way out, both between inputs and once a drain has emptied the transform.
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return S_OK;
    if (Failed(hr)) {
      DebugPrint("ProcessOutput : 0x%08X \n", static_cast<unsigned>(hr));
      return hr;
    }
  }
}

// The input type must be set already, because the buffer is sized from it and the duration, with
// minLength as the lower bound.
HRESULT HLXMediaFoundationTransform::CreateInputBuffer(std::int64_t duration, std::uint32_t minLength,
                                                       std::shared_ptr<MediaBuffer>& buffer) {
  if (!transform_) return E_UNEXPECTED;
  std::shared_ptr<MediaType> type;
  HRESULT hr = transform_->GetInputCurrentType(inputStreamId_, type);
  if (Failed(hr)) return hr;
  return CreateMediaBufferFromMediaType(type.get(), duration, minLength, 0, buffer);
}

HRESULT HLXMediaFoundationTransform::CreateEmptyInputBuffer(std::shared_ptr<MediaBuffer>& buffer) {
  return CreateInputBuffer(0, 0, buffer);
}

HRESULT HLXMediaFoundationTransform::CreateVideoSample(const std::shared_ptr<MediaBuffer>& buffer,
                                                       std::int64_t frameNumber, std::shared_ptr<Sample>& sample) {
  sample.reset();
  const HLXVideoParams* params = GetVideoParams();
  std::int64_t time = 0, duration = 0;
  // Times come from the frame number, not from summed durations. At 30000/1001 one picture lasts
  // 333666 units, yet picture 3 starts at 1001000, not 1000998. A transform without video
  // parameters ends here too.
  if (params == nullptr || frameNumber < 0 ||
      !HLXScaledTime(static_cast<std::uint64_t>(frameNumber), params->frameRateDen, params->frameRateNum, &time) ||
      !HLXScaledTime(1, params->frameRateDen, params->frameRateNum, &duration)) {
    return E_INVALIDARG;
  }
  std::shared_ptr<Sample> made;
  HRESULT hr = CreateSample(made);
  if (Succeeded(hr)) hr = made->AddBuffer(buffer);
  if (Succeeded(hr)) hr = made->SetSampleTime(time);
  if (Succeeded(hr)) hr = made->SetSampleDuration(duration);
  if (Succeeded(hr)) sample = std::move(made);
  return hr;
}

HRESULT HLXMediaFoundationTransform::CreateAudioSample(const std::shared_ptr<MediaBuffer>& buffer,
                                                       std::uint64_t firstFrame, std::uint64_t frameCount,
                                                       std::shared_ptr<Sample>& sample) {
  sample.reset();
  const HLXAudioParams* params = GetAudioParams();
  std::int64_t time = 0, duration = 0;
  // firstFrame is a position in audio frames, not a packet index: 48000 at 48000 Hz is 10000000,
  // one second.
  if (params == nullptr || !HLXScaledTime(firstFrame, 1, params->sampleRate, &time) ||
      !HLXScaledTime(frameCount, 1, params->sampleRate, &duration)) {
    return E_INVALIDARG;
  }
  std::shared_ptr<Sample> made;
  HRESULT hr = CreateSample(made);
  if (Succeeded(hr)) hr = made->AddBuffer(buffer);
  if (Succeeded(hr)) hr = made->SetSampleTime(time);
  if (Succeeded(hr)) hr = made->SetSampleDuration(duration);
  if (Succeeded(hr)) sample = std::move(made);
  return hr;
}

// Stops short of BeginStreaming, which the caller must still run before processing.
HRESULT HLXMediaFoundationDecoder::Initialize() {
  HRESULT hr = InitializeStreams();
  if (Succeeded(hr)) hr = ConfigureCodec();
  if (Succeeded(hr)) hr = SetInputType();
  if (Succeeded(hr)) hr = SetOutputType();
  return hr;
}

// A null sample means end of input: the first one drains, later ones only collect what is left.
HRESULT HLXMediaFoundationDecoder::Process(Sample* sample, HLXTransformOutputCallback callback, void* user) {
  if (sample != nullptr) {
    HRESULT hr = ProcessInput(sample);
    return Failed(hr) ? hr : ProcessOutputs(callback, user);
  }
  if (!draining_) {
    HRESULT hr = Drain();
    if (Failed(hr)) return hr;
  }
  return ProcessOutputs(callback, user);
}

// Mirrors the decoder with the types swapped, since an encoder needs its output type before it can
// judge an input type.
HRESULT HLXMediaFoundationEncoder::Initialize() {
  HRESULT hr = InitializeStreams();
  if (Succeeded(hr)) hr = ConfigureCodec();
  if (Succeeded(hr)) hr = SetOutputType();
  if (Succeeded(hr)) hr = SetInputType();
  return hr;
}

HRESULT HLXMediaFoundationEncoder::Process(Sample* sample, HLXTransformOutputCallback callback, void* user) {
  if (sample != nullptr) {
    HRESULT hr = ProcessInput(sample);
    return Failed(hr) ? hr : ProcessOutputs(callback, user);
  }
  if (!draining_) {
    HRESULT hr = Drain();
    if (Failed(hr)) return hr;
  }
  return ProcessOutputs(callback, user);
}

HRESULT HLXMediaFoundationEncoder::EncodeFrame(std::int64_t frameNumber, Sample* sample,
                                               HLXTransformOutputCallback callback, void* user) {
  if (sample == nullptr) return Process(nullptr, callback, user);
  const HLXVideoParams* params = GetVideoParams();
  if (params == nullptr) return E_UNEXPECTED;
  std::int64_t time = 0;
  HRESULT hr = sample->GetSampleTime(&time);
  if (Failed(hr)) return hr;
  try {
    // The product wraps rather than overflows for absurd frame numbers.
    auto frameTime = static_cast<std::int64_t>(static_cast<std::uint64_t>(frameNumber) * params->frameRateDen);
    // Stored before the input is fed, because the output loop right after may already need it. The
    // sample time is the key, so a second picture with the same time replaces the first. For
    // picture 2 at 30000/1001, frameTime is 2002.
    pendingFrames_[time] = HLXPendingFrame{frameNumber, frameTime, params->frameRateDen, params->frameRateNum};
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  hr = ProcessInput(sample);
  return Failed(hr) ? hr : ProcessOutputs(callback, user);
}
