#pragma once
// The manager of MP4 and KRX movies. Analyze opens the movie with the
// container parser, reads the maker's metadata boxes, the camera metadata of
// the thumbnail (MP4) or of the QMT boxes (KRX) and every track into the
// records; the support checks, the property and display lists and the
// stabilisation answers work from those records afterwards.
#include <cstdint>
#include <vector>

#include "libs/mediainfo/manager/BaseInformationManager.h"
#include "libs/mediainfo/tables/CameraLensTables.h"

class VppStreamInfo;
class YbxMetadata;

namespace hlx::mediainfo {

class ExifTagQuery;

class MovieInformationManager : public BaseInformationManager {
 public:
  MovieInformationManager(const char16_t* path, const char16_t* lensParameterPath, std::uint32_t fileKind);
  ~MovieInformationManager() override;

  bool Analyze() override;
  bool IsSupportedFile() override;
  bool IsLongerThanTenSeconds() override;
  std::uint32_t HasStabilizationDataForMode1() override;
  bool CanStabilize(std::int32_t mode) override;
  std::uint32_t HasStabilizationData(std::int32_t mode) override;
  bool BuildPropertyList() override;
  bool BuildDisplayInformation() override;
  bool CollectUnsupportReasons() override;

 protected:
  bool IsRawMovie() const;
  bool RunStreamPass(VppStreamInfo& streams);
  bool ReadFileMetadata(YbxMetadata& metadata);
  void ReadMakerNotes(ExifTagQuery& tags);
  void ResolvePreset(ExifTagQuery& tags);
  bool ReadVideoTrack(VppStreamInfo& streams, std::uint32_t track);
  bool ReadAudioTrack(VppStreamInfo& streams, std::uint32_t track);
  bool ReadTimecodeTrack(VppStreamInfo& streams, std::uint32_t track);
  bool ReadTimedMetadataTrack(VppStreamInfo& streams, std::uint32_t track);
  void AddBrandAdditions();

  // The support checks.
  EModelID EffectiveModel() const;
  std::uint32_t MovieImageType() const;
  FrameRatePair FrameRateOfImageCheck() const;
  bool RecordedSizeMatches() const;
  bool BrandTextMatches() const;
  bool ImageCheck() const;
  bool AudioCheck() const;
  std::uint32_t FrameRate() const;

  // Set when the analysis failed after the common read: the records are
  // then incomplete, and the file is not reported as supported.
  bool analysisIncomplete_ = false;
  std::uint64_t recordedFileSize_ = 0;  // as the camera wrote it, 0 until read
  std::vector<std::uint8_t> brandText_;  // the QZCV payload
};

}  // namespace hlx::mediainfo
