/*
 * Turns one JPEG still into a transformed JPEG in the output folder. The steps hand data on
 * through members: LoadRawImage fills m_pixels, CreateOptraIF makes and sizes m_transform,
 * SetCalibOptraParam gives it the lens and horizon settings, ApplyOptra converts m_pixels into
 * m_destination, and SavingFile writes that out. They must run in this order, and each returns
 * kStillOK or a code for the step that failed. CalibOptra is a side branch after CreateOptraIF
 * that measures lens values and stores them in the caller's item, for a later exporter to use.
 */
#include "app/export/VRStillImageExporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/shell/common/HalvistaCommon.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace {

// The last number tried for a free output name.
constexpr int kLastNameNumber = 1000;

// Paths may come with the other system's separator.
std::u16string Slashed(std::u16string text) {
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return text;
}

// Follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool IsFolder(const std::u16string& path) {
  struct stat st {};
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Made on first use, which the language keeps to one thread, and alive until the program ends, so
// exporters can hold a plain pointer to it.
VRStillExportSystemDisk& VRStillExportSystemDisk::GetInstance() {
  static VRStillExportSystemDisk disk;
  return disk;
}

bool VRStillExportSystemDisk::IsFolderWritable(const std::u16string& folder) {
  return HalvistaCommon::CheckExportFolderPath(folder, kExportFolderWritable);
}

double VRStillExportSystemDisk::FreeGigabytes(const std::u16string& folder) {
  return HalvistaCommon::GetDriveFreeSpaceSize(folder);
}

// Negative quality and width become 0 before the cast; -1 would otherwise turn into 4294967295.
// The settings are a private copy, in which the item's size class replaces the resolution index.
ImageExporter::ImageExporter(const VRImageExportItem& item, VRStillExportDisk* disk)
    : m_outputName(item.outputName),
      m_outputFolder(Slashed(item.outputFolder)),
      m_quality(static_cast<std::uint32_t>(item.quality < 0 ? 0 : item.quality)),
      m_setting(item.setting),
      m_outputWidth(static_cast<std::uint32_t>(item.outputWidth < 0 ? 0 : item.outputWidth)),
      m_disk(disk != nullptr ? disk : &VRStillExportSystemDisk::GetInstance()) {
  m_setting.resolutionIndex = static_cast<std::uint32_t>(item.sizeClass);
  m_setting.path = Slashed(m_setting.path);
}

// The destination goes first because it came from the transform's allocator.
ImageExporter::~ImageExporter() {
  ReleaseDestination();
  delete m_transform;
}

void ImageExporter::ReleaseDestination() {
  if (m_destination != nullptr) m_destination->Release();
  m_destination = nullptr;
}

// The order of the tests decides: with skipCalibration2 set, formatOutput and equirectangular are
// not looked at, and formatOutput in turn wins over equirectangular.
std::uint32_t ImageExporter::OutputType(const VRImageSetting& setting) {
  if (setting.skipCalibration2) return setting.formatOutput2D ? 4 : 2;
  if (setting.formatOutput) return 5;
  return setting.equirectangular ? 3 : 1;
}

// Follows the same order of flags as OutputType. A width of 3840 gives 1920 by default, 3840 with
// skipCalibration2 alone, 2160 for 16:9 and 1080 for 32:9; fractions are cut off. CreateOptraIF
// and ApplyOptra both call this with the same arguments, so the size announced to the transform
// matches the destination made for it.
std::uint32_t ImageExporter::OutputHeight(const VRImageSetting& setting, std::uint32_t width) {
  const double w = width;
  double height = w / 2;
  if (setting.skipCalibration2) {
    if (!setting.formatOutput2D) {
      height = w;
    } else {
      switch (setting.trimming) {
        case 102: height = w / 1.7777777777777777; break;  // 16:9
        case 103: height = w / 0.5625; break;              // 9:16
        case 104: height = w / 1.3333333333333333; break;  // 4:3
        default: height = w / 0.75; break;                 // 3:4
      }
    }
  } else if (setting.formatOutput) {
    height = setting.trimming == 6 ? w / 3.5555555555555554 : w / 1.7777777777777777;  // 32:9 or 16:9
  }
  return static_cast<std::uint32_t>(height);
}

std::int32_t ImageExporter::LoadRawImage() {
  if (m_setting.path.empty()) return kStillNoSource;
  std::uint32_t width = 0, height = 0;
  if (!PNXJPEGDLL::GetJPEGMainImageRGB24(m_setting.path.c_str(), false, width, height, m_colorspace, m_decoded))
    return kStillNotDecoded;
  // Widening the first factor makes the whole product 64 bits. A JPEG of 65535 by 65535 needs
  // 12884508675 bytes, which would wrap in 32 bits and let a short buffer pass the next check.
  const std::uint64_t bytes = std::uint64_t{width} * height * 3;
  if (m_decoded.data == nullptr || m_decoded.size < bytes) return kStillPixelsNotCopied;
  try {
    // The exporter keeps its own copy of the pixels, and running out of memory here becomes a
    // result code instead of an exception that leaves the export thread.
    m_pixels.assign(m_decoded.data, m_decoded.data + bytes);
  } catch (const std::bad_alloc&) {
    return kStillPixelsNotCopied;
  }
  m_width = width;
  m_height = height;
  return m_pixels.size() == bytes ? kStillOK : kStillPixelsNotCopied;
}

