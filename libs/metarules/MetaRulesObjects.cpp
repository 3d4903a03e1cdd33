#include "libs/metarules/MetaRulesObjects.h"

#include "libs/metarules/Migration.h"

namespace metarules {

using ipCOMNs::SameGuid;

void* CMetaRulesFactory::FindInterface(const Guid& iid) {
    if (SameGuid(iid, kIID_CipPolicyFactory_i) || SameGuid(iid, ipCOMNs::kIID_CipUnknown_i))
        return static_cast<CipPolicyFactory_i*>(this);
    return nullptr;
}

Result CMetaRulesFactory::CreatePolicy(std::uint32_t key1, std::uint32_t key2, CipPolicy_i** out) {
    CipPolicy_i* policy = nullptr;
    Result r = ReconcilerObject::CreateInstance(&kIID_CipPolicy_i, reinterpret_cast<void**>(&policy));
    if (r < 0)
        return r;
    CipPolicyInitialize_i* init = nullptr;
    if (policy->QueryInterface(&kIID_CipPolicyInitialize_i, reinterpret_cast<void**>(&init)) >= 0 && init) {
        init->Initialize(key1, key2);
        init->Release();
    }
    r = policy->QueryInterface(&kIID_CipPolicy_i, reinterpret_cast<void**>(out));
    policy->Release();
    return r;
}

void* CMetaRulesReconciler::FindInterface(const Guid& iid) {
    if (SameGuid(iid, kIID_CipPolicy_i))
        return static_cast<CipPolicy_i*>(this);
    if (SameGuid(iid, kIID_CipPolicyInitialize_i))
        return static_cast<CipPolicyInitialize_i*>(this);
    if (SameGuid(iid, ipCOMNs::kIID_CipUnknown_i))
        return static_cast<CipPolicy_i*>(this);
    return nullptr;
}

Result CMetaRulesReconciler::Initialize(std::uint32_t key1, std::uint32_t key2) {
    return applier_.SelectTable(key1, key2, ShippedTableList());
}

Result CMetaRulesReconciler::GetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store,
                                              mxkplug::PropertyItem* block) {
    if (!applier_.Selected())
        return ipCOMNs::kNullPointer;
    return applier_.ApplyGet(id, store, block);
}

Result CMetaRulesReconciler::SetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store,
                                              mxkplug::PropertyItem* block) {
    if (!applier_.Selected())
        return ipCOMNs::kNullPointer;
    return applier_.ApplySet(id, store, block);
}

Result CMetaRulesReconciler::DeletePropertyValue(std::uint32_t id, mxkplug::MetadataStore* store) {
    if (!applier_.Selected())
        return ipCOMNs::kNullPointer;
    return applier_.ApplyDelete(id, store);
}

Result CMetaRulesReconciler::Reserved6(void*, void*, void*) { return ipCOMNs::kOk; }

Result CMetaRulesReconciler::Migrate(mxkplug::MetadataStore* source, mxkplug::MetadataStore* destination,
                                     mxkplug::MigrateOptions* options) {
    try {
        return RunMigration(source, destination, options);
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

Result CMetaRulesReconciler::ReadFirstOption(void*, void*, mxkplug::MigrateOptions* options) {
    if (!options)
        return ipCOMNs::kNullPointer;
    std::uint32_t dropped = 0;
    return options->GetOption(0, &dropped);
}

}  // namespace metarules
