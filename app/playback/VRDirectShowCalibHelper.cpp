/*
 * Pulls single frames of a clip through the filters by direct calls, has each picture calibrated
 * and installs the best estimate. RunAttempts drives the MP4 and raw paths: it picks a frame, lets
 * GrabMp4 or GrabRaw fill m_picture, then judges the returned record. GetDecodeFrame serves the
 * MP4 path by feeding the decoder from a key frame and matching its pictures to frame numbers. The
 * steps share member buffers, so one helper runs one calibration at a time.
 */
#include "app/playback/VRDirectShowCalibHelper.h"

#include <deque>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/RawFramePayload.h"

namespace hlx::playback {
namespace {

// Samples of at most this size carry no picture data behind their 32-byte
// header: the decoder is drained instead.
constexpr std::int64_t kSmallestPictureSample = 33;
constexpr std::size_t kSampleHeaderBytes = 32;
constexpr int kAttempts = 3;

// A null flag stands for work that cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

// Success (0) and any code not listed here end the attempts.
bool IsRetryCalibrationCode(std::int32_t code) { return code == -1999 || code == -999 || code == -997; }

VRDirectShowCalibHelper::VRDirectShowCalibHelper(const Filters& filters) : m_filters(filters) {}

void VRDirectShowCalibHelper::CalibOPtra(const VRDSLoadRequest& request, const std::atomic<bool>* cancel) {
  RunAttempts(Path::Mp4, request, cancel);
}

void VRDirectShowCalibHelper::CalibOPtraRaw(const VRDSLoadRequest& request, const std::atomic<bool>* cancel) {
  RunAttempts(Path::Raw, request, cancel);
}

void VRDirectShowCalibHelper::RunAttempts(Path path, const VRDSLoadRequest& request,
                                          const std::atomic<bool>* cancel) {
  if (!m_filters.entry) return;
  const std::int64_t frameCount = request.clipRecord.frameCount;
  bool kept = false;
  for (int k = 0; k < kAttempts; ++k) {
    if (Cancelled(cancel)) return;  // nothing is installed
    // With 1200 frames the attempts take frames 600, 400 and 300; a clip of one frame gives frame
    // 0 each time.
    const std::int64_t frame = frameCount / (k + 2);
    m_attempted.push_back(frame);
    const bool grabbed = path == Path::Raw ? GrabRaw(frame) : GrabMp4(frame, frameCount, cancel);
    if (Cancelled(cancel)) {
      // A developed raw frame points at an SDK buffer that only the
      // calibration entry would have returned.
      if (path == Path::Raw && grabbed) ReleaseDevelopedBuffer(request.sdk);
      return;
    }

    std::array<double, 8> values{};
    HLXOptraCalibResult record;
    const bool answered =
        grabbed && m_filters.entry->Calibrate(path == Path::Raw, frame, k == kAttempts - 1, m_picture, values, record);
    if (answered && record.status == 0) {
      m_values = values;
      m_record = record;
      kept = true;
      break;
    }
    if (answered) {
      // The last value is the estimate's error measure: smaller is better.
      if (!kept || m_record.values[3] > record.values[3]) {
        // A first answer is kept whatever its error, a later one only when its error is strictly
        // smaller: retry answers with errors 0.8, 0.5 and 0.6 leave the second.
        m_values = values;
        m_record = record;
      }
      kept = true;
    } else {
      m_record = record;
    }
    // A grab that failed ends the attempts: its record holds no retry code.
    if (!IsRetryCalibrationCode(record.status)) break;
  }
  // With no answered attempt the filters stay untouched and Installed() remains false.
  if (!kept) return;
  m_filters.entry->Install(m_values, m_record);
  if (path == Path::Raw && m_filters.developer) m_filters.developer->SetLensMetadata(&m_values);
  m_installed = true;
}

// On the raw path m_picture holds a pointer to the pixels, not the pixels. Clearing it afterwards
// keeps the returned buffer from being used again.
void VRDirectShowCalibHelper::ReleaseDevelopedBuffer(const KrxSdkFunc& sdk) {
  void* pixels = nullptr;
  if (tvrflts::ReadReferencePointer(m_picture.data(), m_picture.size(), &pixels) && pixels && sdk.KrxDeallocate)
    sdk.KrxDeallocate(pixels, kKrxMemoryKindHost);
  m_picture.clear();
}

// Each stage must run before its output size is asked for, and its bytes then feed the next stage.
// A size of zero at any stage fails the grab.
bool VRDirectShowCalibHelper::GrabRaw(std::int64_t frame) {
  m_picture.clear();
  if (!m_filters.rawParser || !m_filters.decompress || !m_filters.developer) return false;
  const std::int64_t size = m_filters.rawParser->PrepareVideoBuffer(frame);
  if (size <= 0) return false;
  m_compressed.assign(static_cast<std::size_t>(size), 0);
  if (!m_filters.rawParser->getVideoBuffer(frame, &m_compressed)) return false;
  m_filters.decompress->DecompressFrame(m_compressed);
  m_decompressed.assign(static_cast<std::size_t>(m_filters.decompress->GetDecompressDataSize()), 0);
  if (m_decompressed.empty() || !m_filters.decompress->GetDecompressDataBuffer(&m_decompressed)) return false;
  if (!m_filters.developer->DevelopFrame(m_decompressed)) return false;
  m_picture.assign(static_cast<std::size_t>(m_filters.developer->GetVideoDevBufferSize()), 0);
  return !m_picture.empty() && m_filters.developer->getVideoDevBuffer(&m_picture);
}

bool VRDirectShowCalibHelper::GrabMp4(std::int64_t frame, std::int64_t frameCount, const std::atomic<bool>* cancel) {
  m_picture.clear();
  if (!m_filters.parser || !m_filters.decoder || !m_filters.lut) return false;
  // The decoder is open for this one frame only and is closed whether or not the frame came out.
  m_filters.decoder->OpenDecoder();
  const bool decoded = GetDecodeFrame(frame, m_decompressed, frameCount, cancel);
  m_filters.decoder->CloseDecoder();
  if (!decoded) return false;
  m_picture.assign(m_filters.lut->GetRGBBufferSize(), 0);
  if (m_picture.empty()) return false;
  // The conversion answers false in every case; the buffer is what counts.
  m_filters.lut->ConvertToRGBBufer(m_decompressed.data(), m_decompressed.size(), &m_picture);
  return true;
}

bool VRDirectShowCalibHelper::GetDecodeFrame(std::int64_t frame, std::vector<std::uint8_t>& out,
                                             std::int64_t frameCount, const std::atomic<bool>* cancel) {
  if (frame < 0 || frame >= frameCount) return false;
  tvrflts::ITVRParserFilter* parser = m_filters.parser;
  tvrflts::IMoveiDecodeFilter* decoder = m_filters.decoder;
  std::deque<std::int64_t> fed;  // frame numbers fed, oldest first
  bool found = false;
  // The decoder has a picture: it belongs to the oldest fed frame.
  const auto takePicture = [&](std::int64_t current) {
    // Pictures may lag behind the samples: if 10 and 11 gave nothing and feeding 12 yields a
    // picture, that picture is counted as frame 10. With nothing waiting, it belongs to the
    // current sample.
    std::int64_t number = current;
    if (!fed.empty()) {
      number = fed.front();
      fed.pop_front();
    }
    if (number != frame) return;
    out.assign(decoder->GetDecodeFrameSize(), 0);
    tvrflts::FrameDataHeader header;
    header.frame = 0xFFFFFFFFu;
    header.timescale = 0;
    header.decodeTime = ~std::uint64_t{0};
    header.presentTime = ~std::uint64_t{0};
    header.duration = 0;
    found = decoder->GetDecodeFrame(&header, &out);
  };
  // The limit is fixed before the first call: with three frames waiting, at most four calls are
  // made.
  const auto drain = [&](std::int64_t current) {
    // One drain: the pictures the decoder still holds, one per call.
    for (std::size_t held = fed.size() + 1; held > 0 && !found; --held) {
      bool produced = false;
      std::uint32_t consumed = 0;
      decoder->DecodeFrame(nullptr, 0, &produced, &consumed);
      if (!produced) break;
      takePicture(current);
    }
  };

  std::vector<std::uint8_t> sample;
  // Decoding starts at the key frame because later frames build on earlier ones, and runs past
  // `frame` because the decoder may hold pictures back. A negative index skips the loop.
  for (std::int64_t b = parser->GetKeyFrameIndex(frame); b >= 0 && b < frameCount && !found; ++b) {
    if (Cancelled(cancel)) return false;
    const std::int64_t size = parser->LoadVideoFrame(b);
    // A negative size takes this branch too.
    if (size < kSmallestPictureSample) {
      drain(b);
    } else {
      sample.assign(static_cast<std::size_t>(size), 0);
      if (parser->getVideoBuffer(b, &sample)) {
        // For a 1032-byte sample feeding starts at byte 32; if 400 bytes are consumed, the next
        // call starts at 432 with 600 left.
        std::size_t offset = kSampleHeaderBytes;
        while (offset < sample.size() && !found) {
          bool produced = false;
          std::uint32_t consumed = 0;
          decoder->DecodeFrame(sample.data() + offset, static_cast<std::uint32_t>(sample.size() - offset), &produced,
                               &consumed);
          if (produced) takePicture(b);
          // A decoder that takes nothing would be fed the same bytes forever.
          if (consumed == 0) break;
          offset += consumed;
        }
      }
    }
    // The number joins the queue after feeding, so a picture produced meanwhile is matched to
    // older frames first.
    fed.push_back(b);
  }
  // Frames near the clip's end may still be inside the decoder. frameCount can never equal
  // `frame`, so a picture without a waiting number is ignored here.
  if (!found && !Cancelled(cancel)) drain(frameCount);
  return found;
}

}  // namespace hlx::playback
