#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

#include <new>
#include <system_error>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLXH264VideoEncoder.h"
#include "libs/codec/HLX_H264Stuffs.h"
#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"
#include "libs/mp4mux/tracks/H264SPSUpdater.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/text/Text.h"

using hlx::mf::MediaBuffer;
using hlx::mf::Sample;

namespace {

struct GOPRow {
  uint32_t numerator;
  uint32_t denominator;
  uint32_t frames;
};

// Half a second of frames (a little less at 24 and 25 fps).
constexpr GOPRow kGOPLengths[] = {
    {24000, 1000, 12}, {24000, 1001, 12}, {25000, 1000, 12},  {30000, 1001, 15},
    {50000, 1000, 24}, {60000, 1001, 30}, {100000, 1000, 48}, {120000, 1001, 60},
};

constexpr uint32_t kAVCNalSPS = 7;
constexpr uint32_t kAVCNalPPS = 8;

void AppendLengthPrefixed(const uint8_t* unit, uint64_t size, std::vector<uint8_t>& out, uint64_t& used) {
  out[used++] = static_cast<uint8_t>(size >> 24);
  out[used++] = static_cast<uint8_t>(size >> 16);
  out[used++] = static_cast<uint8_t>(size >> 8);
  out[used++] = static_cast<uint8_t>(size);
  std::copy(unit, unit + size, out.begin() + static_cast<std::ptrdiff_t>(used));
  used += size;
}

const char* RangeName(uint8_t full) { return full != 0 ? "FullRange" : "VideoRange"; }

}  // namespace

std::vector<NalUnitSpan> SplitNalUnits(const uint8_t* data, uint64_t size, bool hevc) {
  std::vector<NalUnitSpan> units;
  if (data == nullptr) return units;
  uint64_t i = 0;
  while (size >= 4 && i <= size - 4) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
      ++i;
      continue;
    }
    uint64_t start = i + 3;
    // The previous unit ends four bytes before this one's first byte.
    if (!units.empty()) units.back().size = start - 3 - units.back().offset;
    uint32_t type = hevc ? (data[start] >> 1) & 0x3Fu : data[start] & 0x1Fu;
    units.push_back(NalUnitSpan{start, 0, type});
    i += 4;
  }
  if (!units.empty()) units.back().size = size - units.back().offset;
  for (NalUnitSpan& unit : units) {
    while (unit.size > 0 && data[unit.offset + unit.size - 1] == 0) --unit.size;
  }
  return units;
}

HLXVideoTrackWriter::~HLXVideoTrackWriter() = default;

HLXVideoTrackWriter* HLXVideoTrackWriter::CreateWriter() { return new (std::nothrow) HLXVideoTrackReaderWriter(); }

bool HLXVideoTrackWriter::GetGOPLength(uint32_t rateNumerator, uint32_t rateDenominator, uint32_t* frames) {
  *frames = 0;
  for (const GOPRow& row : kGOPLengths) {
    if (row.numerator == rateNumerator && row.denominator == rateDenominator) {
      *frames = row.frames;
      return true;
    }
  }
  return false;
}

HLXVideoTrackReaderWriter::HLXVideoTrackReaderWriter() = default;

HLXVideoTrackReaderWriter::HLXVideoTrackReaderWriter(const HLXVideoTrackReaderWriter& other)
    : HLXVideoTrackWriter(other),
      param_(other.param_),
      sampleFormat_(other.sampleFormat_),
      submitted_(other.submitted_),
      track_(other.track_),
      vps_(other.vps_),
      sps_(other.sps_),
      pps_(other.pps_),
      records_(other.records_),
      readCursor_(other.readCursor_) {}

HLXVideoTrackReaderWriter::~HLXVideoTrackReaderWriter() {
  StopEncoderThread();
  ReleaseConverter();
  ReleaseEncoder();
}

void HLXVideoTrackReaderWriter::ReleaseConverter() {
  delete converter_;
  converter_ = nullptr;
}

