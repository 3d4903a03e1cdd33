// H.264 encoder transform over libx264: NV12 pictures in, Annex B access
// units out. The sequence and picture parameter sets travel in band, in
// front of the first IDR picture of a stream. Output samples carry the
// input picture's time, so they come out in decoding order with
// presentation times.
#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <deque>
#include <new>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "platform/debug/Debug.h"
#include "platform/mf/SingleStreamTransform.h"
#include "platform/text/Text.h"

namespace hlx::mf {

namespace {

// The largest pictures taken: what the highest H.264 level allows (MaxFS
// of level 6.2 in macroblocks), and no side beyond 16384 pixels. Larger
// pictures could not be described by any level.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxMacroblocks = 139264;

// Starts opening the encoder on a thread of its own. Opening takes a good
// part of a second for a large picture (libx264 allocates and clears its
// picture buffers), which the caller spends on its own start, not waiting:
// the thread writes `encoder` and is joined before the encoder is used.
// The threads libx264 starts while opening inherit that thread's priority,
// which is the caller's: at 4096 x 2048 the encoder paces the export, so it
// must not yield to other busy programs (at a lower priority an export ran
// up to 40 % longer beside one). With no thread to spare, the encoder is
// opened now and `opener` is left empty.
void StartOpening(x264_param_t* p, x264_t*& encoder, std::thread& opener) {
  encoder = nullptr;
  try {
    opener = std::thread([p, &encoder] { encoder = x264_encoder_open(p); });
  } catch (const std::system_error&) {
    encoder = x264_encoder_open(p);
  }
}

// Colour attribute values to ITU-T H.273 code points; 0 when not mapped.
int PrimariesCode(std::uint32_t v) {
  switch (v) {
    case MFVideoPrimaries_BT709: return 1;
    case MFVideoPrimaries_BT2020: return 9;
    default: return 0;
  }
}
int TransferCode(std::uint32_t v) {
  switch (v) {
    case MFVideoTransFunc_709: return 1;
    case MFVideoTransFunc_2084: return 16;
    case MFVideoTransFunc_HLG: return 18;
    default: return 0;
  }
}
int MatrixCode(std::uint32_t v) {
  switch (v) {
    case MFVideoTransferMatrix_BT709: return 1;
    case MFVideoTransferMatrix_BT601: return 6;
    case MFVideoTransferMatrix_BT2020_10: return 9;
    default: return 0;
  }
}

void LogToDebug(void*, int level, const char* format, va_list args) {
  if (!hlx::debug::Enabled()) return;
  char text[512];
  const char* prefix = level <= X264_LOG_ERROR ? "x264 error: " : "x264 note: ";
  const std::size_t n = std::strlen(prefix);
  std::memcpy(text, prefix, n);
  hlx::text::FormatBoundedV(text + n, sizeof text - n, format, args);
  hlx::debug::Output(std::string_view(text));
}

struct Encoded {
  std::vector<std::uint8_t> bytes;
  std::int64_t time = 0;
  PictureType type = PictureType_P;
};

class H264EncoderTransform final : public SingleStreamTransform, public CodecApi {
 public:
  ~H264EncoderTransform() override { Close(); }

  CodecApi* GetCodecApi() override { return this; }

  // Codec properties.
  HRESULT IsSupported(CodecProperty property) override { return Known(property) ? S_OK : S_FALSE; }

  HRESULT GetValue(CodecProperty property, CodecValue* value) override {
    if (value == nullptr) return E_POINTER;
    switch (property) {
      case CODECAPI_AVEncH264CABACEnable: *value = CodecValue::Bool(cabac_); return S_OK;
      case CODECAPI_AVEncMPVDefaultBPictureCount: *value = CodecValue::UInt32(bFrames_); return S_OK;
      case CODECAPI_AVEncMPVGOPSize: *value = CodecValue::UInt32(gopSize_); return S_OK;
      case CODECAPI_AVEncCommonQuality: *value = CodecValue::UInt32(quality_); return S_OK;
      case CODECAPI_AVEncSliceControlMode: *value = CodecValue::UInt32(sliceMode_); return S_OK;
      case CODECAPI_AVEncSliceControlSize: *value = CodecValue::UInt32(sliceSize_); return S_OK;
      case CODECAPI_AVEncVideoForceKeyFrame: *value = CodecValue::UInt32(forceKey_ ? 1 : 0); return S_OK;
    }
    return E_NOTIMPL;
  }

