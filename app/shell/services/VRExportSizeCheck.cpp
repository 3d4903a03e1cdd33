/*
 * Estimates the disk space an export queue needs and compares it with what is free.
 * EvaluateExportSize walks the queue once, sending H.264 and HEVC entries through the MP4 size
 * calculator and the rest through the DPX formula. It then tests the temporary and the export
 * drive separately, or their sum when both folders share a drive. Folder, drive and free-space
 * answers come through the VRDiskQueries passed in, whose methods rest on the path helpers here.
 * Sizes are compared in gigabytes of 10^9 bytes.
 */
#include "app/shell/services/VRExportSizeCheck.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "app/moviekit/VRExportFormatTraits.h"
#include "app/shell/common/HalvistaCommon.h"
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"
#include "platform/debug/Debug.h"
#include "platform/fs/Drives.h"
#include "platform/text/Text.h"

namespace {

// Needed sizes are divided in float and free space in double, so a needed size is slightly coarse:
// near 100 GB neighbouring float values lie 8192 bytes apart.
constexpr float kBytesPerGigabyteF = 1e9f;
constexpr double kBytesPerGigabyte = 1e9;
// Held back on the system drive.
constexpr std::uint64_t kSystemDriveReserve = 500'000'000;
// The header of each DPX file and of the WAV file.
constexpr std::uint64_t kDPXHeaderBytes = 8192;
constexpr std::uint64_t kWAVHeaderBytes = 512;
// The share of the coding level's maximum bit rate the estimate uses.
constexpr std::uint32_t kBitRatePercent = 55;
// Output widths up to this (rounded down to even) are coded top-bottom.
constexpr std::uint32_t kTopBottomWidthLimit = 5968;
constexpr std::size_t kTemporaryLocationUnits = 260;

double Gigabytes(std::uint64_t bytes) { return static_cast<double>(static_cast<float>(bytes) / kBytesPerGigabyteF); }

// Frames of an entry; a range that ends before it starts has none.
std::uint64_t FrameCount(const VRExportParam& param) {
  // Both ends are inclusive: 10 to 19 is ten frames. An end one below the start gives 0 without a
  // message; anything lower is negative, and is logged and returned as 0 before the unsigned cast
  // could make it huge.
  const std::int64_t frames = param.endFrame - param.startFrame + 1;
  if (frames < 0) {
    if (hlx::debug::Enabled()) hlx::debug::Output("HalvistaCommon: an export range ends before it starts\n");
    return 0;
  }
  return static_cast<std::uint64_t>(frames);
}

struct SizeRow {
  ECompressionID compression;
  std::uint32_t bitDepth;
};

// The size calculator's row of a format; none for the DPX formula (which
// also serves a code no exporter accepts).
std::optional<SizeRow> CalculatorRow(const VRExportFormatTraits& format) {
  const auto depth = static_cast<std::uint32_t>(format.bitDepth);
  switch (format.codec) {
    case VRExportCodec::H264: return SizeRow{eCompression_AVC, depth};
    case VRExportCodec::HEVC: return SizeRow{eCompression_HEVC, depth};
    case VRExportCodec::None: break;
  }
  return std::nullopt;
}

std::u16string TextOf(const CUSharedPtr<CUStringWin>& text) {
  return text ? std::u16string(text->View()) : std::u16string();
}

// The nearest existing path at or above `path`.
std::string ExistingPathAtOrAbove(std::u16string_view path) {
  std::filesystem::path current(hlx::text::Utf16ToUtf8(path));
  std::error_code error;
  // The export folder may not exist yet, so the search climbs: with only /mnt/a present,
  // /mnt/a/new/clips yields /mnt/a. An error from exists counts as not found and the climb goes
  // on.
  while (!current.empty()) {
    if (std::filesystem::exists(current, error)) return current.string();
    const std::filesystem::path parent = current.parent_path();
    // The root is its own parent, so without this test the loop would not end there. A relative
    // path runs out to an empty one instead.
    if (parent == current) break;
    current = parent;
  }
  return {};
}

// The device number identifies the file system, so two folders on one mount compare equal.
// `device` is written only on success.
bool DeviceOf(std::u16string_view path, std::uint64_t& device) {
  const std::string existing = ExistingPathAtOrAbove(path);
  struct stat status {};
  if (existing.empty() || ::stat(existing.c_str(), &status) != 0) return false;
  device = static_cast<std::uint64_t>(status.st_dev);
  return true;
}

// The drive name shown in the warning: the mount point, else the path.
std::u16string DriveName(const VRDriveOfPath& drive, std::u16string_view path) {
  return drive.known && !drive.root.empty() ? drive.root : std::u16string(path);
}

}  // namespace

