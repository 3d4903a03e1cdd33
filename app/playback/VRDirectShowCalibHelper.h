#pragma once
// The lens calibration of a freshly built, not yet running playback graph:
// one real frame is pulled through the filters' own interfaces by hand
// (without streaming), given to the optical transform's calibration entry,
// retried on other frames when the estimate fails in certain ways, and the
// best result is installed in the filters.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "app/playback/VRDSLoadRequest.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/optra/dll/HLXOptraIF.h"

namespace hlx::playback {

// The optical-transform filter's calibration entry and the installation of
// its result.
class VRDirectShowCalibEntry {
 public:
  virtual ~VRDirectShowCalibEntry() = default;
  // The raw or the MP4 entry with (frame index, last attempt, picture,
  // values out, record out).
  virtual bool Calibrate(bool raw, std::int64_t frame, bool lastAttempt, const std::vector<std::uint8_t>& picture,
                         std::array<double, 8>& values, HLXOptraCalibResult& record) = 0;
  virtual void Install(const std::array<double, 8>& values, const HLXOptraCalibResult& record) = 0;
};

// Result codes of the calibration entry after which another frame is tried.
bool IsRetryCalibrationCode(std::int32_t code);

class VRDirectShowCalibHelper {
 public:
  struct Filters {
    VRDirectShowCalibEntry* entry = nullptr;
    tvrflts::ITVRParserFilter* parser = nullptr;
    tvrflts::IMoveiDecodeFilter* decoder = nullptr;
    tvrflts::ITVRLUTFilter* lut = nullptr;
    tvrflts::ICRawParserFilter* rawParser = nullptr;
    tvrflts::IRawDecompressFilter* decompress = nullptr;
    tvrflts::ICRawDevFilter* developer = nullptr;
  };

  explicit VRDirectShowCalibHelper(const Filters& filters);

  // MP4 and raw paths: up to three attempts on frames N/2, N/3 and N/4 of
  // the clip record's N frames.
  void CalibOPtra(const VRDSLoadRequest& request, const std::atomic<bool>* cancel);
  void CalibOPtraRaw(const VRDSLoadRequest& request, const std::atomic<bool>* cancel);
  // Decodes MP4 frame `frame` by hand into `out` (the decoder's frame
  // layout). False when the frame does not come out before the clip's last
  // frame and one drain, or the cancel flag is set.
  bool GetDecodeFrame(std::int64_t frame, std::vector<std::uint8_t>& out, std::int64_t frameCount,
                      const std::atomic<bool>* cancel);

  const std::array<double, 8>& BestValues() const { return m_values; }
  const HLXOptraCalibResult& BestRecord() const { return m_record; }
  bool Installed() const { return m_installed; }
  // The frames the attempts grabbed, in order (for the tests).
  const std::vector<std::int64_t>& AttemptedFrames() const { return m_attempted; }

 private:
  enum class Path { Mp4, Raw };
  void RunAttempts(Path path, const VRDSLoadRequest& request, const std::atomic<bool>* cancel);
  bool GrabMp4(std::int64_t frame, std::int64_t frameCount, const std::atomic<bool>* cancel);
  bool GrabRaw(std::int64_t frame);
  void ReleaseDevelopedBuffer(const KrxSdkFunc& sdk);

  Filters m_filters;
  std::array<double, 8> m_values{};
  HLXOptraCalibResult m_record;
  bool m_installed = false;
  std::vector<std::uint8_t> m_compressed, m_decompressed, m_picture;
  std::vector<std::int64_t> m_attempted;
};

}  // namespace hlx::playback