// An existing transform is kept, but input format and output size are set on every call. Kind 1
// uses the CPU, kind 2 uses CUDA or the CPU depending on transformGPU, and any other kind ends in
// kStillNoTransform. A failed CUDA creation is an error too, with no fallback to the CPU.
std::int32_t ImageExporter::CreateOptraIF(const VRImageProcessorValues& processor) {
  if (m_transform == nullptr) {
    const std::uint32_t workers = GetWorkerThreadCount();
    if (processor.kind == 1) {
      m_transform = HLXOptraDLL::CreateCPU(m_setting.path.c_str(), workers, workers);
    } else if (processor.kind == 2) {
      if (processor.transformGPU) {
        m_transform = HLXOptraDLL::CreateCUDA(m_setting.path.c_str(), workers, workers, processor.device);
        // Remembered for ApplyOptra, which then asks for a destination in pinned host memory.
        m_onCUDA = m_transform != nullptr;
      } else {
        m_transform = HLXOptraDLL::CreateCPU(m_setting.path.c_str(), workers, workers);
      }
    }
    if (m_transform == nullptr) return kStillNoTransform;
  }
  if (!m_transform->SetInputPixelFormat(eOptraInput_RGB24, 0, 0)) return kStillTransformRefused;
  if (!m_transform->SetOutputImageInfo(OutputType(m_setting), m_outputWidth, OutputHeight(m_setting, m_outputWidth), 0,
                                       static_cast<EStereoscopicImageType>(m_setting.trimming)))
    return kStillTransformRefused;
  return kStillOK;
}

// Needs the pixels and the transform, so LoadRawImage and CreateOptraIF come first. A still marked
// to skip calibration returns kStillOK with the item unchanged.
std::int32_t ImageExporter::CalibOptra(VRImageExportItem& item) {
  if (m_setting.skipCalibration1 || m_setting.skipCalibration2) return kStillOK;
  if (m_transform == nullptr || m_pixels.empty()) return kStillCalibrationRefused;
  auto record = std::make_unique<VRStillCalibrationRecord>();
  record->sourcePath = m_setting.path;
  HLXOptraCalibResult status;
  double values[8] = {};
  if (!m_transform->CreateCalibParam(m_pixels.data(), m_width, m_height, 0, 1, values, &status))
    return kStillCalibrationRefused;
  for (int i = 0; i < 8; ++i) record->pairs[static_cast<std::size_t>(i)] = values[i];
  record->status = status.status;
  for (int i = 0; i < 4; ++i) record->quality[static_cast<std::size_t>(i)] = status.values[i];
  // Only these two statuses let the values into the settings. With any other the item stays as it
  // was, yet the record is still posted and the result is kStillOK.
  if (status.status == 0 || status.status == -997) {
    for (int i = 0; i < 8; ++i) item.setting.lensAdjustment[static_cast<std::size_t>(i)] = values[i];
    item.setting.lensImageAdjust = true;
    // Marks the still as calibrated, so exporting the same item again does not measure it a second
    // time.
    item.setting.skipCalibration1 = true;
    m_setting.lensAdjustment = item.setting.lensAdjustment;
    m_setting.lensImageAdjust = true;
    m_setting.skipCalibration1 = true;
  }
  // The main window writes the values into the still's side-car.
  VRPostToMainWindow(kVRMsgStillCalibration, std::move(record));
  return kStillOK;
}