VRDriveOfPath VRDiskQueries::DriveOf(std::u16string_view path) {
  VRDriveOfPath drive;
  // A failed lookup returns with `known` still false. A known drive can still have an empty root,
  // when no mount is found for it; DriveName then shows the path.
  if (path.empty() || !DeviceOf(path, drive.device)) return drive;
  drive.known = true;
  if (const auto mount = hlx::fs::DriveOfPath(ExistingPathAtOrAbove(path)))
    drive.root = hlx::text::Utf8ToUtf16(mount->root);
  return drive;
}

double VRDiskQueries::FreeGigabytes(std::u16string_view path) { return HalvistaCommon::GetDriveFreeSpaceSize(path); }

std::u16string VRDiskQueries::TemporaryFolder() {
  char16_t buffer[kTemporaryLocationUnits] = {};
  // An empty result means no location was given, and EvaluateExportSize then checks the export
  // drive alone.
  if (!CMP4SizeCalculator::GetTemporaryFileLocation(buffer, kTemporaryLocationUnits)) return {};
  return std::u16string(buffer);
}

double VRUsableFreeGigabytes(std::uint64_t freeBytes, bool onSystemDrive) {
  // Clamped because the subtraction is unsigned and would wrap: 2,000,000,000 free bytes leave 1.5
  // GB, while 400,000,000 leave 0.
  if (onSystemDrive) freeBytes = freeBytes > kSystemDriveReserve ? freeBytes - kSystemDriveReserve : 0;
  return static_cast<double>(freeBytes) / kBytesPerGigabyte;
}

bool VRAvailableBytes(std::u16string_view path, std::uint64_t& bytes) {
  // Cleared first, so a failed query leaves 0. On success the free blocks are multiplied by the
  // fragment size, the unit statvfs counts them in.
  bytes = 0;
  const std::string existing = ExistingPathAtOrAbove(path);
  struct statvfs status {};
  if (existing.empty() || ::statvfs(existing.c_str(), &status) != 0) return false;
  // What an ordinary user may write: the root reserve is not counted.
  bytes = static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
  return true;
}

// An empty path or a failed query reads as 0.0 free, so any need above zero then fails the size
// check.
double HalvistaCommon::GetDriveFreeSpaceSize(std::u16string_view path) {
  std::uint64_t bytes = 0;
  if (path.empty() || !VRAvailableBytes(path, bytes)) return 0.0;
  return VRUsableFreeGigabytes(bytes, IsOnSystemDrive(path));
}

// The system drive is the file system mounted at the root. When either lookup fails the answer is
// false, and no reserve is held back.
bool HalvistaCommon::IsOnSystemDrive(std::u16string_view path) {
  std::uint64_t device = 0;
  std::uint64_t systemDevice = 0;
  if (path.empty() || !DeviceOf(path, device) || !DeviceOf(u"/", systemDevice)) return false;
  return device == systemDevice;
}

// Sums in whole bytes and converts once at the end. Example: 24 frames of 5760 x 2880 in 10 bits
// take 24 x (16,588,800 x 4 + 8192) = 1,592,721,408 bytes. At 24000/1001 the rate rounds to 23.98,
// so the sound lasts 1.0008 seconds, taken as 2; 16-bit stereo at 48 kHz adds 384,000 bytes, and
// the WAV header 512.
double HalvistaCommon::CalculateDPXExportSizeTotal(const std::vector<VRExportQueueItem>& queue) {
  std::uint64_t total = 0;
  for (const VRExportQueueItem& item : queue) {
    if (!item.param) continue;
    const VRExportParam& param = *item.param;
    const MediaFileInfo& clip = item.clip;
    const std::uint64_t frames = FrameCount(param);
    // 10-bit DPX packs a pixel's three samples in 4 bytes; 16-bit (and
    // any other code) takes 6.
    const VRExportFormatTraits format = GetExportFormatTraits(param.formatCode);
    const std::uint64_t bytesPerPixel = format.IsDPX() && format.bitDepth == 10 ? 4 : 6;
    // Seconds of sound: frames over the rate rounded to two decimals. A
    // rate without a numerator or denominator has no seconds.
    std::uint64_t seconds = 0;
    if (clip.frameRateNumerator != 0 && clip.frameRateDenominator != 0) {
      float rate = static_cast<float>(clip.frameRateNumerator) / static_cast<float>(clip.frameRateDenominator);
      rate = std::round(100.0f * rate) / 100.0f;
      // A rate below 0.005 has been rounded to 0 by now, and dividing by it would give a value
      // that cannot be converted to an integer.
      if (rate > 0.0f)
        seconds = static_cast<std::uint32_t>(std::ceil(static_cast<double>(frames) / static_cast<double>(rate)));
    }
    const std::uint32_t audioBytesPerSecond = static_cast<std::uint32_t>(clip.audioBitsPerSample / 8) *
                                              static_cast<std::uint32_t>(static_cast<std::uint16_t>(clip.audioChannels)) *
                                              clip.audioSampleRate;
    const std::uint64_t pixels = static_cast<std::uint64_t>(static_cast<std::uint32_t>(param.outputWidth)) *
                                 static_cast<std::uint32_t>(param.outputHeight);
    // The DPX header is counted per frame, as each frame is a file of its own; the WAV header once
    // per entry.
    total += frames * (pixels * bytesPerPixel + kDPXHeaderBytes) + seconds * audioBytesPerSecond + kWAVHeaderBytes;
  }
  return Gigabytes(total);
}

