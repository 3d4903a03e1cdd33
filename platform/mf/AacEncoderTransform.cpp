// AAC LC encoder transform over libavcodec's own AAC encoder: interleaved
// 16-bit PCM in, raw access units out, with the AudioSpecificConfig in the
// output type's MF_MT_USER_DATA.
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "platform/mf/AacConfig.h"
#include "platform/mf/SingleStreamTransform.h"

namespace hlx::mf {

namespace {

// The two sampling rates offered; a type that names no rate reads as 0 and is refused here.
bool IsOfferedRate(std::uint32_t rate) { return rate == 44100 || rate == 48000; }
bool IsOfferedChannelCount(std::uint32_t channels) { return channels == 1 || channels == 2 || channels == 6; }
// Bytes per second for the whole stream, whatever the channel count: times 8 they give 96, 128,
// 160 and 192 kbit/s.
bool IsOfferedByteRate(std::uint32_t bytes) {
  return bytes == 12000 || bytes == 16000 || bytes == 20000 || bytes == 24000;
}

// Queues PCM in ProcessInput and does the encoding in ProcessOutput, which feeds the encoder one
// frame at a time until a packet comes out. The output type must be set first: it fixes rate,
// channels and bit rate and opens the encoder, and the input type follows. A drain only raises a
// flag that ProcessOutput works off, and the encoder is reopened when input follows a finished
// drain.
class AacEncoderTransform final : public SingleStreamTransform {
 public:
  ~AacEncoderTransform() override { Close(); }

  HRESULT GetOutputStreamInfo(std::uint32_t stream, MFT_OUTPUT_STREAM_INFO* info) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // The client allocates; an access unit never exceeds 6144 bits a channel.
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
    // 6144 bits are 768 bytes, so stereo asks for 1536 bytes and six channels for 4608.
    info->cbSize = 768 * channels_;
    info->cbAlignment = 0;
    return S_OK;
  }

