#pragma once
// The core's plug-in host: the metadata handling policy module, opened by
// absolute path from a folder (the core's own, for the process-wide host).
// A missing or broken plug-in leaves the policy service unavailable; nothing
// answers in its place.
#include <cstdint>
#include <mutex>
#include <string>

#include "libs/metarules/MetaRulesInterfaces.h"
#include "outside/mxkcore/MXKPlugin.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace hlx::mxk {

class PolicyPluginHost {
public:
    // Opens "<folder>/libMetaRules.so" and binds its two exports.
    explicit PolicyPluginHost(const std::string& folder);
    PolicyPluginHost(const PolicyPluginHost&) = delete;
    PolicyPluginHost& operator=(const PolicyPluginHost&) = delete;

    // The host of the process: the plug-in beside the module that holds the
    // core, opened once under a lock and kept loaded until the process ends.
    static PolicyPluginHost& ForProcess();

    bool Available() const { return create_ != nullptr && living_ != nullptr; }
    // The plug-in's count of living objects; -1 when it is not loaded.
    std::int32_t LivingObjects() const { return living_ ? living_() : -1; }
    // A policy for the file's format and model code (the two keys of the
    // policy factory): kMXKErrNotFound without the plug-in, else the
    // plug-in's result.
    mxkplug::Result CreatePolicy(std::uint32_t format, std::uint32_t model, metarules::CipPolicy_i** out);
    // One property's value block through a fresh policy for the store.
    mxkplug::Result GetProperty(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block);

    void KeepLoaded() { library_.KeepLoaded(); }

private:
    using CreateObjectFn = std::int32_t (*)(const MXKGuid*, const MXKGuid*, void**);
    using LivingCountFn = std::int32_t (*)();

    hlx::dynlib::Library library_;
    CreateObjectFn create_ = nullptr;
    LivingCountFn living_ = nullptr;
};

}  // namespace hlx::mxk