void HLXVideoTrackReaderWriter::ReleaseEncoder() {
  std::lock_guard<std::mutex> hold(lendLock_);
  delete encoder_;
  encoder_ = nullptr;
}

// A host NV12 image over one of the writer's pictures. It needs neither the
// writer nor its allocator to end: its picture goes back to the shelf, which
// it shares.
class HLXVideoTrackReaderWriter::LentPicture final : public HLXImageObject_NVENC_NV12 {
 public:
  LentPicture(std::shared_ptr<PictureShelf> shelf, std::shared_ptr<MediaBuffer> picture, uint32_t width,
              uint32_t height, EStereoscopicImageType layout)
      : HLXImageObject_NVENC_NV12(nullptr, eMemoryType_Host, eImagePixelFormat_NV12, width, height, width,
                                  uint64_t{width} * height * 3 / 2, layout, picture->Data()),
        shelf_(std::move(shelf)),
        picture_(std::move(picture)) {}
  ~LentPicture() override {
    std::lock_guard<std::mutex> hold(shelf_->lock);
    try {
      shelf_->pictures.push_back(std::move(picture_));
    } catch (const std::bad_alloc&) {
      // The picture is then freed instead of kept.
    }
  }
  const std::shared_ptr<PictureShelf>& Shelf() const { return shelf_; }
  const std::shared_ptr<MediaBuffer>& Picture() const { return picture_; }

 private:
  std::shared_ptr<PictureShelf> shelf_;
  std::shared_ptr<MediaBuffer> picture_;
};

void HLXVideoTrackReaderWriter::ClearShelf() {
  std::lock_guard<std::mutex> hold(shelf_->lock);
  shelf_->pictures.clear();
}

std::shared_ptr<MediaBuffer> HLXVideoTrackReaderWriter::TakeShelvedPicture() {
  {
    // The encoder thread lets go of a picture before it drops the picture's
    // job under its lock: taken here too, the lock orders the encoder's last
    // read of a picture before the next frame's writes into it.
    std::lock_guard<std::mutex> encoder(encoderLock_);
    std::lock_guard<std::mutex> hold(shelf_->lock);
    // Only the shelf holds a picture the encoder is done with; nothing can
    // take a new hold on it but through the shelf.
    for (std::shared_ptr<MediaBuffer>& picture : shelf_->pictures) {
      if (picture.use_count() != 1) continue;
      std::shared_ptr<MediaBuffer> taken = std::move(picture);
      picture = std::move(shelf_->pictures.back());
      shelf_->pictures.pop_back();
      return taken;
    }
  }
  std::shared_ptr<MediaBuffer> made;
  if (encoder_ == nullptr || hlx::mf::Failed(encoder_->CreateInputBuffer(made))) return nullptr;
  return made;
}

