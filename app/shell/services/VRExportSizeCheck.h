#pragma once
// How an export's estimated size is checked against the free space of the
// disks it writes to. A path's drive is the mounted file system that holds
// it, told by its device number, so two paths on one mount are one drive
// however they are written. The export drive is the first entry's export
// folder's; the multiplexer's temporary files have a drive of their own.
// Sizes are gigabytes of 10^9 bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/export/VRExportQueueItem.h"

// The drive of a path: the mount that holds the path (or the nearest folder
// above it that exists).
struct VRDriveOfPath {
  bool known = false;
  std::uint64_t device = 0;  // st_dev of the mount
  std::u16string root;       // its mount point, the name the warning shows
};

// What the check asks of the system; tests replace it.
class VRDiskQueries {
 public:
  virtual ~VRDiskQueries() = default;
  virtual VRDriveOfPath DriveOf(std::u16string_view path);
  // HalvistaCommon::GetDriveFreeSpaceSize.
  virtual double FreeGigabytes(std::u16string_view path);
  // The multiplexer's temporary folder; empty when it cannot be had.
  virtual std::u16string TemporaryFolder();
};

// The result of the check: whether the export fits, and for the first
// drive that is too small its name, its usable free space and the space
// needed there.
struct VRExportSizeVerdict {
  bool fits = true;
  std::u16string drive;
  double freeGigabytes = 0;
  double neededGigabytes = 0;
};

// The check of HalvistaCommon::CalculateExportSizeTotal without the
// warning. The queue must not be empty (an empty one fits).
VRExportSizeVerdict EvaluateExportSize(const VRExportQueue& queue, VRDiskQueries& queries);

// Free bytes of a drive as usable gigabytes: on the system drive 5 x 10^8
// bytes are held back (nothing is left of less).
double VRUsableFreeGigabytes(std::uint64_t freeBytes, bool onSystemDrive);

// The bytes the user may still write on the file system of the path (the
// nearest folder above it that exists): available blocks times the block
// size. False when the system cannot tell.
bool VRAvailableBytes(std::u16string_view path, std::uint64_t& bytes);
