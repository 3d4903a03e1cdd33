/*
 * Sends kit messages to the main window without reporting an outcome: callers get no result, and a
 * failed post shows only in the debug output.
 */
#include "app/ui/VRMainWindowPosterAdapter.h"

#include "app/shell/common/VRMessageNumbers.h"
#include "platform/debug/Debug.h"

#include <string>

// The kit names these numbers itself; they must stay those of the table.
static_assert(std::uint32_t{kVRMsgContinueExportVideo} == std::uint32_t{kVRMsgContinueExport});
static_assert(std::uint32_t{kVRMsgStillCalibration} == std::uint32_t{kVRMsgStillCalibrated});
static_assert(std::uint32_t{kVRMsgRawImageInfo} == std::uint32_t{kVRMsgRawDecodingValues});

void VRMainWindowPosterAdapter::Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
  hlx::ui::Payload payload(std::move(record));
  // A null poster counts as a failed post; the record is then freed with the local payload on
  // return.
  if (poster_ && poster_->Post(mainWindow_, message, 0, 0, std::move(payload))) return;
  if (hlx::debug::Enabled())
    hlx::debug::Output("VRMainWindowPosterAdapter: message " + std::to_string(message) + " not delivered");
}