std::int32_t ImageExporter::SetCalibOptraParam() {
  if (m_transform == nullptr) return kStillNoTransform;
  HLXOptraIF& t = *m_transform;
  const auto& v = m_setting.lensAdjustment;
  // Stills with skipCalibration2 never get the eight lens values; the settings below apply to them
  // as well.
  if (!m_setting.skipCalibration2 && !t.SetLensImageAdjustParam(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
    return kStillCalibrationRefused;
  t.SetAutoHorizontalCorrectionTiltFlag(m_setting.autoTilt);
  t.SetAutoHorizontalCorrectionRollFlag(m_setting.autoRoll);
  t.SetLensImageAdjustState(m_setting.lensImageAdjust ? 1 : 0);
  t.SetParamMHCr(m_setting.manualHorizon[0], m_setting.manualHorizon[1], m_setting.manualHorizon[2]);
  // With formatOutput the general lensMask is ignored: trimming 6 turns the mask off even when
  // lensMask is set, and trimming 4 follows lensMask3DSBS.
  if (m_setting.formatOutput) {
    t.SetLensMaskState(m_setting.trimming == 4 && m_setting.lensMask3DSBS ? 1 : 0);
  } else {
    t.SetLensMaskState(m_setting.lensMask ? 1 : 0);
  }
  // Comes after all the setters, since it applies what they have set.
  return t.ApplyParameters() ? kStillOK : kStillTransformRefused;
}

std::int32_t ImageExporter::ApplyOptra() {
  if (m_transform == nullptr) return kStillNoTransform;
  const auto layout = static_cast<EStereoscopicImageType>(m_setting.trimming);
  // Rows are packed without padding, 5760 bytes for a width of 1920, matching the size
  // LoadRawImage checked.
  HLXImageObject_RGB24 source(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, m_width, m_height,
                              std::uint64_t{m_width} * 3, m_pixels.size(), layout, m_pixels.data());
  source.fullRange = 1;
  // Drops the result of an earlier call before the pointer is overwritten. Without an allocator
  // the pointer then stays null and the conversion counts as refused.
  ReleaseDestination();
  if (HLXMemoryAllocator* allocator = m_transform->GetMemoryAllocator()) {
    m_destination = allocator->CreateImageObject_RGB24(m_onCUDA ? eMemoryType_HostPinned : eMemoryType_Host,
                                                       m_outputWidth, OutputHeight(m_setting, m_outputWidth), 0, layout);
  }
  // The checked image form on both implementations: a still whose decoded
  // size differs from what the lens describes is refused, never read past
  // its end.
  const bool converted = m_destination != nullptr && m_transform->ConvertImage(&source, m_destination, -1);
  // Comes after the conversion, because source was given the address of these pixels. Clearing
  // alone would keep the capacity, about 88 MB for 7680 by 3840. Another ApplyOptra needs
  // LoadRawImage again.
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  if (converted) return kStillOK;
  // An untouched destination would be saved as if it were the still.
  ReleaseDestination();
  return kStillTransformRefused;
}

// The path stays empty unless the save succeeds, and then holds the full name that was really
// used.
std::int32_t ImageExporter::SavingFile(std::u16string& path) {
  path.clear();
  if (m_destination == nullptr) return kStillNotWritten;
  // The name is a name, not a path.
  const std::u16string name = Slashed(m_outputName);
  // Backslashes have become slashes by now, so a name such as "a\b" is refused along with "a/b".
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos)
    return kStillNotWritten;
  // Trailing slashes are cut, "out//" becoming "out", but a lone "/" is kept so that the root does
  // not turn into an empty name.
  std::u16string folder = m_outputFolder;
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  if (folder.empty() || !IsFolder(folder)) return kStillNoFolder;
  if (!m_disk->IsFolderWritable(folder)) return kStillFolderNotWritable;

  // The still is written to a hidden temporary beside its name and only the
  // finished file takes the first free name: a failed or killed save leaves
  // nothing under a final name, and an existing file is never touched.
  std::string temporary;
  // Should this save be killed, the next start finds the folder noted and
  // takes the temporary it leaves (also in a folder the settings do not name).
  hlx::fs::NoteTemporariesBeside(hlx::text::Utf16ToUtf8(folder));
  {
    // Only the name is wanted: the descriptor is closed at once because the JPEG library opens the
    // file by its path.
    hlx::fs::UniqueFd fd(hlx::fs::CreateTemporaryBeside(hlx::text::Utf16ToUtf8(folder + u"/" + name + u".JPG"), temporary));
    if (fd.get() < 0 || !fd.Close()) {
      if (!temporary.empty()) ::unlink(temporary.c_str());
      return kStillNotWritten;
    }
  }
  if (!PNXJPEGDLL::SaveJPEGImageRGB24(hlx::text::Utf8ToUtf16(temporary).c_str(), m_destination, m_colorspace,
                                      m_quality, "Halvista", m_setting.path.c_str())) {
    ::unlink(temporary.c_str());
    return kStillNotWritten;
  }
  const mode_t mode = hlx::fs::OrdinaryFileMode();
  // The first try is the plain name, then name_2, name_3 and so on up to name_1000.
  for (int n = 1; n <= kLastNameNumber; ++n) {
    const std::u16string chosen = n == 1 ? name : name + u"_" + hlx::text::Utf8ToUtf16(std::to_string(n));
    const std::u16string candidate = folder + u"/" + chosen + u".JPG";
    // Placing the file is itself the test for a free name, so no other program can take the name
    // between a check and the move. Only NotCreated with errno EEXIST leads to the next number.
    // errno is read right after this call, so nothing that may change it belongs in between.
    const hlx::fs::ReplaceResult placed =
        hlx::fs::PlaceTemporary(temporary, hlx::text::Utf16ToUtf8(candidate), mode, false);
    if (placed == hlx::fs::ReplaceResult::Done) {
      m_outputName = chosen;
      path = candidate;
      break;
    }
    // Any other failure has removed the temporary already.
    if (placed != hlx::fs::ReplaceResult::NotCreated || errno != EEXIST) return kStillNotWritten;
  }
  // Every name up to 1000 taken: nothing is overwritten.
  if (path.empty()) {
    ::unlink(temporary.c_str());
    return kStillNotWritten;
  }
  // The image is given up once it is on disk; a second save without a new ApplyOptra returns
  // kStillNotWritten.
  ReleaseDestination();
  return kStillOK;
}
