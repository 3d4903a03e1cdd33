// The module's two exports; nothing else leaves it. The module folder is
// recorded when the loader maps the module.
#include "libs/sharedprops/SharedPropsModule.h"
#include "platform/hlx_export.h"

namespace {
__attribute__((constructor)) void RecordFolderAtLoad() {
    propformat::RecordModuleFolder(propformat::ModuleFolderOf(reinterpret_cast<const void*>(&RecordFolderAtLoad)));
}
}  // namespace

HLX_EXTERN_C std::int32_t CreateObject(const MXKGuid* clsid, const MXKGuid* iid, void** out) {
    return propformat::CreateObjectByClass<sharedprops::SharedPropsTraits>(clsid, iid, out, false);
}

HLX_EXTERN_C std::int32_t GetLivingObjectCount() { return ipCOMNs::LivingObjectCount(); }