  HRESULT SetValue(CodecProperty property, const CodecValue& value) override {
    if (!Known(property)) return E_NOTIMPL;
    if (property == CODECAPI_AVEncH264CABACEnable) {
      if (value.vt != VT_BOOL && value.vt != VT_UI4) return E_INVALIDARG;
      return Configure(cabac_, value.ulVal != 0);
    }
    if (value.vt != VT_UI4) return E_INVALIDARG;
    const std::uint32_t v = value.ulVal;
    switch (property) {
      case CODECAPI_AVEncMPVDefaultBPictureCount:
        if (v > 16) return E_INVALIDARG;
        return Configure(bFrames_, v);
      case CODECAPI_AVEncMPVGOPSize:
        return Configure(gopSize_, v);
      case CODECAPI_AVEncCommonQuality:
        if (v > 100) return E_INVALIDARG;
        quality_ = v;  // kept; the encoder runs at the type's bit rate
        return S_OK;
      case CODECAPI_AVEncSliceControlMode:
        if (v > 2) return E_INVALIDARG;
        return Configure(sliceMode_, v);
      case CODECAPI_AVEncSliceControlSize:
        return Configure(sliceSize_, v);
      case CODECAPI_AVEncVideoForceKeyFrame:
        forceKey_ = v != 0;
        return S_OK;
      default:
        return E_NOTIMPL;
    }
  }

  HRESULT GetOutputStreamInfo(std::uint32_t stream, MFT_OUTPUT_STREAM_INFO* info) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    info->dwFlags = MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_WHOLE_SAMPLES |
                    MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
    info->cbSize = 0;
    info->cbAlignment = 0;
    return S_OK;
  }

  HRESULT SetOutputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (Streaming()) return MF_E_NOTACCEPTING;
    if (type == nullptr) {
      output_.reset();
      input_.reset();
      return S_OK;
    }
    std::uint32_t width = 0, height = 0, num = 0, den = 0;
    if (type->MajorType() != MFMediaType_Video || type->Subtype() != MFVideoFormat_H264 ||
        !type->GetPair(MF_MT_FRAME_SIZE, &width, &height) || !type->GetPair(MF_MT_FRAME_RATE, &num, &den)) {
      return MF_E_INVALIDMEDIATYPE;
    }
    const std::uint64_t macroblocks = std::uint64_t{(width + 15) / 16} * ((height + 15) / 16);
    if (PictureBytes(MFVideoFormat_NV12, width, height) == 0 || width > kMaxSide || height > kMaxSide ||
        macroblocks > kMaxMacroblocks || num == 0 ||
        den == 0 || num > INT32_MAX || den > INT32_MAX) {
      return MF_E_INVALIDMEDIATYPE;
    }
    if (type->UInt32Or(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive) != MFVideoInterlace_Progressive) {
      return MF_E_INVALIDMEDIATYPE;
    }
    std::uint32_t profile = type->UInt32Or(MF_MT_MPEG2_PROFILE, 0);
    if (profile != 0 && profile != 66 && profile != 77 && profile != 100) return MF_E_INVALIDMEDIATYPE;
    output_ = Keep(*type);
    if (!output_) return E_OUTOFMEMORY;
    input_.reset();
    return S_OK;
  }

