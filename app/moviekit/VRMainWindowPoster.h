#pragma once
// How the kit, the exporters and the raw tasks reach the application's main
// window. Worker threads post a message number with a heap record that the
// receiver takes over; the GUI installs an implementation that delivers on
// its own thread (and frees the record when the window is gone). Nothing
// here knows about Qt, so tests install a recording fake.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Message numbers the main window handles for these subsystems.
enum VRMainWindowMessage : std::uint32_t {
  // No record: start the next file of the export queue.
  kVRMsgContinueExportVideo = 40802,
  // VRStillCalibrationRecord: write a still's calibration side-car.
  kVRMsgStillCalibration = 40813,
  // VRRawImageInfoRecord: three image properties of a raw clip.
  kVRMsgRawImageInfo = 40814,
};

// Base of every record posted with a message; the receiver finds the kind by
// the message number and downcasts.
struct VRMainWindowRecord {
  virtual ~VRMainWindowRecord() = default;
};

// 40813: the still's source path (UTF-16), four (x, y) calibration pairs,
// the calibration status and four quality values.
struct VRStillCalibrationRecord : VRMainWindowRecord {
  std::u16string sourcePath;
  std::array<double, 8> pairs{};  // x0, y0, x1, y1, ... ; 0 until calibrated
  std::int32_t status = -1;       // 0 and -997 mean usable values
  std::array<double, 4> quality{-1.0, -1.0, -1.0, -1.0};
};

// 40814: raw image items 0x60005, 0x60013 and 0x60007, in this order.
struct VRRawImageInfoRecord : VRMainWindowRecord {
  std::array<std::int32_t, 3> values{};
};

class VRMainWindowPoster {
 public:
  virtual ~VRMainWindowPoster() = default;
  // Called on any thread. Takes over `record` (null for 40802) whether or
  // not the message can be delivered; must not block on the GUI thread.
  virtual void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) = 0;
};

// The process-wide poster: the GUI installs its own at start and clears it
// (null) before the window goes. Safe to call from any thread.
void VRSetMainWindowPoster(std::shared_ptr<VRMainWindowPoster> poster);
std::shared_ptr<VRMainWindowPoster> VRGetMainWindowPoster();
// Posts through the installed poster; without one the record is freed and
// false returned (the caller traces it).
bool VRPostToMainWindow(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record);
