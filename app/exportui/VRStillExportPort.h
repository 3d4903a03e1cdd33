#pragma once
// The still export thread as the still export controller drives it, and
// the sink its reports go to; the controller includes only this, the
// thread's relay the thread's own header.
#include <cstdint>
#include <string>
#include <vector>

#include "app/export/VRStillImageExporter.h"

// One report of the still export thread.
struct VRStillExportReport {
  std::u16string text;  // the still's file name
  std::int32_t percent = 0;
  std::int64_t remaining = 0;  // milliseconds
  std::uint8_t kind = 0;       // the phase
  std::int32_t code = 0;       // 0, or the failure's result code
};

// Where the thread's reports go (the controller).
class VRStillExportSink {
 public:
  virtual ~VRStillExportSink() = default;
  virtual void OnStillReport(const VRStillExportReport& report) = 0;
  // After each saved still.
  virtual void OnStillSaved() = 0;
};

// The still export thread as the controller drives it.
class VRStillExportPort {
 public:
  virtual ~VRStillExportPort() = default;
  // An export is in work (started and not yet past its last report).
  virtual bool IsBusy() = 0;
  // Starts an export of copies of the items reporting to the sink; false
  // when the thread cannot take it.
  virtual bool Start(const std::vector<VRImageExportItem>& items, const VRImageProcessorValues& processor,
                     VRStillExportSink* sink) = 0;
  // Clears the run flag: the thread stops at its next step.
  virtual void Cancel() = 0;
  // No report reaches the sink after this returns.
  virtual void Detach() = 0;
};

