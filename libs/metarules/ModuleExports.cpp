// The module's two exports; nothing else leaves it.
#include "libs/metarules/MetaRulesObjects.h"
#include "platform/hlx_export.h"

HLX_EXTERN_C std::int32_t CreateObject(const MXKGuid* clsid, const MXKGuid* iid, void** out) {
    if (!out)
        return ipCOMNs::kUnexpected;
    if (!clsid || !ipCOMNs::SameGuid(*clsid, metarules::kCLSID_CMetaRulesFactory))
        return ipCOMNs::kClassNotAvailable;
    return metarules::FactoryObject::CreateInstance(iid, out);
}

HLX_EXTERN_C std::int32_t GetLivingObjectCount() { return ipCOMNs::LivingObjectCount(); }