  HRESULT SetOutputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) {
      Close();
      output_.reset();
      input_.reset();
      return S_OK;
    }
    std::uint32_t rate = type->UInt32Or(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    std::uint32_t channels = type->UInt32Or(MF_MT_AUDIO_NUM_CHANNELS, 0);
    // The byte rate may be left out and is then 24000; rate and channel count have no usable
    // default, so a type without them fails the check below.
    std::uint32_t byteRate = type->UInt32Or(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000);
    std::uint32_t payload = type->UInt32Or(MF_MT_AAC_PAYLOAD_TYPE, 0);
    if (type->MajorType() != MFMediaType_Audio || type->Subtype() != MFAudioFormat_AAC ||
        type->UInt32Or(MF_MT_AUDIO_BITS_PER_SAMPLE, 16) != 16 || !IsOfferedRate(rate) ||
        !IsOfferedChannelCount(channels) || !IsOfferedByteRate(byteRate) || payload != 0) {
      return MF_E_INVALIDMEDIATYPE;
    }
    std::uint8_t asc[2];
    if (!MakeAacConfig(rate, channels, asc)) return MF_E_INVALIDMEDIATYPE;
    // The refusals above leave the current stream as it was. From here on it is replaced: Open
    // reads these three fields, so they are set before it.
    rate_ = rate;
    channels_ = channels;
    bitRate_ = byteRate * 8;
    if (HRESULT hr = Open(); Failed(hr)) return hr;

    output_ = Keep(*type);
    if (!output_) return E_OUTOFMEMORY;
    std::uint32_t level = type->UInt32Or(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29);
    // The blob is the part of HEAACWAVEINFO after its WAVEFORMATEX, then the AudioSpecificConfig.
    // Its 16-bit fields are little-endian: the default level 0x29 gives user[2] = 0x29 and user[3]
    // = 0.
    std::uint8_t user[kAacUserDataHeaderBytes + 2] = {};
    user[0] = static_cast<std::uint8_t>(payload);
    user[2] = static_cast<std::uint8_t>(level);
    user[3] = static_cast<std::uint8_t>(level >> 8);
    user[12] = asc[0];
    user[13] = asc[1];
    output_->SetBlob(MF_MT_USER_DATA, user, sizeof user);
    // Written back so that the kept type states the values in use even where the client left them
    // out.
    output_->SetUInt32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, byteRate);
    output_->SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    // An input type agreed for the earlier output type no longer counts; the client has to set it
    // again.
    input_.reset();
    return S_OK;
  }

  HRESULT SetInputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type == nullptr) {
      input_.reset();
      return S_OK;
    }
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return KeepPcm16(*type, rate_, channels_, input_);
  }

  HRESULT GetOutputStatus(std::uint32_t*) override { return E_NOTIMPL; }

  HRESULT ProcessMessage(TransformMessage message, std::uintptr_t) override {
    switch (message) {
      case MFT_MESSAGE_COMMAND_FLUSH:
        pcm_.clear();
        head_ = 0;
        draining_ = false;
        // An encoder that has been sent nothing is still fresh and stays open; otherwise only a
        // new one drops the audio it holds.
        if (sentEnd_ || sentFrames_ != 0) return Open();
        return S_OK;
      case MFT_MESSAGE_COMMAND_DRAIN:
        if (context_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
        // Nothing is encoded here. ProcessInput refuses samples until ProcessOutput has handed out
        // the last packet and clears the flag.
        draining_ = true;
        return S_OK;
      default:
        return S_OK;
    }
  }

  HRESULT ProcessInput(std::uint32_t stream, Sample* sample, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_ || context_ == nullptr) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (draining_) return MF_E_NOTACCEPTING;
    // One access unit's worth may wait here; more means the driver did not
    // collect the outputs.
    if (Pending() >= std::size_t{kAacFrameLength} * channels_) return MF_E_NOTACCEPTING;
    std::shared_ptr<MediaBuffer> buffer;
    if (HRESULT hr = ContiguousBytes(sample, buffer); Failed(hr)) return hr;
    // Bytes in one sample frame, 12 for six channels. A partial frame would shift every later
    // sample to the wrong channel.
    std::uint32_t block = channels_ * 2;
    if (buffer->CurrentLength() % block != 0) return E_INVALIDARG;
    // This has to come before the time and the samples are stored, because Open clears the queue
    // and timeKnown_.
    if (sentEnd_) {
      // A drained encoder starts a new stream.
      if (HRESULT hr = Open(); Failed(hr)) return hr;
    }
    // Only the first sample's time in a stream is read, 0 if it has none. Later times follow from
    // the count of frames sent, so gaps between input samples do not show in the output.
    if (!timeKnown_) {
      std::int64_t time = 0;
      firstTime_ = Succeeded(sample->GetSampleTime(&time)) ? time : 0;
      timeKnown_ = true;
    }
    const auto* samples = reinterpret_cast<const std::int16_t*>(buffer->Data());
    try {
      // Sent samples are removed here, once per input, while SendFrame only advances head_.
      // Resetting head_ before the insert keeps it in step with the queue if the insert throws.
      pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
      pcm_.insert(pcm_.end(), samples, samples + buffer->CurrentLength() / 2);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT ProcessOutput(std::uint32_t, std::uint32_t count, MFT_OUTPUT_DATA_BUFFER* buffers,
                        std::uint32_t* status) override {
    if (status != nullptr) *status = 0;
    if (count != 1 || buffers == nullptr) return E_INVALIDARG;
    if (context_ == nullptr || !input_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!buffers[0].pSample) return E_INVALIDARG;
    // Each pass asks for a packet first and feeds the encoder only when it wants more. With
    // 1024-frame units, draining 2500 queued frames sends 1024, 1024 and 452, then the end mark.
    for (;;) {
      int err = avcodec_receive_packet(context_, packet_);
      if (err == 0) {
        HRESULT hr = WritePacket(*buffers[0].pSample);
        av_packet_unref(packet_);
        return hr;
      }
      if (err == AVERROR_EOF) {
        // Input is welcome again, but sentEnd_ stays set so that the next ProcessInput opens a new
        // encoder.
        draining_ = false;
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
      }
      if (err != AVERROR(EAGAIN)) return E_FAIL;
      std::size_t whole = std::size_t{kAacFrameLength} * channels_;
      if (Pending() >= whole) {
        if (HRESULT hr = SendFrame(kAacFrameLength); Failed(hr)) return hr;
        continue;
      }
      // Without a drain, a partial unit waits for more input. Once sentEnd_ is set, the end mark
      // must not be sent again.
      if (!draining_ || sentEnd_) return MF_E_TRANSFORM_NEED_MORE_INPUT;
      if (Pending() != 0) {
        // Less than a whole unit is left here, and the division is exact because ProcessInput
        // takes whole sample frames only. libavcodec accepts a short frame only as the last one.
        if (HRESULT hr = SendFrame(static_cast<std::uint32_t>(Pending() / channels_)); Failed(hr)) return hr;
      }
      if (avcodec_send_frame(context_, nullptr) < 0) return E_FAIL;
      sentEnd_ = true;
    }
  }

 private:
  // Starts a fresh stream from rate_, channels_ and bitRate_. On failure context_ is left null,
  // which the processing calls report as a type not set.
  HRESULT Open() {
    Close();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) return E_FAIL;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
      Close();
      return E_OUTOFMEMORY;
    }
    context_->sample_rate = static_cast<int>(rate_);
    // The library's own notes (statistics, stream complaints) stay out of
    // the program's output; failures come back as results.
    context_->log_level_offset = AV_LOG_TRACE - AV_LOG_INFO;
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context_->bit_rate = bitRate_;
    context_->profile = FF_PROFILE_AAC_LOW;
    // One tick is one sample frame, so the pts set in SendFrame is a plain frame count and
    // WritePacket divides by rate_.
    context_->time_base = AVRational{1, static_cast<int>(rate_)};
    // SendFrame does not reorder channels, so interleaved input is taken in the order of this
    // default layout.
    av_channel_layout_default(&context_->ch_layout, static_cast<int>(channels_));
    if (avcodec_open2(context_, codec, nullptr) < 0) {
      Close();
      return MF_E_INVALIDMEDIATYPE;
    }
    pcm_.clear();
    head_ = 0;
    sentFrames_ = 0;
    sentEnd_ = false;
    draining_ = false;
    timeKnown_ = false;
    return S_OK;
  }

  std::size_t Pending() const { return pcm_.size() - head_; }

  // The libavcodec free calls accept null and set the pointers to null, so this may run twice or
  // after a half-finished Open.
  void Close() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
  }

  // Sends the first `frames` sample frames of the queue to the encoder.
  HRESULT SendFrame(std::uint32_t frames) {
    // Drops what an earlier call that returned early may have left, since av_frame_get_buffer
    // needs a frame without buffers.
    av_frame_unref(frame_);
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = static_cast<int>(frames);
    frame_->sample_rate = static_cast<int>(rate_);
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0) return E_OUTOFMEMORY;
    if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
    for (std::uint32_t c = 0; c < channels_; ++c) {
      float* dst = reinterpret_cast<float*>(frame_->extended_data[c]);
      // Splits the interleaved samples into one plane per channel and scales them: -32768 becomes
      // -1.0 and 16384 becomes 0.5. In stereo with head_ at 2048, frame 3 of channel 1 is read
      // from index 2055.
      for (std::uint32_t i = 0; i < frames; ++i) dst[i] = pcm_[head_ + std::size_t{i} * channels_ + c] / 32768.0f;
    }
    frame_->pts = static_cast<std::int64_t>(sentFrames_);
    int err = avcodec_send_frame(context_, frame_);
    av_frame_unref(frame_);
    if (err < 0) return E_FAIL;
    // The queue moves on only after the encoder took the frame; head_ counts single samples,
    // sentFrames_ counts sample frames.
    head_ += std::size_t{frames} * channels_;
    sentFrames_ += frames;
    return S_OK;
  }

  HRESULT WritePacket(Sample& sample) {
    std::shared_ptr<MediaBuffer> out;
    if (HRESULT hr = sample.GetBufferByIndex(0, out); Failed(hr)) return hr;
    if (packet_->size < 0 || static_cast<std::uint32_t>(packet_->size) > out->MaxLength()) return MF_E_BUFFERTOOSMALL;
    std::memcpy(out->Data(), packet_->data, static_cast<std::size_t>(packet_->size));
    out->SetCurrentLength(static_cast<std::uint32_t>(packet_->size));
    // Packet times count sample frames from the first input; the encoder's
    // priming makes the first one negative.
    std::int64_t time = firstTime_ + packet_->pts * kHundredNsPerSecond / rate_;
    // At 48000 Hz, 1024 frames last 213333 units of 100 ns, rounded down. The time above comes
    // from the running pts, not from summed durations, so this rounding does not build up.
    std::int64_t duration = std::int64_t{packet_->duration} * kHundredNsPerSecond / rate_;
    sample.SetSampleTime(time);
    sample.SetSampleDuration(duration);
    return S_OK;
  }

  // Owned here; Open allocates all three or leaves all three null.
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<std::int16_t> pcm_;  // interleaved samples; those from head_ on are not yet sent
  std::size_t head_ = 0;
  std::uint64_t sentFrames_ = 0;
  std::int64_t firstTime_ = 0;
  std::uint32_t rate_ = 0;
  std::uint32_t channels_ = 0;
  std::int64_t bitRate_ = 0;
  bool timeKnown_ = false;
  // With draining_ alone, queued audio is still being fed; with sentEnd_ too, the last packets are
  // being collected; sentEnd_ alone means the stream is finished.
  bool draining_ = false;
  bool sentEnd_ = false;
};

}  // namespace

HRESULT CreateAacEncoderTransform(std::unique_ptr<Transform>& transform) {
  // Looked up here as well as in Open, so a libavcodec built without this encoder is reported at
  // creation, not when the output type is set.
  if (avcodec_find_encoder_by_name("aac") == nullptr) return E_FAIL;
  transform.reset(new (std::nothrow) AacEncoderTransform);
  return transform ? S_OK : E_OUTOFMEMORY;
}

}  // namespace hlx::mf
