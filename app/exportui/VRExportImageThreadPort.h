#pragma once
// The still export thread behind the controller's port: the image
// service's one thread for the program, or a thread of the port's own.
// The thread's reports reach the controller through a relay whose sink is
// cleared under a lock, so none arrives after Detach returns.
#include <memory>

#include "app/exportui/VRStillExportPort.h"

// Over VRImageService::GetInstance()'s export thread; null when the service
// has none.
std::unique_ptr<VRStillExportPort> MakeServiceStillExportPort();
// Over a thread made for the port (joined when the port goes); null when
// it cannot be made.
std::unique_ptr<VRStillExportPort> MakeOwnStillExportPort();
