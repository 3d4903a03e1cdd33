// AAC decoder transform over libavcodec: raw access units (or ADTS frames)
// in, interleaved 16-bit PCM at the stream's own rate and channel count out.
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/mf/AacConfig.h"
#include "platform/bytes/ByteReader.h"
#include "platform/mf/SingleStreamTransform.h"

namespace hlx::mf {

namespace {

inline std::int16_t FloatToS16(float v) {
  // The same rounding as the reference tools' float to 16-bit conversion.
  long s = std::lrintf(v * 32768.0f);
  // Full scale 1.0 scales to 32768, one past the largest sample, and is held at 32767; -1.0 gives
  // -32768, which fits.
  if (s > 32767) s = 32767;
  if (s < -32768) s = -32768;
  return static_cast<std::int16_t>(s);
}

// Interleaves one decoded frame as 16-bit samples into out (frames x channels).
bool InterleaveToS16(const AVFrame* frame, int channels, std::int16_t* out) {
  const int n = frame->nb_samples;
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
      // Planar audio has one plane per channel, so each plane is spread over every channels-th
      // slot: in stereo, sample 3 of channel 1 lands at index 3 * 2 + 1 = 7.
      for (int c = 0; c < channels; ++c) {
        const float* src = reinterpret_cast<const float*>(frame->extended_data[c]);
        for (int i = 0; i < n; ++i) out[i * channels + c] = FloatToS16(src[i]);
      }
      return true;
    case AV_SAMPLE_FMT_FLT: {
      const float* src = reinterpret_cast<const float*>(frame->extended_data[0]);
      for (int i = 0; i < n * channels; ++i) out[i] = FloatToS16(src[i]);
      return true;
    }
    case AV_SAMPLE_FMT_S16P:
      for (int c = 0; c < channels; ++c) {
        const std::int16_t* src = reinterpret_cast<const std::int16_t*>(frame->extended_data[c]);
        for (int i = 0; i < n; ++i) out[i * channels + c] = src[i];
      }
      return true;
    case AV_SAMPLE_FMT_S16:
      std::memcpy(out, frame->extended_data[0], std::size_t(n) * channels * 2);
      return true;
    // Other sample formats are refused, which WriteFrame turns into E_FAIL.
    default:
      return false;
  }
}

// Setting the input type opens the decoder and fixes rate_ and channels_; the output type is then
// checked against them. After that ProcessInput sends packets and ProcessOutput receives at most
// one frame per call. A drain moves the state from accepting to draining_, and the decoder's end
// of stream moves it on to ended_, from which the next input starts afresh.
class AacDecoderTransform final : public SingleStreamTransform {
 public:
  ~AacDecoderTransform() override { Close(); }

  HRESULT GetOutputStreamInfo(std::uint32_t stream, MFT_OUTPUT_STREAM_INFO* info) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The client allocates: one access unit of 16-bit samples.
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
    // For stereo this is 1024 * 2 * 2 = 4096 bytes.
    info->cbSize = kAacFrameLength * channels_ * 2;
    info->cbAlignment = 0;
    return S_OK;
  }

