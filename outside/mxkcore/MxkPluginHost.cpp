#include "outside/mxkcore/MxkPluginHost.h"

#include <memory>

namespace hlx::mxk {

PolicyPluginHost::PolicyPluginHost(const std::string& folder) {
    if (folder.empty())
        return;
    if (!library_.Open(hlx::dynlib::LibraryPathIn(folder, "MetaRules")))
        return;
    create_ = library_.Function<CreateObjectFn>("CreateObject");
    living_ = library_.Function<LivingCountFn>("GetLivingObjectCount");
    if (!create_ || !living_) {
        create_ = nullptr;
        living_ = nullptr;
        library_.Close();
    }
}

PolicyPluginHost& PolicyPluginHost::ForProcess() {
    static std::mutex lock;
    static PolicyPluginHost* host = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!host) {
        std::string folder = hlx::dynlib::ModulePathOf(reinterpret_cast<const void*>(&PolicyPluginHost::ForProcess));
        const auto slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        // Never destroyed: plug-in objects may be released until the end.
        host = new PolicyPluginHost(folder);
    }
    return *host;
}

mxkplug::Result PolicyPluginHost::CreatePolicy(std::uint32_t format, std::uint32_t model,
                                               metarules::CipPolicy_i** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (!Available())
        return kMXKErrNotFound;
    metarules::CipPolicyFactory_i* factory = nullptr;
    mxkplug::Result r = create_(&metarules::kCLSID_CMetaRulesFactory, &metarules::kIID_CipPolicyFactory_i,
                                reinterpret_cast<void**>(&factory));
    if (r < 0)
        return r;
    if (!factory)
        return kMXKErrFail;
    r = factory->CreatePolicy(format, model, out);
    factory->Release();
    return r;
}

mxkplug::Result PolicyPluginHost::GetProperty(std::uint32_t id, mxkplug::MetadataStore* store,
                                              mxkplug::PropertyItem* block) {
    if (!store || !block)
        return kMXKErrPointer;
    metarules::CipPolicy_i* policy = nullptr;
    mxkplug::Result r = CreatePolicy(store->GetFormat(), store->GetModelCode(), &policy);
    if (r < 0)
        return r;
    r = policy->GetPropertyValue(id, store, block);
    policy->Release();
    return r;
}

}  // namespace hlx::mxk
