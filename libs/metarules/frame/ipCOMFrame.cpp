#include "libs/metarules/frame/ipCOMFrame.h"

namespace ipCOMNs {
namespace {
// Zero at load; each module that builds the frame in has its own.
std::atomic<std::int32_t> livingObjects{0};
}  // namespace

std::int32_t LivingObjectCount() { return livingObjects.fetch_add(0); }
void LivingObjectAdded() { livingObjects.fetch_add(1); }
void LivingObjectRemoved() { livingObjects.fetch_sub(1); }

}  // namespace ipCOMNs
