#pragma once
// One entry of the export queue: the clip's record, its export parameters
// and the entry's state. The size check reads the queue before an export
// starts.
#include <cstdint>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/export/VRExportParam.h"
#include "app/foundation/CUSharedPtr.h"

struct VRExportQueueItem {
  MediaFileInfo clip;
  CUSharedPtr<VRExportParam> param;
  std::uint8_t state = 0;
};

using VRExportQueue = std::vector<VRExportQueueItem>;
