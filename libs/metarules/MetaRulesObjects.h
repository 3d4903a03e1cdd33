#pragma once
// The policy factory and the reconciler that the module hands to the core.
#include "libs/metarules/MetaRulesInterfaces.h"
#include "libs/metarules/PolicyApplier.h"

namespace metarules {

class CMetaRulesFactory : public CipPolicyFactory_i,
                          public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy> {
public:
    Result CreatePolicy(std::uint32_t key1, std::uint32_t key2, CipPolicy_i** out) override;

protected:
    void* FindInterface(const Guid& iid);
};

class CMetaRulesReconciler : public CipPolicy_i,
                             public CipPolicyInitialize_i,
                             public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy> {
public:
    Result GetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) override;
    Result SetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) override;
    Result DeletePropertyValue(std::uint32_t id, mxkplug::MetadataStore* store) override;
    Result Reserved6(void* a, void* b, void* c) override;
    Result Migrate(mxkplug::MetadataStore* source, mxkplug::MetadataStore* destination,
                   mxkplug::MigrateOptions* options) override;
    Result ReadFirstOption(void* a, void* b, mxkplug::MigrateOptions* options) override;
    Result Initialize(std::uint32_t key1, std::uint32_t key2) override;

protected:
    void* FindInterface(const Guid& iid);

private:
    CipBasicPolicyApplierEx applier_;
};

using FactoryObject = ipCOMNs::CipInterfaceImplObject<CMetaRulesFactory>;
using ReconcilerObject = ipCOMNs::CipInterfaceImplObject<CMetaRulesReconciler>;

}  // namespace metarules