HLXImageObject_NVENC_NV12* HLXVideoTrackReaderWriter::PictureLender::CreateImageObject_NV12(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride, EStereoscopicImageType layout,
    uint32_t colorMatrix, uint8_t fullRange) {
  HLXVideoTrackReaderWriter& w = writer_;
  std::lock_guard<std::mutex> hold(w.lendLock_);
  const HLXVideoTrackWriterParam& p = w.param_;
  const uint32_t matrix = p.matrixCoefficients == 9 ? eColorMatrix_BT2020 : eColorMatrix_BT709;
  // The frame the converter would make, and nothing else: full-range RGB
  // in (what the renderer writes), the writer's matrix and YCbCr range out.
  if (memoryType != eMemoryType_Host || w.encoder_ == nullptr || w.converter_ == nullptr || p.bitDepth != 8 ||
      p.rgbFullRange == 0 || width != p.width || height != p.height || static_cast<uint32_t>(layout) != p.layout ||
      colorMatrix != matrix || (fullRange != 0) != (p.ycbcrFullRange != 0))
    return nullptr;
  const uint32_t frameWidth = w.GetEncodedWidth(), frameHeight = w.GetEncodedHeight();
  if (stride != 0 && stride != frameWidth) return nullptr;
  try {
    std::shared_ptr<MediaBuffer> picture = w.TakeShelvedPicture();
    if (!picture || picture->MaxLength() < uint64_t{frameWidth} * frameHeight * 3 / 2) return nullptr;
    auto* image = new LentPicture(w.shelf_, std::move(picture), frameWidth, frameHeight, layout);
    image->colorMatrix = matrix;
    image->fullRange = fullRange != 0 ? 1 : 0;
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint32_t HLXVideoTrackReaderWriter::GetEncodedWidth() const {
  return param_.layout == 101 ? param_.width * 2 : param_.width;
}

uint32_t HLXVideoTrackReaderWriter::GetEncodedHeight() const {
  return param_.layout == 2 ? param_.height * 2 : param_.height;
}

void HLXVideoTrackReaderWriter::AppendRecord(uint64_t presentationTime, uint32_t size, bool sync) {
  int64_t offset = 0;
  if (param_.gopMode == 3) {
    offset = static_cast<int64_t>(presentationTime) -
             static_cast<int64_t>(uint64_t{param_.rateDenominator} * records_.size());
  }
  records_.push_back(VideoSampleRecord{presentationTime, static_cast<int32_t>(offset), size, sync ? uint8_t{1} : uint8_t{0}});
}

bool HLXVideoTrackReaderWriter::HoldsFrame(const void* data, uint64_t stride, uint64_t size,
                                           uint32_t bytesPerPixel) const {
  uint64_t row = uint64_t{GetEncodedWidth()} * bytesPerPixel;
  uint64_t rows = GetEncodedHeight();
  if (data == nullptr || rows == 0 || row == 0 || stride < row) return false;
  // The last row needs only its pixels, not a whole stride.
  if (rows - 1 > (UINT64_MAX - row) / stride) return false;
  return size >= (rows - 1) * stride + row;
}

bool HLXVideoTrackReaderWriter::Open(const HLXVideoTrackWriterParam& param) {
  StopEncoderThread();
  encodeFailed_ = false;
  for (std::shared_ptr<MediaBuffer>& picture : pictures_) picture.reset();
  nextPicture_ = 0;
  ClearShelf();
  param_ = param;
  const uint32_t width = GetEncodedWidth();
  const uint32_t height = GetEncodedHeight();
  const uint32_t matrix = param_.matrixCoefficients == 9 ? 2 : 1;
  ReleaseConverter();
  converter_ = param_.converterThreads != 0
                   ? CreateRGBtoYCbCrThreadConverter(param_.converterThreads, width, height, matrix,
                                                     param_.rgbFullRange != 0, param_.ycbcrFullRange != 0)
                   : CreateRGBtoYCbCrConverter(width, height, matrix, param_.rgbFullRange != 0,
                                               param_.ycbcrFullRange != 0);
  DebugPrint("RGBtoYCbCrConverter RGBRange=%s YCbCrRange=%s \n", RangeName(param_.rgbFullRange),
             RangeName(param_.ycbcrFullRange));
  if (converter_ == nullptr) return false;

  ReleaseEncoder();
  encoder_ = HLXH264VideoEncoder::CreateEncoder();
  if (encoder_ == nullptr) return false;

  uint32_t gopLength = 0;
  if (!GetGOPLength(param_.rateNumerator, param_.rateDenominator, &gopLength)) return false;
  HLXH264EncodeParam encode;
  encode.width = width;
  encode.height = height;
  encode.layout = param_.layout;
  encode.frameRateNum = param_.rateNumerator;
  encode.frameRateDen = param_.rateDenominator;
  encode.codec = 1;
  encode.reserved1 = 0;
  encode.reserved2 = 0;
  encode.profile = 2;  // High
  switch (param_.gopMode) {
    case 1:
      encode.gopSize = 1;
      encode.bFrames = 0;
      break;
    case 2:
      encode.gopSize = gopLength;
      encode.bFrames = 0;
      break;
    case 3:
      encode.gopSize = gopLength;
      encode.bFrames = 2;
      break;
    default:
      return false;
  }
  encode.cabac = param_.cabac;
  encode.colorPrimaries = param_.colourPrimaries;
  encode.transferCharacteristics = param_.transferCharacteristics;
  encode.matrixCoefficients = param_.matrixCoefficients;
  encode.fullRange = param_.ycbcrFullRange;
  encode.averageRatio = param_.bitRateRatio;
  encode.bitDepth = 8;
  encode.nvencMode = 0;
  encode.nvencModeValue = 0;
  if (!encoder_->Initialize(encode, &HLXVideoTrackReaderWriter::OnEncodedVideo, this)) return false;

  submitted_ = 0;
  records_.clear();
  vps_.clear();
  sps_.clear();
  pps_.clear();
  fileLength_ = 0;
  submitTimes_.clear();
  latencies_.clear();
  // The pictures are the encoder's input buffers, kept for every frame: the
  // encoder copies a picture before its call returns.
  for (std::shared_ptr<MediaBuffer>& picture : pictures_) {
    if (hlx::mf::Failed(encoder_->CreateInputBuffer(picture)) || !picture) return false;
  }
  if (!track_.Create()) return false;
  StartEncoderThread();
  return true;
}

void HLXVideoTrackReaderWriter::StartEncoderThread() {
  stopEncoder_ = false;
  try {
    encoderThread_ = std::thread(&HLXVideoTrackReaderWriter::EncoderLoop, this);
  } catch (const std::system_error&) {
    // The frames are then encoded where they are converted.
  }
}

void HLXVideoTrackReaderWriter::StopEncoderThread() {
  if (!encoderThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(encoderLock_);
    stopEncoder_ = true;
  }
  encoderChanged_.notify_all();
  encoderThread_.join();
}

void HLXVideoTrackReaderWriter::EncoderLoop() {
  std::unique_lock<std::mutex> hold(encoderLock_);
  for (;;) {
    encoderChanged_.wait(hold, [this] { return !jobs_.empty() || stopEncoder_; });
    if (jobs_.empty()) return;
    // The front job keeps its place, without its picture: only the encoder
    // call holds that, until it is copied.
    EncodeJob job = std::move(jobs_.front());
    // After a failed picture the ones queued behind it are not encoded: a
    // frame lost would shift every later one.
    const bool skip = encodeFailed_;
    hold.unlock();
    const bool encoded = skip || EncodePicture(std::move(job));
    // A track file lost to a write error (a full disk, the file-size limit)
    // ends the encoding too: nothing later could be stored. The track is
    // written on this thread only, so it is looked at here.
    const bool stored = track_.IsOpen();
    hold.lock();
    if (!encoded || !stored) encodeFailed_ = true;
    jobs_.pop_front();
    frontTaken_ = false;
    encoderChanged_.notify_all();
  }
}

bool HLXVideoTrackReaderWriter::WaitForEncoder(size_t pictures) {
  std::unique_lock<std::mutex> hold(encoderLock_);
  encoderChanged_.wait(hold, [this, pictures] { return jobs_.size() <= pictures; });
  return !encodeFailed_;
}

bool HLXVideoTrackReaderWriter::WaitForRoom() {
  std::unique_lock<std::mutex> hold(encoderLock_);
  encoderChanged_.wait(hold, [this] { return jobs_.size() <= (frontTaken_ ? 1u : 0u); });
  return !encodeFailed_;
}

bool HLXVideoTrackReaderWriter::EncodePicture(EncodeJob job) {
  try {
    std::shared_ptr<Sample> sample;
    if (hlx::mf::Failed(encoder_->CreateInputSample(job.picture, job.frame, sample)) || !sample) return false;
    job.picture.reset();
    // The encoder copies the picture and then encodes for about a frame's
    // time (it waits for the oldest of its frame threads): the picture goes
    // back to the shelf once copied, and the caller may give the next one.
    // Dropped under the lock, which TakeShelvedPicture takes too.
    Sample* taken = sample.get();
    sample->SetBuffersTaken([this, taken] {
      std::lock_guard<std::mutex> hold(encoderLock_);
      taken->RemoveAllBuffers();
      if (!jobs_.empty()) frontTaken_ = true;
      encoderChanged_.notify_all();
    });
    submitTimes_.push_back(Clock::now());
    if (!encoder_->Encode(job.frame, sample.get())) {
      submitTimes_.pop_back();
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool HLXVideoTrackReaderWriter::EncodeFrame(const void* data, uint64_t stride, uint64_t size) {
  if (encoder_ == nullptr || converter_ == nullptr || !HoldsFrame(data, stride, size, 3)) return false;
  // The picture given kPictures frames ago: the encoder is done with it, as
  // it holds at most kPictures - 1 once a frame is given.
  const std::shared_ptr<MediaBuffer> buffer = pictures_[nextPicture_];
  if (!buffer) return false;
  const uint64_t lumaSize = uint64_t{GetEncodedWidth()} * GetEncodedHeight();
  const uint64_t pictureSize = lumaSize + lumaSize / 2;
  uint8_t* picture = nullptr;
  uint32_t maxLength = 0;
  if (hlx::mf::Failed(buffer->Lock(&picture, &maxLength, nullptr))) return false;
  bool converted = maxLength >= pictureSize &&
                   converter_->ConvertRGBtoNV12Buffer(static_cast<const uint8_t*>(data), stride, picture);
  buffer->Unlock();
  if (!converted || !SubmitPicture(buffer)) return false;
  nextPicture_ = (nextPicture_ + 1) % kPictures;
  return true;
}

bool HLXVideoTrackReaderWriter::SubmitPicture(const std::shared_ptr<MediaBuffer>& buffer) {
  const uint64_t lumaSize = uint64_t{GetEncodedWidth()} * GetEncodedHeight();
  if (hlx::mf::Failed(buffer->SetCurrentLength(static_cast<uint32_t>(lumaSize + lumaSize / 2)))) return false;
  // Room for this picture: the encoder has copied every picture given (it
  // encodes its own copy of the last one), and every earlier one was
  // encoded and stored well: a frame lost would shift every later one. The
  // encoder then finds this picture waiting when it is done, while the
  // pictures it no longer needs serve the caller's next frames.
  if (!WaitForRoom()) return false;
  EncodeJob job{buffer, submitted_};
  if (encoderThread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(encoderLock_);
      jobs_.push_back(std::move(job));
    }
    encoderChanged_.notify_all();
  } else if (!track_.IsOpen() || !EncodePicture(job)) {
    // Without the thread the track is looked at here, between encodings.
    return false;
  }
  ++submitted_;
  return true;
}

bool HLXVideoTrackReaderWriter::EncodeFrame48(const void*, uint64_t, uint64_t) { return false; }

bool HLXVideoTrackReaderWriter::EncodePackedFrame(const void* data, uint64_t size) {
  if (param_.bitDepth == 8) return EncodeFrame(data, uint64_t{GetEncodedWidth()} * 3, size);
  return EncodeFrame48(data, uint64_t{GetEncodedWidth()} * 6, size);
}

bool HLXVideoTrackReaderWriter::EncodeImage(HLXImageObject* image) {
  if (image == nullptr || image->layout != param_.layout) return false;
  if (image->pixelFormat == eImagePixelFormat_NV12) {
    // Only a picture of this writer's, already holding the converted frame.
    const auto* lent = dynamic_cast<const LentPicture*>(image);
    if (lent == nullptr || lent->Shelf() != shelf_ || encoder_ == nullptr) return false;
    return SubmitPicture(lent->Picture());
  }
  if (image->pixelFormat != eImagePixelFormat_RGB24) return false;
  // The converter reads the pixels on the CPU.
  if (image->GetMemoryType() == eMemoryType_GPU) return false;
  return EncodeFrame(image->GetBuffer(), image->stride, image->GetSize());
}

HLXMemoryAllocator* HLXVideoTrackReaderWriter::GetAllocator() { return &allocator_; }

void HLXVideoTrackReaderWriter::OnEncodedVideo(Sample* sample, const HLXEncodedFrameInfo* info, void* user) {
  static_cast<HLXVideoTrackReaderWriter*>(user)->StoreEncodedSample(sample, info);
}

bool HLXVideoTrackReaderWriter::TakeParameterSets(const uint8_t* data, uint64_t size) {
  const NalUnitSpan* spsUnit = nullptr;
  const NalUnitSpan* ppsUnit = nullptr;
  std::vector<NalUnitSpan> units = SplitNalUnits(data, size, false);
  for (const NalUnitSpan& unit : units) {
    if (unit.type == kAVCNalSPS && spsUnit == nullptr) spsUnit = &unit;
    if (unit.type == kAVCNalPPS && ppsUnit == nullptr) ppsUnit = &unit;
  }
  if (spsUnit == nullptr || ppsUnit == nullptr) return false;
  std::vector<uint8_t> sps;
  if (!UpdateSPS(data + spsUnit->offset, spsUnit->size, param_.colourPrimaries, param_.transferCharacteristics,
                 param_.matrixCoefficients, param_.ycbcrFullRange, sps)) {
    return false;
  }
  pps_.assign(data + ppsUnit->offset, data + ppsUnit->offset + ppsUnit->size);
  sps_ = std::move(sps);
  return true;
}

void HLXVideoTrackReaderWriter::StoreEncodedSample(Sample* sample, const HLXEncodedFrameInfo* info) {
  if (!submitTimes_.empty()) {
    try {
      latencies_.push_back(Clock::now() - submitTimes_.front());
    } catch (const std::bad_alloc&) {
      // Only a diagnostic is lost.
    }
    submitTimes_.pop_front();
  }
  if (sample == nullptr || info == nullptr) return;
  uint32_t pictureType = UINT32_MAX;
  bool sync = hlx::mf::Succeeded(sample->GetUInt32(hlx::mf::MFSampleExtension_VideoEncodePictureType, &pictureType)) &&
              pictureType == hlx::mf::PictureType_IDR;
  std::shared_ptr<MediaBuffer> buffer;
  if (hlx::mf::Failed(sample->ConvertToContiguousBuffer(buffer)) || !buffer) return;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  if (hlx::mf::Failed(buffer->Lock(&data, nullptr, &length))) return;
  try {
    if ((!records_.empty() || TakeParameterSets(data, length)) && track_.Write(data, length))
      AppendRecord(static_cast<uint64_t>(info->time), length, sync);
  } catch (const std::bad_alloc&) {
    // A sample in the file without a record would shift every later one.
    track_.Close();
  }
  buffer->Unlock();
}

bool HLXVideoTrackReaderWriter::Finish() {
  // Every frame given must have been encoded for the track to be whole.
  const bool encoded = WaitForEncoder(0);
  StopEncoderThread();
  bool drained = encoder_ != nullptr && encoder_->Encode(-1, nullptr);
  uint64_t length = 0;
  if (drained && track_.IsOpen() && track_.Stream()->GetLength(&length)) fileLength_ = length;
  double seconds = 0.0;
  for (const Clock::duration& latency : latencies_) seconds += std::chrono::duration<double>(latency).count();
  char text[256];
  hlx::text::FormatBounded(text, sizeof text, "Encode Total tSec = %f\n", seconds);
  DebugPrint("%s", text);
  // A file lost to a write error leaves the track short.
  bool complete = encoded && drained && track_.IsOpen();
  ReleaseConverter();
  ReleaseEncoder();
  for (std::shared_ptr<MediaBuffer>& picture : pictures_) picture.reset();
  ClearShelf();
  track_.Close();
  return complete;
}

bool HLXVideoTrackReaderWriter::GetBitRateEstimate(uint64_t* maxBytes, uint32_t* ratio, uint64_t* averageBytes,
                                                   uint64_t* fileSize) {
  if (param_.rateNumerator == 0 || param_.rateDenominator == 0) return false;
  const double seconds = static_cast<double>(records_.size()) * param_.rateDenominator / param_.rateNumerator;
  uint64_t maxBitRate = 0;
  if (param_.codec == 1) {
    if (!HLX_H264Stuffs::GetMaxBitRate(GetEncodedWidth(), GetEncodedHeight(), param_.rateNumerator,
                                       param_.rateDenominator, &maxBitRate)) {
      return false;
    }
  } else if (param_.codec == 2) {
    if (!EstimateHEVCBitRate(GetEncodedWidth(), GetEncodedHeight(), param_.rateNumerator, param_.rateDenominator,
                             param_.bitDepth, &maxBitRate)) {
      return false;
    }
  } else {
    return false;
  }
  if (maxBytes != nullptr) *maxBytes = static_cast<uint64_t>(static_cast<double>(maxBitRate) * seconds * 0.125);
  if (ratio != nullptr) *ratio = param_.bitRateRatio;
  if (averageBytes != nullptr) {
    uint64_t average = param_.bitRateRatio * maxBitRate / 100;
    *averageBytes = static_cast<uint64_t>(static_cast<double>(average) * seconds * 0.125);
  }
  if (fileSize != nullptr) *fileSize = fileLength_;
  return true;
}

bool HLXVideoTrackReaderWriter::ToLengthPrefixedAVC(const uint8_t* sample, uint64_t size, std::vector<uint8_t>& out) {
  std::vector<NalUnitSpan> units = SplitNalUnits(sample, size, false);
  // A unit behind a 3-byte start code grows by one byte: the output is sized
  // by the units kept, not by the input.
  uint64_t needed = 0;
  for (const NalUnitSpan& unit : units) {
    if (unit.type == 1 || unit.type == 5) needed += 4 + unit.size;
  }
  out.assign(needed, 0);
  uint64_t used = 0;
  for (const NalUnitSpan& unit : units) {
    if (unit.type == 1 || unit.type == 5) {
      AppendLengthPrefixed(sample + unit.offset, unit.size, out, used);
    } else if (unit.type < 6 || unit.type > 9) {
      DebugPrint("unexpected nal_unit_type = %u \n", unit.type);
    }
  }
  return true;
}

bool HLXVideoTrackReaderWriter::ToLengthPrefixedHEVC(const uint8_t* sample, uint64_t size,
                                                     std::vector<uint8_t>& out) {
  std::vector<NalUnitSpan> units = SplitNalUnits(sample, size, true);
  uint64_t needed = 0;
  for (const NalUnitSpan& unit : units) {
    if (unit.type < 32) needed += 4 + unit.size;
  }
  out.assign(needed, 0);
  uint64_t used = 0;
  for (const NalUnitSpan& unit : units) {
    if (unit.type < 32) AppendLengthPrefixed(sample + unit.offset, unit.size, out, used);
  }
  return true;
}

bool HLXVideoTrackReaderWriter::OpenForReading() {
  if (!track_.OpenForReading()) return false;
  readCursor_ = 0;
  return true;
}

bool HLXVideoTrackReaderWriter::ReadSample(uint32_t index, std::vector<uint8_t>& out) {
  if (!track_.IsOpen() || index >= records_.size()) return false;
  if (index != readCursor_) {
    uint64_t offset = 0;
    for (uint32_t i = 0; i < index; ++i) offset += records_[i].size;
    if (!track_.Stream()->Seek(offset)) return false;
    readCursor_ = index;
  }
  std::vector<uint8_t> sample(records_[index].size, 0);
  uint64_t got = 0;
  // After a failed read the file position is unknown: the next read seeks.
  readCursor_ = UINT32_MAX;
  if (!track_.Stream()->Read(sample.data(), sample.size(), &got) || got != sample.size()) return false;
  if (param_.codec == 2) {
    ToLengthPrefixedHEVC(sample.data(), sample.size(), out);
  } else {
    ToLengthPrefixedAVC(sample.data(), sample.size(), out);
  }
  readCursor_ = index + 1;
  return true;
}

bool HLXVideoTrackReaderWriter::CloseAndDelete() {
  track_.CloseAndDelete();
  return true;
}
