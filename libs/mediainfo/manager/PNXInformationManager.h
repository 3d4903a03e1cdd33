#pragma once
// The information manager: what a media file is and whether the system can
// process it. A factory of PNXInformationManagerDLL picks the manager by the
// file's extension; the caller calls Analyze, then reads the records by copy
// and deletes the manager through its virtual destructor.
//
// The four interface versions are one growing table of operations: each
// version adds operations at the end of the one before, and every factory
// hands out the same object.
#include <cstdint>

#include "libs/mediainfo/manager/HLXUnsupportReasonList.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/mediainfo/tables/HLXCameraLensInfo.h"
#include "platform/hlx_export.h"

class HLX_EXPORT PNXInformationManager {
 public:
  virtual ~PNXInformationManager();
  // Reads the file and builds the property and display lists.
  virtual bool Analyze() = 0;
  // The file's lens is one the model and lens support table knows.
  virtual bool IsSupportedLens() = 0;
  // Collects the reasons against the file (once per code) and tells whether
  // there are none.
  virtual bool IsSupportedFile() = 0;
  virtual BasicCommonInfo& GetBasicCommonInfo(BasicCommonInfo& out) = 0;
  virtual BasicVideoInfo& GetBasicVideoInfo(BasicVideoInfo& out) = 0;
  // The first audio stream, or a default record (no stream) without audio.
  virtual void GetBasicAudioInfo(BasicAudioInfo& out) = 0;
  virtual void GetBasicTimecodeInfo(BasicTimecodeInfo& out) = 0;
  virtual void GetBasicTimedMetadataInfo(BasicTimedMetadataInfo& out) = 0;
  virtual void GetBasicImageInfo(BasicImageInfo& out) = 0;
  virtual std::uint64_t GetDisplayInformationCount() = 0;
  // False, leaving `out` as it was, for an index at or beyond the count.
  virtual bool GetDisplayInformation(std::uint64_t index, DisplayInformationEntry& out) = 0;
  virtual std::uint64_t GetPropertyCount() = 0;
  virtual bool GetProperty(std::uint64_t index, PropertyEntry& out) = 0;
};

class HLX_EXPORT PNXInformationManager2 : public PNXInformationManager {
 public:
  ~PNXInformationManager2() override;
  virtual std::uint32_t GetAudioStreamCount() = 0;
  virtual bool GetAudioStreamInfo(std::uint32_t index, BasicAudioInfo& out) = 0;
  // A new list of the reason codes in ascending order; the caller owns it.
  virtual HLXUnsupportReasonList* CreateUnsupportReasonList() = 0;
};

class HLX_EXPORT HLXInformationManager3 : public PNXInformationManager2 {
 public:
  ~HLXInformationManager3() override;
  virtual bool IsLongerThanTenSeconds() = 0;
  virtual std::uint32_t HasStabilizationDataForMode1() = 0;
  virtual bool CanStabilize(std::int32_t mode) = 0;
};

class HLX_EXPORT HLXInformationManager4 : public HLXInformationManager3 {
 public:
  ~HLXInformationManager4() override;
  virtual std::uint32_t HasStabilizationData(std::int32_t mode) = 0;
  // The maker values 0x0093[28] and 0x0093[29] (0xFFFF when absent); true
  // only when both are present.
  virtual bool GetMakerNotePair(std::int16_t& first, std::uint16_t& second) = 0;
  virtual bool BuildPropertyList() = 0;
  virtual bool BuildDisplayInformation() = 0;
  virtual bool CollectUnsupportReasons() = 0;
};

// ---- Exports ----
// Paths are UTF-16 (the platform's wide text). Every factory returns null for
// a path whose extension is not .mp4, .krx, .jpg or .jpeg (any case); it
// opens and reads nothing.

namespace PNXInformationManagerDLL {
HLX_EXPORT PNXInformationManager* CreateManager(const char16_t* path);
HLX_EXPORT PNXInformationManager2* CreateManager2(const char16_t* path);
}  // namespace PNXInformationManagerDLL

namespace HLXInformationManagerDLL {
HLX_EXPORT HLXInformationManager3* CreateManager3(const char16_t* path);
HLX_EXPORT HLXInformationManager4* CreateManager4(const char16_t* path);
// With the lens parameter file the caller will use for the clip (null or
// empty for none); the manager only records that one was given.
HLX_EXPORT HLXInformationManager4* CreateManagerWithOptraIni(const char16_t* path, const char16_t* lensParameterPath);

// The lens kind of a lens name (0 when not identified).
HLX_EXPORT ELensID GetLensIDFromLensName(const char* lensName);
// The sensor area behind an image of the model and lens, in nanometres; the
// frame rate is rate / scale (both 0 for a still). False with both outputs 0
// when the tables have no row for it.
HLX_EXPORT bool GetAOVSizeFromImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                                        HLXCameraLensInfo::EImageType type, std::uint32_t scale,
                                        std::uint32_t rate, double& aovWidth, double& aovHeight);
}  // namespace HLXInformationManagerDLL
