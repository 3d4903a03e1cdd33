/*
 * Turns raw pictures into an HEVC stream with libx265, one object for each session. Open checks
 * the settings and builds the encoder, Encode repacks a picture into planes and submits it, and
 * Finish drains what the library still holds. Both pass finished pictures to Deliver, which calls
 * the callback on the calling thread. Because the library delays and reorders pictures, an Encode
 * call may deliver nothing, or a picture submitted earlier.
 */
#include "outside/gpuencbridge/SoftwareEncoder.h"

#include <x265.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace gpuenc {

namespace {

// B pictures used as references are reported as plain B, and a type not listed here counts as P.
std::int32_t PictureTypeOf(int sliceType) {
  switch (sliceType) {
    case X265_TYPE_IDR: return kPictureIDR;
    case X265_TYPE_I: return kPictureI;
    case X265_TYPE_P: return kPictureP;
    case X265_TYPE_B:
    case X265_TYPE_BREF: return kPictureB;
    default: return kPictureP;
  }
}

bool Is444(const SessionSettings& s) { return s.inputFormat == kFormatYUV444_10; }

// libx265 keeps process-wide tables (one set per bit depth, each behind its
// own api) that only its cleanup frees, and that must not run while an
// encoder of that api is open: the encoders open of each api are counted,
// and the last one closed cleans up after them.
std::mutex gOpenLock;
// An entry exists only while its count is above zero, and gOpenLock guards each access.
std::map<const x265_api*, int> gOpenEncoders;

x265_encoder* OpenEncoder(const x265_api* api, x265_param* param) {
  const std::lock_guard<std::mutex> guard(gOpenLock);
  x265_encoder* encoder = api->encoder_open(param);
  // A refused open is not counted. The destructor skips CloseEncoder for it, so the count stays
  // balanced.
  if (encoder != nullptr) ++gOpenEncoders[api];
  return encoder;
}

// With two 8-bit sessions, closing the first leaves a count of 1 and the tables in place; closing
// the second reaches 0 and cleans up. The lock is held throughout, so no session can open between
// the count and the cleanup.
void CloseEncoder(const x265_api* api, x265_encoder* encoder) {
  const std::lock_guard<std::mutex> guard(gOpenLock);
  api->encoder_close(encoder);
  if (--gOpenEncoders[api] == 0) {
    gOpenEncoders.erase(api);
    api->cleanup();
  }
}

}  // namespace