VRExportSizeVerdict EvaluateExportSize(const VRExportQueue& queue, VRDiskQueries& queries) {
  VRExportSizeVerdict verdict;
  // The untouched verdict is also what a queue that fits gets.
  if (queue.empty()) return verdict;
  // The first entry's folder stands for the whole queue, so the entries must share one export
  // drive for the result to hold.
  const std::u16string exportFolder = queue.front().param ? TextOf(queue.front().param->outputFolder) : u"";
  const VRDriveOfPath exportDrive = queries.DriveOf(exportFolder);

  std::u16string temporaryFolder;
  VRDriveOfPath temporaryDrive;
  bool temporaryAsked = false;
  std::uint64_t mp4Bytes = 0;
  // Finished files add up, but only the largest temporary size counts: entries needing 3 GB and 5
  // GB of temporary space require 5. This holds as long as no two temporary files exist at once.
  std::uint64_t largestTemporary = 0;
  double dpxGigabytes = 0;
  for (const VRExportQueueItem& item : queue) {
    if (!item.param) continue;
    const VRExportParam& param = *item.param;
    const std::uint64_t frames = FrameCount(param);
    const std::optional<SizeRow> row = CalculatorRow(GetExportFormatTraits(param.formatCode));
    if (!row) {
      // Passed as a queue of one, since the formula takes a queue; the result is already in
      // gigabytes, unlike the byte sums of the MP4 entries.
      dpxGigabytes += HalvistaCommon::CalculateDPXExportSizeTotal(VRExportQueue{item});
      continue;
    }
    // The width decides both height and layout: 8192 gives a height of 4096. An odd 5969 is
    // rounded down to 5968 and still gets layout 2, while 5970 gets 3.
    const auto width = static_cast<std::uint32_t>(param.outputWidth);
    // The coded height is half the width: the layout rule of the output.
    const auto stereo = static_cast<EStereoscopicImageType>((width & ~1u) <= kTopBottomWidthLimit ? 2 : 3);
    const CMP4SizeCalculator calculator(width, width / 2, stereo, row->compression, row->bitDepth,
                                        item.clip.frameRateNumerator, item.clip.frameRateDenominator,
                                        static_cast<std::uint32_t>(frames), kBitRatePercent, item.clip.hasAudio);
    std::uint64_t fileSize = 0;
    std::uint64_t temporarySize = 0;
    calculator.EstimateFileSize(&fileSize, &temporarySize);  // both 0 when it cannot estimate
    mp4Bytes += fileSize;
    if (temporarySize > largestTemporary) largestTemporary = temporarySize;
    // Asked once, and only when an MP4 entry turns up. A queue of DPX entries alone leaves the
    // folder empty and so takes the single-drive check.
    if (!temporaryAsked) {
      temporaryAsked = true;
      temporaryFolder = queries.TemporaryFolder();
      if (!temporaryFolder.empty()) temporaryDrive = queries.DriveOf(temporaryFolder);
    }
  }

  const auto fail = [&verdict](std::u16string drive, double freeSpace, double needed) {
    verdict = {false, std::move(drive), freeSpace, needed};
    return verdict;
  };
  // If either drive is unknown they are treated as separate, and each folder is measured against
  // its own free space.
  const bool twoDrives = !temporaryFolder.empty() &&
                         (!temporaryDrive.known || !exportDrive.known || temporaryDrive.device != exportDrive.device);
  if (twoDrives) {
    const double needed = Gigabytes(largestTemporary);
    const double freeSpace = queries.FreeGigabytes(temporaryFolder);
    // The temporary drive is tested first, so when both are short the verdict names this one. A
    // need equal to the free space still passes.
    if (needed > freeSpace) return fail(DriveName(temporaryDrive, temporaryFolder), freeSpace, needed);
    const double neededExport = Gigabytes(mp4Bytes) + dpxGigabytes;
    const double freeExport = queries.FreeGigabytes(exportFolder);
    if (neededExport > freeExport) return fail(DriveName(exportDrive, exportFolder), freeExport, neededExport);
    return verdict;
  }
  // On a shared drive the temporary file and the finished files compete for the same space: 5 GB
  // temporary, 12 GB of MP4 and 3 GB of DPX need about 20 GB, so 19.5 GB free fails.
  const float bytes = static_cast<float>(largestTemporary) + static_cast<float>(mp4Bytes);
  const double needed = static_cast<double>(bytes / kBytesPerGigabyteF) + dpxGigabytes;
  const double freeSpace = queries.FreeGigabytes(exportFolder);
  if (needed > freeSpace) return fail(DriveName(exportDrive, exportFolder), freeSpace, needed);
  return verdict;
}
