/*
 * Plays the part of a codec so that the code driving it can be tested without one. A test sets the
 * behaviour fields and fills the outputs queue; ProcessInput and a drain message raise the number
 * of outputs that may leave, and ProcessOutput hands them out from the front. Types, properties,
 * buffers and the order of most state-changing calls are recorded for the test to inspect
 * afterwards.
 */
#pragma once
// A scripted transform: it records what its driver does and hands out the
// outputs a test lines up.
#include <deque>
#include <string>
#include <vector>

#include "platform/mf/MFTransform.h"

namespace codec_test {

// One answer of ProcessOutput. With a failing result, time and hasTime are not used.
struct ScriptedOutput {
  hlx::mf::HRESULT result = hlx::mf::S_OK;
  std::int64_t time = 0;
  bool hasTime = true;
};

class FakeTransform : public hlx::mf::Transform, public hlx::mf::CodecApi {
 public:
  // Behaviour.
  bool streamIdsImplemented = false;
  // Different from each other and from 0, so the recorded events show which id the driver used.
  std::uint32_t inputId = 7, outputId = 9;
  std::uint32_t outputFlags = hlx::mf::MFT_OUTPUT_STREAM_PROVIDES_SAMPLES;
  std::uint32_t outputSize = 0, outputAlignment = 0;
  bool hasCodecApi = true;
  bool sliceSizeSupported = true;
  std::deque<ScriptedOutput> outputs;
  // After each input, this many scripted outputs become available (all
  // when 0), starting once outputDelay inputs have been taken.
  std::size_t outputsPerInput = 0;
  // Has no effect while outputsPerInput is 0. With a delay of 2 and one output per input, the
  // first two inputs release nothing and the third releases one.
  std::size_t outputDelay = 0;

  // What happened.
  std::vector<std::string> events;
  std::vector<std::pair<hlx::mf::CodecProperty, std::uint32_t>> properties;
  std::shared_ptr<hlx::mf::MediaType> inputType, outputType;
  // One element for each ProcessOutput call that brings a sample, even if the answer is that more
  // input is needed; 0 when the sample has no buffer.
  std::vector<std::uint32_t> givenBufferSizes;
  // Runs parallel to givenBufferSizes; false whenever outputAlignment is 0.
  std::vector<bool> givenBufferAligned;
  int drains = 0;