  HRESULT SetInputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) {
      Close();
      input_.reset();
      output_.reset();
      return S_OK;
    }
    if (type->MajorType() != MFMediaType_Audio || type->Subtype() != MFAudioFormat_AAC) return MF_E_INVALIDMEDIATYPE;
    std::uint32_t rate = type->UInt32Or(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    std::uint32_t size = 0;
    // The upper limit matches the stack buffer below, and the lower one keeps the subtraction for
    // ascSize from wrapping.
    if (Failed(type->GetBlobSize(MF_MT_USER_DATA, &size)) || size < kAacUserDataHeaderBytes || size > 64) {
      return MF_E_INVALIDMEDIATYPE;
    }
    std::uint8_t user[64] = {};
    if (Failed(type->GetBlob(MF_MT_USER_DATA, user, sizeof user, &size))) return MF_E_INVALIDMEDIATYPE;
    std::uint32_t payload = hlx::bytes::LoadLE16(user);
    // Payload type 0 means raw access units and 1 means ADTS frames; other kinds are not accepted.
    if (payload > 1) return MF_E_INVALIDMEDIATYPE;

    AacConfig config;
    const std::uint8_t* asc = user + kAacUserDataHeaderBytes;
    std::size_t ascSize = size - kAacUserDataHeaderBytes;
    if (payload == 0) {
      // Raw access units need the configuration to be decodable.
      if (!ParseAacConfig(asc, ascSize, &config) || config.objectType != kAacObjectTypeLC) {
        return MF_E_INVALIDMEDIATYPE;
      }
      // A rate of 0 stands for a missing attribute, so the configuration alone decides; a rate
      // that is present must agree with it.
      if (rate != 0 && rate != config.sampleRate) return MF_E_INVALIDMEDIATYPE;
    } else {
      // ADTS frames carry their own headers, so rate and channel count come from the type's
      // attributes, and the zero ascSize makes Open skip the extradata.
      config.sampleRate = rate;
      config.channels = type->UInt32Or(MF_MT_AUDIO_NUM_CHANNELS, 0);
      if (AacFrequencyIndex(rate) < 0 || config.channels == 0 || config.channels > 8) return MF_E_INVALIDMEDIATYPE;
      ascSize = 0;
    }
    std::uint32_t channels = type->UInt32Or(MF_MT_AUDIO_NUM_CHANNELS, config.channels);
    if (channels != config.channels) return MF_E_INVALIDMEDIATYPE;

    // Open closes the previous decoder first, so after a failure context_ is null and the
    // processing calls refuse to run.
    HRESULT hr = Open(config.sampleRate, config.channels, asc, ascSize);
    if (Failed(hr)) return hr;
    input_ = Keep(*type);
    if (!input_) return E_OUTOFMEMORY;
    // The old output type was matched to the former rate and channel count, so the client has to
    // set it again.
    output_.reset();
    rate_ = config.sampleRate;
    channels_ = config.channels;
    return S_OK;
  }

  HRESULT SetOutputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) {
      output_.reset();
      return S_OK;
    }
    if (!input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return KeepPcm16(*type, rate_, channels_, output_);
  }

  HRESULT GetOutputStatus(std::uint32_t*) override { return E_NOTIMPL; }

  HRESULT ProcessMessage(TransformMessage message, std::uintptr_t) override {
    switch (message) {
      case MFT_MESSAGE_COMMAND_FLUSH:
        if (context_ != nullptr) avcodec_flush_buffers(context_);
        draining_ = false;
        ended_ = false;
        return S_OK;
      case MFT_MESSAGE_COMMAND_DRAIN:
        if (context_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        if (!draining_ && !ended_) {
          // A null packet puts the decoder into draining, after which it hands out the frames it
          // still holds; AVERROR_EOF only says that this was already done.
          int err = avcodec_send_packet(context_, nullptr);
          if (err < 0 && err != AVERROR_EOF) return E_FAIL;
        }
        draining_ = true;
        return S_OK;
      default:
        return S_OK;
    }
  }

  HRESULT ProcessInput(std::uint32_t stream, Sample* sample, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_ || !output_ || context_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // New input waits until ProcessOutput has reached the end of the stream or a flush has cleared
    // the state.
    if (draining_) return MF_E_NOTACCEPTING;
    std::shared_ptr<MediaBuffer> buffer;
    if (HRESULT hr = ContiguousBytes(sample, buffer); Failed(hr)) return hr;
    // An empty packet would tell the decoder that the stream ended.
    if (buffer->CurrentLength() == 0) return E_INVALIDARG;
    if (ended_) {
      // A drained decoder starts a new stream.
      avcodec_flush_buffers(context_);
      ended_ = false;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    // av_new_packet also allocates the zeroed padding that the decoder may read beyond the data.
    if (av_new_packet(packet, static_cast<int>(buffer->CurrentLength())) < 0) {
      hr = E_OUTOFMEMORY;
    } else {
      if (buffer->CurrentLength() != 0) std::memcpy(packet->data, buffer->Data(), buffer->CurrentLength());
      std::int64_t time = 0, duration = 0;
      // Sample times pass through unscaled because Open sets pkt_timebase to the same 100 ns
      // units.
      packet->pts = Succeeded(sample->GetSampleTime(&time)) ? time : AV_NOPTS_VALUE;
      packet->duration = Succeeded(sample->GetSampleDuration(&duration)) ? duration : 0;
      int err = avcodec_send_packet(context_, packet);
      // The decoder did not take the packet because its output must be read first; the client
      // calls ProcessOutput and then offers the same sample again.
      if (err == AVERROR(EAGAIN)) hr = MF_E_NOTACCEPTING;
      else if (err < 0) hr = E_FAIL;
    }
    // Runs on success and failure alike, as the decoder keeps its own reference to what it
    // accepted.
    av_packet_free(&packet);
    return hr;
  }

  HRESULT ProcessOutput(std::uint32_t, std::uint32_t count, MFT_OUTPUT_DATA_BUFFER* buffers,
                        std::uint32_t* status) override {
    if (status != nullptr) *status = 0;
    if (count != 1 || buffers == nullptr) return E_INVALIDARG;
    if (context_ == nullptr || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!buffers[0].pSample) return E_INVALIDARG;
    if (ended_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    int err = avcodec_receive_frame(context_, frame_);
    if (err == AVERROR(EAGAIN)) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    if (err == AVERROR_EOF) {
      // Clearing draining_ while setting ended_ lets ProcessInput accept data again, and it
      // flushes the decoder before sending that data.
      ended_ = true;
      draining_ = false;
      return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    if (err < 0) return E_FAIL;
    HRESULT hr = WriteFrame(*buffers[0].pSample);
    // Releases the frame's data but keeps the AVFrame itself for the next call.
    av_frame_unref(frame_);
    return hr;
  }

 private:
  HRESULT Open(std::uint32_t rate, std::uint32_t channels, const std::uint8_t* asc, std::size_t ascSize) {
    Close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return E_FAIL;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    if (context_ == nullptr || frame_ == nullptr) {
      Close();
      return E_OUTOFMEMORY;
    }
    context_->sample_rate = static_cast<int>(rate);
    // The library's own notes (statistics, stream complaints) stay out of
    // the program's output; failures come back as results.
    context_->log_level_offset = AV_LOG_TRACE - AV_LOG_INFO;
    av_channel_layout_default(&context_->ch_layout, static_cast<int>(channels));
    context_->pkt_timebase = AVRational{1, static_cast<int>(kHundredNsPerSecond)};
    if (ascSize != 0) {
      // The block must come from the av_malloc family because avcodec_free_context frees it, and
      // the zeroed tail is padding for reads beyond the configuration.
      context_->extradata = static_cast<std::uint8_t*>(av_mallocz(ascSize + AV_INPUT_BUFFER_PADDING_SIZE));
      if (context_->extradata == nullptr) {
        Close();
        return E_OUTOFMEMORY;
      }
      std::memcpy(context_->extradata, asc, ascSize);
      context_->extradata_size = static_cast<int>(ascSize);
    }
    if (avcodec_open2(context_, codec, nullptr) < 0) {
      Close();
      return MF_E_INVALIDMEDIATYPE;
    }
    draining_ = false;
    ended_ = false;
    return S_OK;
  }

  // Both calls accept null and reset the pointer, so closing twice or after a partly failed Open
  // does no harm.
  void Close() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
  }

  HRESULT WriteFrame(Sample& sample) {
    // A stream that turns out to carry another rate or layout than its
    // configuration said is not delivered in the wrong format.
    if (frame_->sample_rate != static_cast<int>(rate_) ||
        frame_->ch_layout.nb_channels != static_cast<int>(channels_)) {
      return E_FAIL;
    }
    std::shared_ptr<MediaBuffer> out;
    if (HRESULT hr = sample.GetBufferByIndex(0, out); Failed(hr)) return hr;
    // Computed in 64 bits so the product can't wrap before it is compared with the buffer's
    // capacity.
    std::uint64_t bytes = std::uint64_t(frame_->nb_samples) * channels_ * 2;
    if (bytes > out->MaxLength()) return MF_E_BUFFERTOOSMALL;
    if (!InterleaveToS16(frame_, static_cast<int>(channels_), reinterpret_cast<std::int16_t*>(out->Data()))) {
      return E_FAIL;
    }
    out->SetCurrentLength(static_cast<std::uint32_t>(bytes));
    // 1024 sample frames at 48000 Hz give 213333 units of 100 ns, the fraction being cut off.
    std::int64_t duration = std::int64_t(frame_->nb_samples) * kHundredNsPerSecond / rate_;
    // A frame without a timestamp continues where the previous one ended: after a frame at 0
    // lasting 213333, it starts at 213333.
    std::int64_t time = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : nextTime_;
    sample.SetSampleTime(time);
    sample.SetSampleDuration(duration);
    nextTime_ = time + duration;
    return S_OK;
  }

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::uint32_t rate_ = 0;
  std::uint32_t channels_ = 0;
  std::int64_t nextTime_ = 0;
  bool draining_ = false;  // end of stream sent to the decoder
  bool ended_ = false;     // the decoder gave its last frame
};

}  // namespace

HRESULT CreateAacDecoderTransform(std::unique_ptr<Transform>& transform) {
  // Looking the codec up here makes a libavcodec build without AAC fail at creation instead of at
  // the first SetInputType.
  if (avcodec_find_decoder(AV_CODEC_ID_AAC) == nullptr) return E_FAIL;
  transform.reset(new (std::nothrow) AacDecoderTransform);
  return transform ? S_OK : E_OUTOFMEMORY;
}

}  // namespace hlx::mf