std::unique_ptr<SoftwareEncoder> SoftwareEncoder::Open(const SessionSettings& settings, OutputCallback callback,
                                                       void* context, std::string& error) {
  const bool is444 = Is444(settings);
  if (!is444 && settings.inputFormat != kFormatNV12) {
    error = "unknown input format";
    return nullptr;
  }
  // Each chroma plane has half the width and height, so an odd size would leave a column or row
  // without its chroma.
  if (!is444 && (settings.width % 2 != 0 || settings.height % 2 != 0)) {
    error = "4:2:0 pictures need an even width and height";
    return nullptr;
  }
  if (settings.frameRateNum == 0 || settings.frameRateDen == 0) {
    error = "no frame rate";
    return nullptr;
  }
  if (settings.quality > 51) {
    error = "quality out of range";
    return nullptr;
  }
  // The bit depth picks the build of the library, and the param, picture and encoder must all go
  // through this same api.
  const x265_api* api = x265_api_get(is444 ? 10 : 8);
  if (api == nullptr) {
    error = is444 ? "the HEVC encoder has no 10-bit build" : "no HEVC encoder";
    return nullptr;
  }
  std::unique_ptr<SoftwareEncoder> self(new (std::nothrow) SoftwareEncoder());
  if (!self) {
    error = "out of memory";
    return nullptr;
  }
  self->settings_ = settings;
  self->callback_ = callback;
  self->context_ = context;
  // Stored before anything is allocated: the destructor needs api_ to release whatever a later
  // early return leaves behind.
  self->api_ = api;
  x265_param* param = api->param_alloc();
  self->param_ = param;
  // The preset fills in the whole parameter set, so it has to come before the assignments below,
  // which would otherwise be overwritten.
  if (param == nullptr || api->param_default_preset(param, "ultrafast", nullptr) < 0) {
    error = "encoder parameters";
    return nullptr;
  }
  param->logLevel = X265_LOG_ERROR;
  param->bRepeatHeaders = 1;      // parameter sets in front of every key picture
  param->bAnnexB = 1;
  param->internalCsp = is444 ? X265_CSP_I444 : X265_CSP_I420;
  param->sourceWidth = static_cast<int>(settings.width);
  param->sourceHeight = static_cast<int>(settings.height);
  param->fpsNum = settings.frameRateNum;
  param->fpsDenom = settings.frameRateDen;
  param->frameNumThreads = 1;
  // An all-intra stream is asked for one IDR picture at a time: with a GOP
  // length of 1 the encoder would signal an intra-only profile instead of
  // Main or Main 4:4:4 10.
  const bool allIntra = settings.gopLength == 1;
  param->keyframeMax = allIntra ? 2 : static_cast<int>(settings.gopLength);
  // Equal minimum and maximum fix the key picture distance: a GOP length of 30 puts them at
  // pictures 0, 30, 60 and so on.
  param->keyframeMin = param->keyframeMax;
  param->bOpenGOP = 0;
  param->scenecutThreshold = 0;   // key pictures only where the GOP puts them
  param->bframes = settings.gopLength == 1 ? 0 : static_cast<int>(settings.bFrames);
  param->bFrameAdaptive = X265_B_ADAPT_NONE;
  param->bBPyramid = 0;
  param->rc.rateControlMode = X265_RC_CRF;
  param->rc.rfConstant = static_cast<double>(settings.quality);
  if (settings.maxBitRate != 0) {
    // The library counts in kbit/s, so 5500000 becomes 5500. A peak below 1000 bit/s is raised to
    // 1, because 0 would switch the limit off. Using the same number for the buffer allows one
    // second at the peak rate.
    const int kbits = static_cast<int>(settings.maxBitRate / 1000 > 0 ? settings.maxBitRate / 1000 : 1);
    param->rc.vbvMaxBitrate = kbits;
    param->rc.vbvBufferSize = kbits;
  }
  param->vui.bEnableVideoSignalTypePresentFlag = settings.colourSignalPresent ? 1 : 0;
  param->vui.videoFormat = static_cast<int>(settings.videoFormat);
  param->vui.bEnableVideoFullRangeFlag = settings.fullRange ? 1 : 0;
  param->vui.bEnableColorDescriptionPresentFlag = settings.colourDescriptionPresent ? 1 : 0;
  param->vui.colorPrimaries = static_cast<int>(settings.colourPrimaries);
  param->vui.transferCharacteristics = static_cast<int>(settings.transfer);
  param->vui.matrixCoeffs = static_cast<int>(settings.matrix);
  // Applied after all other settings, since it checks and adjusts them to fit the profile.
  if (api->param_apply_profile(param, is444 ? "main444-10" : "main") < 0) {
    error = "profile";
    return nullptr;
  }
  self->encoder_ = OpenEncoder(api, param);
  if (self->encoder_ == nullptr) {
    error = "the HEVC encoder refused the settings";
    return nullptr;
  }
  x265_picture* picture = api->picture_alloc();
  self->picture_ = picture;
  if (picture == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  // Takes bit depth and colour space from param, so it must follow the settings above.
  api->picture_init(param, picture);
  const std::size_t samples = static_cast<std::size_t>(settings.width) * settings.height;
  // For 1920 x 1080 this is 2073600 samples: 12441600 bytes as three 16-bit planes, or 3110400
  // bytes in 4:2:0. The buffer is reused for every picture.
  self->planes_.resize(is444 ? samples * 3 * 2 : samples * 3 / 2);
  return self;
}

SoftwareEncoder::~SoftwareEncoder() {
  const auto* api = static_cast<const x265_api*>(api_);
  if (api == nullptr) return;
  // The encoder is closed before its parameters are freed. Each pointer is tested because Open may
  // have stopped halfway.
  if (encoder_ != nullptr) CloseEncoder(api, static_cast<x265_encoder*>(encoder_));
  if (picture_ != nullptr) api->picture_free(static_cast<x265_picture*>(picture_));
  if (param_ != nullptr) api->param_free(static_cast<x265_param*>(param_));
}

// Reads the caller's pixels only during the call, as they are copied into planes_ first. A return
// of 0 means the picture was accepted, not that its output has been delivered.
int SoftwareEncoder::Encode(const std::uint8_t* pixels, std::uint64_t pitch) {
  if (finished_ || pixels == nullptr) return -1;
  const auto* api = static_cast<const x265_api*>(api_);
  auto* picture = static_cast<x265_picture*>(picture_);
  const std::size_t width = settings_.width;
  const std::size_t height = settings_.height;
  std::uint8_t* out = planes_.data();
  if (Is444(settings_)) {
    // Three planes of 16-bit words with the 10 bits in the upper bits; the
    // encoder takes them in the lower bits.
    auto* samples = reinterpret_cast<std::uint16_t*>(out);
    for (std::size_t plane = 0; plane < 3; ++plane) {
      for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + (plane * height + y) * pitch;
        std::uint16_t* dst = samples + (plane * height + y) * width;
        for (std::size_t x = 0; x < width; ++x) {
          // Joining two bytes works for any row alignment and byte order. The largest sample,
          // 1023, arrives as 0xFFC0 and the shift by 6 brings it back to 1023.
          const auto word = static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
          dst[x] = static_cast<std::uint16_t>(word >> 6);
        }
      }
      picture->planes[plane] = samples + plane * height * width;
      // Strides are in bytes, hence twice the width for 16-bit samples.
      picture->stride[plane] = static_cast<int>(width * 2);
    }
  } else {
    // NV12 to three planes.
    std::uint8_t* luma = out;
    std::uint8_t* cb = luma + width * height;
    std::uint8_t* cr = cb + (width / 2) * (height / 2);
    for (std::size_t y = 0; y < height; ++y) std::memcpy(luma + y * width, pixels + y * pitch, width);
    // The chroma rows start after height full rows of luma, padding included, and hold Cb and Cr
    // bytes in turn.
    const std::uint8_t* chroma = pixels + height * pitch;
    for (std::size_t y = 0; y < height / 2; ++y) {
      const std::uint8_t* row = chroma + y * pitch;
      for (std::size_t x = 0; x < width / 2; ++x) {
        cb[y * (width / 2) + x] = row[2 * x];
        cr[y * (width / 2) + x] = row[2 * x + 1];
      }
    }
    picture->planes[0] = luma;
    picture->planes[1] = cb;
    picture->planes[2] = cr;
    picture->stride[0] = static_cast<int>(width);
    picture->stride[1] = static_cast<int>(width / 2);
    picture->stride[2] = static_cast<int>(width / 2);
  }
  // The submission number comes back as frameValue, which lets the callback match output to input
  // even when B pictures change the order.
  picture->pts = submitted_;
  // Forcing IDR is what makes a GOP length of 1 all-intra, as Open gives the library a key
  // distance of 2 in that case.
  picture->sliceType = settings_.gopLength == 1 ? X265_TYPE_IDR : X265_TYPE_AUTO;
  x265_nal* nals = nullptr;
  std::uint32_t nalCount = 0;
  x265_picture pictureOut;
  api->picture_init(static_cast<x265_param*>(param_), &pictureOut);
  const int result =
      api->encoder_encode(static_cast<x265_encoder*>(encoder_), &nals, &nalCount, picture, &pictureOut);
  if (result < 0) return -1;
  // Counted only after acceptance, so a failed picture leaves no gap in the numbers.
  ++submitted_;
  if (result > 0) return Deliver(static_cast<int>(nalCount), nals, &pictureOut);
  return 0;
}

