#pragma once
// One JPEG still of the dual-fisheye lens into one transformed JPEG: the
// still is decoded to RGB24 by the JPEG library, an optical transform is
// made for its lens, optionally calibrated on the still itself, set up and
// applied, and the result saved under a name no other file has. The still
// export thread makes one exporter per still and calls its steps in order;
// each returns a result code, 0 for success.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/models/VRImageSetting.h"
#include "libs/mxkfront/PNXSimpleBinaryData.h"

class HLXOptraIF;
class HLXImageObject_RGB24;

// Result codes of the steps (8 is the export thread's disk-space stop).
enum VRStillExportResult : std::int32_t {
  kStillOK = 0,
  kStillNoSource = 1,
  kStillNoTransform = 2,
  kStillTransformRefused = 3,
  kStillCalibrationRefused = 4,
  kStillPixelsNotCopied = 5,
  kStillNotDecoded = 7,
  kStillNoDiskSpace = 8,
  kStillNotWritten = 10,
  kStillNoFolder = 11,
  kStillFolderNotWritable = 12,
};

// One still of a still export.
struct VRImageExportItem {
  std::u16string outputName;   // without extension
  std::u16string outputFolder;
  std::int32_t sizeClass = 4;  // stored into the setting's resolution index
  std::int32_t quality = 10;   // 1 to 10
  VRImageSetting setting;
  float weight = 0;            // the planned output size, gigabytes of 10^9 bytes
  std::int32_t outputWidth = 0;
  std::int32_t outputHeight = 0;
  std::u16string usageText;
};

// The output folder's file system, as the still export asks of it.
class VRStillExportDisk {
 public:
  virtual ~VRStillExportDisk() = default;
  // The folder passes the export folder's write check.
  virtual bool IsFolderWritable(const std::u16string& folder) = 0;
  // Free space of the folder's file system in gigabytes of 10^9 bytes.
  virtual double FreeGigabytes(const std::u16string& folder) = 0;
};

// The program's answers: the shell's folder check and free space.
class VRStillExportSystemDisk final : public VRStillExportDisk {
 public:
  static VRStillExportSystemDisk& GetInstance();
  bool IsFolderWritable(const std::u16string& folder) override;
  double FreeGigabytes(const std::u16string& folder) override;
};

class ImageExporter {
 public:
  // Copies the item's name, folder, quality, setting and output width;
  // `disk` answers the folder check (the system's when null).
  explicit ImageExporter(const VRImageExportItem& item, VRStillExportDisk* disk = nullptr);
  ~ImageExporter();
  ImageExporter(const ImageExporter&) = delete;
  ImageExporter& operator=(const ImageExporter&) = delete;

  std::int32_t LoadRawImage();
  std::int32_t CreateOptraIF(const VRImageProcessorValues& processor);
  // The automatic calibration, for a still neither calibrated nor 2D; the
  // values found go into `item` and to the main window (40813).
  std::int32_t CalibOptra(VRImageExportItem& item);
  std::int32_t SetCalibOptraParam();
  std::int32_t ApplyOptra();
  // Saves the transformed still; `path` receives the file written.
  std::int32_t SavingFile(std::u16string& path);

  // The transform's output type and the output height for a width.
  static std::uint32_t OutputType(const VRImageSetting& setting);
  static std::uint32_t OutputHeight(const VRImageSetting& setting, std::uint32_t width);

  std::uint32_t GetWidth() const { return m_width; }
  std::uint32_t GetHeight() const { return m_height; }
  const std::u16string& GetOutputName() const { return m_outputName; }
  bool IsOnCUDA() const { return m_onCUDA; }
  HLXOptraIF* GetTransform() const { return m_transform; }

 private:
  void ReleaseDestination();

  std::vector<std::uint8_t> m_pixels;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  HLXOptraIF* m_transform = nullptr;
  std::uint32_t m_inputFormat = 0;  // RGB24
  std::u16string m_outputName;
  std::u16string m_outputFolder;
  std::uint32_t m_quality = 10;
  VRImageSetting m_setting;
  PNXSimpleBinaryData m_decoded;
  EColorspaceEx m_colorspace{};
  bool m_onCUDA = false;
  HLXImageObject_RGB24* m_destination = nullptr;
  std::uint32_t m_outputWidth = 0;
  VRStillExportDisk* m_disk = nullptr;
};