  HRESULT SetInputType(std::uint32_t stream, const MediaType* type, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (Streaming()) return MF_E_NOTACCEPTING;
    if (type == nullptr) {
      input_.reset();
      return S_OK;
    }
    if (!output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    std::uint32_t width = 0, height = 0, num = 0, den = 0, outWidth = 0, outHeight = 0, outNum = 0, outDen = 0;
    output_->GetPair(MF_MT_FRAME_SIZE, &outWidth, &outHeight);
    output_->GetPair(MF_MT_FRAME_RATE, &outNum, &outDen);
    if (type->MajorType() != MFMediaType_Video || type->Subtype() != MFVideoFormat_NV12 ||
        !type->GetPair(MF_MT_FRAME_SIZE, &width, &height) || !type->GetPair(MF_MT_FRAME_RATE, &num, &den) ||
        width != outWidth || height != outHeight || std::uint64_t{num} * outDen != std::uint64_t{outNum} * den) {
      return MF_E_INVALIDMEDIATYPE;
    }
    input_ = Keep(*type);
    if (!input_) return E_OUTOFMEMORY;
    input_->SetUInt32(MF_MT_DEFAULT_STRIDE, width);
    return S_OK;
  }

  HRESULT GetOutputStatus(std::uint32_t* flags) override {
    if (flags == nullptr) return E_POINTER;
    *flags = ready_.empty() ? 0 : MFT_OUTPUT_STATUS_SAMPLE_READY;
    return S_OK;
  }

  HRESULT ProcessMessage(TransformMessage message, std::uintptr_t) override {
    switch (message) {
      case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        return Streaming() ? S_OK : Open();
      case MFT_MESSAGE_COMMAND_FLUSH:
        // Everything held is dropped; the next picture starts a new stream.
        Close();
        ready_.clear();
        draining_ = false;
        return S_OK;
      case MFT_MESSAGE_COMMAND_DRAIN:
        if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
        draining_ = true;
        return S_OK;
      default:
        return S_OK;
    }
  }

  HRESULT ProcessInput(std::uint32_t stream, Sample* sample, std::uint32_t) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (draining_ || !ready_.empty()) return MF_E_NOTACCEPTING;
    std::shared_ptr<MediaBuffer> buffer;
    if (HRESULT hr = ContiguousBytes(sample, buffer); Failed(hr)) return hr;
    std::int64_t time = 0;
    if (HRESULT hr = sample->GetSampleTime(&time); Failed(hr)) return hr;
    if (!Streaming()) {
      if (HRESULT hr = Open(); Failed(hr)) return hr;
    }
    if (HRESULT hr = Opened(); Failed(hr)) return hr;
    if (buffer->CurrentLength() < PictureBytes(MFVideoFormat_NV12, width_, height_)) return MF_E_BUFFERTOOSMALL;
    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_NV12;
    picture.img.i_plane = 2;
    picture.img.plane[0] = buffer->Data();
    picture.img.i_stride[0] = static_cast<int>(width_);
    picture.img.plane[1] = buffer->Data() + std::size_t{width_} * height_;
    picture.img.i_stride[1] = static_cast<int>(width_);
    picture.i_pts = time;
    picture.i_type = forceKey_ ? X264_TYPE_IDR : X264_TYPE_AUTO;
    forceKey_ = false;
    // libx264 copies the picture into a frame of its own before anything
    // else, and then runs the call that frees the picture's quantizer
    // offsets (there are none: the encoding is the same), still long
    // before the call returns. That call tells the sample's maker that the
    // picture is free again.
    picture.prop.quant_offsets_free = PictureCopied;
    taking_ = sample;
    takingBuffer_ = std::move(buffer);
    t_copying = this;
    const HRESULT hr = Encode(&picture);
    t_copying = nullptr;
    // A call that failed before the copy tells nothing: the sample's maker
    // knows the picture free when the call returns.
    taking_ = nullptr;
    takingBuffer_.reset();
    return hr;
  }