int SoftwareEncoder::Finish() {
  if (finished_) return 0;
  // Set before draining, so Encode refuses pictures from here on and a repeated Finish returns at
  // once.
  finished_ = true;
  const auto* api = static_cast<const x265_api*>(api_);
  for (;;) {
    x265_nal* nals = nullptr;
    std::uint32_t nalCount = 0;
    x265_picture pictureOut;
    api->picture_init(static_cast<x265_param*>(param_), &pictureOut);
    // A null picture asks for the delayed ones; the loop runs until the library returns 0, meaning
    // none are left.
    const int result =
        api->encoder_encode(static_cast<x265_encoder*>(encoder_), &nals, &nalCount, nullptr, &pictureOut);
    if (result < 0) return -1;
    if (result == 0) return 0;
    if (Deliver(static_cast<int>(nalCount), nals, &pictureOut) != 0) return -1;
  }
}

// Joins the NAL units of one picture into a single block. The record points into output_, which
// the next delivery overwrites, so the callback must copy what it wants to keep.
int SoftwareEncoder::Deliver(int nalCount, void* nalArray, void* pictureOut) {
  const auto* nals = static_cast<const x265_nal*>(nalArray);
  const auto* picture = static_cast<const x265_picture*>(pictureOut);
  output_.clear();
  for (int i = 0; i < nalCount; ++i) output_.insert(output_.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
  // The record's size is passed on as 32 bits, so a larger block is refused instead of being cut.
  if (output_.size() > UINT32_MAX) return -1;
  OutputRecord record{};
  record.frameValue = picture->pts;
  record.pictureType = PictureTypeOf(picture->sliceType);
  record.data = output_.data();
  record.size = static_cast<std::uint32_t>(output_.size());
  if (callback_ != nullptr) callback_(&record, context_);
  return 0;
}

}  // namespace gpuenc
