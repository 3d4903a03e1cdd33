// The core's one exported entry point.
#include "outside/mxkcore/MxkObjects.h"

HLX_EXTERN_C std::int32_t CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** object) {
    return hlx::mxk::CreateCoreObject(classId, iid, object);
}