  HRESULT ProcessOutput(std::uint32_t, std::uint32_t count, MFT_OUTPUT_DATA_BUFFER* buffers,
                        std::uint32_t* status) override {
    if (status != nullptr) *status = 0;
    if (count != 1 || buffers == nullptr) return E_INVALIDARG;
    if (!input_ || !output_) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (draining_) {
      if (HRESULT hr = Opened(); Failed(hr)) return hr;
    }
    while (ready_.empty() && draining_ && encoder_ != nullptr && x264_encoder_delayed_frames(encoder_) > 0) {
      if (HRESULT hr = Encode(nullptr); Failed(hr)) return hr;
    }
    if (ready_.empty()) {
      if (draining_) {
        // The stream is complete; a later picture starts a new one.
        Close();
        draining_ = false;
      }
      return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    Encoded& next = ready_.front();
    std::shared_ptr<Sample> sample;
    std::shared_ptr<MediaBuffer> buffer;
    if (HRESULT hr = CreateSample(sample); Failed(hr)) return hr;
    if (HRESULT hr = CreateMemoryBuffer(static_cast<std::uint32_t>(next.bytes.size()), buffer); Failed(hr)) return hr;
    std::memcpy(buffer->Data(), next.bytes.data(), next.bytes.size());
    buffer->SetCurrentLength(static_cast<std::uint32_t>(next.bytes.size()));
    sample->AddBuffer(buffer);
    sample->SetSampleTime(next.time);
    sample->SetSampleDuration(frameDuration_);
    sample->SetUInt32(MFSampleExtension_VideoEncodePictureType, next.type);
    sample->SetUInt32(MFSampleExtension_CleanPoint, next.type == PictureType_IDR ? 1 : 0);
    buffers[0].pSample = std::move(sample);
    ready_.pop_front();
    return S_OK;
  }

 private:
  static bool Known(CodecProperty property) {
    return property >= CODECAPI_AVEncH264CABACEnable && property <= CODECAPI_AVEncVideoForceKeyFrame;
  }

  // Settings that shape the stream may only change before it starts.
  template <typename T>
  HRESULT Configure(T& field, T value) {
    if (Streaming() && field != value) return MF_E_NOTACCEPTING;
    field = value;
    return S_OK;
  }

  HRESULT Open() {
    Close();
    std::uint32_t num = 0, den = 0;
    output_->GetPair(MF_MT_FRAME_SIZE, &width_, &height_);
    output_->GetPair(MF_MT_FRAME_RATE, &num, &den);
    frameDuration_ = static_cast<std::int64_t>(std::uint64_t{den} * kHundredNsPerSecond / num);

    x264_param_t& p = params_;
    if (x264_param_default_preset(&p, "veryfast", nullptr) < 0) return E_FAIL;
    p.pf_log = LogToDebug;
    p.i_log_level = X264_LOG_WARNING;
    p.i_csp = X264_CSP_NV12;
    p.i_width = static_cast<int>(width_);
    p.i_height = static_cast<int>(height_);
    p.i_fps_num = num;
    p.i_fps_den = den;
    p.i_timebase_num = 1;
    p.i_timebase_den = static_cast<std::uint32_t>(kHundredNsPerSecond);
    p.b_vfr_input = 0;
    p.b_annexb = 1;
    p.b_repeat_headers = 0;
    p.b_aud = 0;
    // A short look-ahead keeps few pictures in memory; the fixed picture
    // pattern below needs none for its decisions.
    p.i_sync_lookahead = 0;
    p.rc.i_lookahead = static_cast<int>(std::max<std::uint32_t>(bFrames_, 1));
    p.rc.b_mb_tree = 0;

    // A fixed picture pattern: a key picture every GOP, the asked number of
    // B pictures between references, no scene-cut decisions of its own.
    p.i_keyint_max = gopSize_ == 0 ? 250 : static_cast<int>(gopSize_);
    p.i_keyint_min = 1;
    p.i_scenecut_threshold = 0;
    p.b_open_gop = 0;
    p.i_bframe = static_cast<int>(bFrames_);
    p.i_bframe_adaptive = X264_B_ADAPT_NONE;
    p.i_bframe_pyramid = X264_B_PYRAMID_NONE;
    p.b_cabac = cabac_ ? 1 : 0;

    std::uint32_t bitRate = output_->UInt32Or(MF_MT_AVG_BITRATE, 0);
    if (bitRate >= 1000) {
      int kbps = static_cast<int>(bitRate / 1000);
      p.rc.i_rc_method = X264_RC_ABR;
      p.rc.i_bitrate = kbps;
      p.rc.i_vbv_max_bitrate = kbps;
      p.rc.i_vbv_buffer_size = kbps;
    }  // else: the preset's constant-quality mode

    std::uint32_t mbWidth = (width_ + 15) / 16;
    if (sliceSize_ != 0) {
      if (sliceMode_ == 2) p.i_slice_max_mbs = static_cast<int>(std::min<std::uint64_t>(std::uint64_t{sliceSize_} * mbWidth, INT32_MAX));
      if (sliceMode_ == 0) p.i_slice_max_mbs = static_cast<int>(std::min<std::uint32_t>(sliceSize_, INT32_MAX));
      if (sliceMode_ == 1) p.i_slice_max_size = static_cast<int>(std::min<std::uint32_t>(sliceSize_ / 8, INT32_MAX));
    }

    const MediaType& t = *output_;
    if (int c = PrimariesCode(t.UInt32Or(MF_MT_VIDEO_PRIMARIES, 0)); c != 0) p.vui.i_colorprim = c;
    if (int c = TransferCode(t.UInt32Or(MF_MT_TRANSFER_FUNCTION, 0)); c != 0) p.vui.i_transfer = c;
    if (int c = MatrixCode(t.UInt32Or(MF_MT_YUV_MATRIX, 0)); c != 0) p.vui.i_colmatrix = c;
    p.vui.b_fullrange = t.UInt32Or(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235) == MFNominalRange_0_255 ? 1 : 0;

    const char* profile = nullptr;
    switch (t.UInt32Or(MF_MT_MPEG2_PROFILE, 0)) {
      case 66: profile = "baseline"; break;
      case 77: profile = "main"; break;
      case 100: profile = "high"; break;
      default: break;
    }
    if (profile != nullptr && x264_param_apply_profile(&p, profile) < 0) return MF_E_INVALIDMEDIATYPE;

    StartOpening(&p, opened_, opener_);
    if (opener_.joinable()) return S_OK;
    return Opened();
  }

  // Whether a stream has started: the encoder is open or being opened.
  bool Streaming() const { return encoder_ != nullptr || opener_.joinable() || opened_ != nullptr; }

  // Waits for an opening in progress to end and takes the encoder it
  // opened, with its parameter sets; S_OK once the encoder is open.
  HRESULT Opened() {
    if (opener_.joinable()) opener_.join();
    if (encoder_ != nullptr) return S_OK;
    encoder_ = std::exchange(opened_, nullptr);
    if (encoder_ == nullptr) return E_FAIL;
    // The parameter sets, kept for the first picture (the encoder reuses
    // its output memory, so they are copied now).
    x264_nal_t* headers = nullptr;
    int headerCount = 0;
    if (x264_encoder_headers(encoder_, &headers, &headerCount) < 0) {
      Close();
      return E_FAIL;
    }
    parameterSets_.clear();
    for (int i = 0; i < headerCount; ++i) {
      if (headers[i].i_type != NAL_SPS && headers[i].i_type != NAL_PPS) continue;
      parameterSets_.insert(parameterSets_.end(), headers[i].p_payload, headers[i].p_payload + headers[i].i_payload);
    }
    headersSent_ = false;
    return S_OK;
  }

  void Close() {
    if (opener_.joinable()) opener_.join();
    if (opened_ != nullptr) x264_encoder_close(std::exchange(opened_, nullptr));
    if (encoder_ != nullptr) x264_encoder_close(encoder_);
    encoder_ = nullptr;
  }

  // libx264's word that the picture of the call this thread is in has
  // been copied.
  static void PictureCopied(void*) {
    if (t_copying != nullptr) t_copying->PictureTaken();
  }

  // Lets go of the picture of the call in progress and tells its sample.
  void PictureTaken() {
    takingBuffer_.reset();
    if (Sample* sample = std::exchange(taking_, nullptr)) sample->TellBuffersTaken();
  }

  // Runs the encoder on one picture (or none to take a delayed one) and
  // queues what it gives.
  HRESULT Encode(x264_picture_t* picture) {
    x264_nal_t* nals = nullptr;
    int count = 0;
    x264_picture_t out;
    x264_picture_init(&out);
    int size = x264_encoder_encode(encoder_, &nals, &count, picture, &out);
    if (size < 0) return E_FAIL;
    if (size == 0) return S_OK;
    Encoded encoded;
    try {
      if (!headersSent_) {
        encoded.bytes = parameterSets_;
        headersSent_ = true;
      }
      for (int i = 0; i < count; ++i) {
        encoded.bytes.insert(encoded.bytes.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
      }
      encoded.time = out.i_pts;
      switch (out.i_type) {
        case X264_TYPE_IDR: encoded.type = PictureType_IDR; break;
        case X264_TYPE_I: encoded.type = PictureType_I; break;
        case X264_TYPE_B:
        case X264_TYPE_BREF: encoded.type = PictureType_B; break;
        default: encoded.type = PictureType_P; break;
      }
      ready_.push_back(std::move(encoded));
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // The transform in a call to libx264 on this thread, for PictureCopied.
  static thread_local H264EncoderTransform* t_copying;

  x264_t* encoder_ = nullptr;
  // The sample of the picture in the encoder call, and its bytes, until
  // libx264 has copied them.
  Sample* taking_ = nullptr;
  std::shared_ptr<MediaBuffer> takingBuffer_;
  // An opening in progress: the thread, the encoder it opens and the
  // parameters it reads (they live until it ends).
  std::thread opener_;
  x264_t* opened_ = nullptr;
  x264_param_t params_{};
  std::deque<Encoded> ready_;
  std::vector<std::uint8_t> parameterSets_;  // SPS and PPS with their start codes
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::int64_t frameDuration_ = 0;
  bool headersSent_ = false;
  bool draining_ = false;

  bool cabac_ = true;
  std::uint32_t bFrames_ = 0;
  std::uint32_t gopSize_ = 0;
  std::uint32_t quality_ = 50;
  std::uint32_t sliceMode_ = 0;
  std::uint32_t sliceSize_ = 0;
  bool forceKey_ = false;
};

thread_local H264EncoderTransform* H264EncoderTransform::t_copying = nullptr;

}  // namespace

HRESULT CreateH264EncoderTransform(std::unique_ptr<Transform>& transform) {
  transform.reset(new (std::nothrow) H264EncoderTransform);
  return transform ? S_OK : E_OUTOFMEMORY;
}

}  // namespace hlx::mf