  hlx::mf::HRESULT GetStreamCount(std::uint32_t* in, std::uint32_t* out) override {
    *in = 1;
    *out = 1;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetStreamIDs(std::uint32_t, std::uint32_t* in, std::uint32_t, std::uint32_t* out) override {
    // By the Media Foundation convention, E_NOTIMPL tells the driver to number the streams from 0.
    if (!streamIdsImplemented) return hlx::mf::E_NOTIMPL;
    *in = inputId;
    *out = outputId;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetInputStreamInfo(std::uint32_t, hlx::mf::MFT_INPUT_STREAM_INFO* info) override {
    *info = {};
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetOutputStreamInfo(std::uint32_t, hlx::mf::MFT_OUTPUT_STREAM_INFO* info) override {
    info->dwFlags = outputFlags;
    info->cbSize = outputSize;
    info->cbAlignment = outputAlignment;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT SetInputType(std::uint32_t stream, const hlx::mf::MediaType* type, std::uint32_t) override {
    events.push_back("input type on " + std::to_string(stream));
    // Keeps a copy, so the record does not change if the driver alters its own type later.
    hlx::mf::CreateMediaType(inputType);
    type->CopyAllItemsTo(*inputType);
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT SetOutputType(std::uint32_t stream, const hlx::mf::MediaType* type, std::uint32_t) override {
    events.push_back("output type on " + std::to_string(stream));
    hlx::mf::CreateMediaType(outputType);
    type->CopyAllItemsTo(*outputType);
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetInputCurrentType(std::uint32_t, std::shared_ptr<hlx::mf::MediaType>& type) override {
    if (!inputType) return hlx::mf::MF_E_TRANSFORM_TYPE_NOT_SET;
    type = inputType;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetOutputCurrentType(std::uint32_t, std::shared_ptr<hlx::mf::MediaType>& type) override {
    if (!outputType) return hlx::mf::MF_E_TRANSFORM_TYPE_NOT_SET;
    type = outputType;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetOutputStatus(std::uint32_t*) override { return hlx::mf::E_NOTIMPL; }
  hlx::mf::HRESULT ProcessMessage(hlx::mf::TransformMessage message, std::uintptr_t) override {
    if (message == hlx::mf::MFT_MESSAGE_COMMAND_DRAIN) {
      ++drains;
      // A drain releases all that is queued, whatever the delay or the rate per input.
      available_ = outputs.size();
    }
    // A flush is only recorded; the queue and the released count stay as they are.
    if (message == hlx::mf::MFT_MESSAGE_COMMAND_FLUSH) events.push_back("flush");
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT ProcessInput(std::uint32_t stream, hlx::mf::Sample*, std::uint32_t) override {
    events.push_back("process input on " + std::to_string(stream));
    ++inputsSeen_;
    if (outputsPerInput == 0) available_ = outputs.size();
    else if (inputsSeen_ > outputDelay) available_ = std::min(outputs.size(), available_ + outputsPerInput);
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT ProcessOutput(std::uint32_t, std::uint32_t, hlx::mf::MFT_OUTPUT_DATA_BUFFER* buffers,
                                 std::uint32_t*) override {
    // Recorded before the availability check, so buffers offered in vain are seen too.
    if (buffers[0].pSample) {
      std::shared_ptr<hlx::mf::MediaBuffer> b;
      buffers[0].pSample->GetBufferByIndex(0, b);
      givenBufferSizes.push_back(b ? b->MaxLength() : 0);
      givenBufferAligned.push_back(b && outputAlignment != 0 &&
                                   reinterpret_cast<std::uintptr_t>(b->Data()) % outputAlignment == 0);
    }
    if (available_ == 0 || outputs.empty()) return hlx::mf::MF_E_TRANSFORM_NEED_MORE_INPUT;
    ScriptedOutput next = outputs.front();
    outputs.pop_front();
    --available_;
    // The failing entry has already left the queue, so the next call moves on to the one after it.
    if (hlx::mf::Failed(next.result)) return next.result;
    // A sample is made only if the driver brought none, and no buffer is added to it.
    if (!buffers[0].pSample) hlx::mf::CreateSample(buffers[0].pSample);
    if (next.hasTime) buffers[0].pSample->SetSampleTime(next.time);
    return next.result;
  }
  hlx::mf::CodecApi* GetCodecApi() override { return hasCodecApi ? this : nullptr; }

  hlx::mf::HRESULT IsSupported(hlx::mf::CodecProperty p) override {
    // S_FALSE is a success code, so Failed() does not catch it; the driver must compare with S_OK.
    if (p == hlx::mf::CODECAPI_AVEncSliceControlSize && !sliceSizeSupported) return hlx::mf::S_FALSE;
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT GetValue(hlx::mf::CodecProperty, hlx::mf::CodecValue* v) override {
    *v = hlx::mf::CodecValue::UInt32(0);
    return hlx::mf::S_OK;
  }
  hlx::mf::HRESULT SetValue(hlx::mf::CodecProperty p, const hlx::mf::CodecValue& v) override {
    // Only the 32-bit ulVal field of the value is kept.
    properties.emplace_back(p, v.ulVal);
    events.push_back("property " + std::to_string(p) + "=" + std::to_string(v.ulVal));
    return hlx::mf::S_OK;
  }

 private:
  // How many outputs at the front of the queue may be handed out now.
  std::size_t available_ = 0;
  std::size_t inputsSeen_ = 0;
};

}  // namespace codec_test
