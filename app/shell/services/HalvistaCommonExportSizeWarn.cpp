// The export size check that tells the user: it shows the disk-space
// message, so it lives in the shell's GUI library.
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/services/VRExportSizeCheck.h"
#include "app/ui/VRMessageDialog.h"

bool HalvistaCommon::CalculateExportSizeTotal(const std::vector<VRExportQueueItem>& queue, bool showWarning) {
  VRDiskQueries queries;
  return CalculateExportSizeTotal(queue, showWarning, queries);
}

bool HalvistaCommon::CalculateExportSizeTotal(const std::vector<VRExportQueueItem>& queue, bool showWarning,
                                              VRDiskQueries& queries) {
  const VRExportSizeVerdict verdict = EvaluateExportSize(queue, queries);
  if (!verdict.fits && showWarning) ShowDiskSpaceMessage(verdict.drive, verdict.freeGigabytes, verdict.neededGigabytes);
  return verdict.fits;
}
