#pragma once
// The classes a property-format module adds to the object frame: its policy
// factory, its policy (an applier over the module's tables and the
// module's resource module) and the class-by-identifier routine behind
// CreateObject. A module instantiates them with its own traits:
//
//   struct Traits {
//       static constexpr Guid kFactoryClass, kPolicyClass;
//       static constexpr const char* kStem;          // file name stem
//       static constexpr Result kInitFailure;        // non-result failure
//       static constexpr bool kFormatAfterCopy;      // applier copy mode
//       static const FormatTableSelector* Tables();
//   };
#include <string>

#include "libs/propformat/PropTableApplier.h"
#include "libs/propformat/ResourceModule.h"
#include "platform/text/Text.h"

namespace propformat {

// The module's folder, recorded once when the module is loaded.
void RecordModuleFolder(const std::string& folder);
const std::string* ModuleFolder();  // null while unknown

template <class Traits>
Result CreateObjectByClass(const Guid* clsid, const Guid* iid, void** out, bool policyToo);

template <class Interface, class Traits>
class CipPropPolicyBase : public Interface, public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy> {
public:
    CipPropPolicyBase() : applier_(Traits::kFormatAfterCopy) {}
    ~CipPropPolicyBase() {
        if (resources_)
            resources_->Release();
    }

    Result FormatProperty(std::uint32_t propertyId, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                          mxkplug::Unknown* item, mxkplug::PropertyDisplay* display) override {
        return applier_.Apply(propertyId, flags, factory, resources_, item, display);
    }
    Result ListProperties(std::uint32_t reserved, mxkplug::PropertyIdList* receiver) override {
        return applier_.ListProperties(reserved, resources_, receiver);
    }
    Result SelectTable(std::uint32_t modelCode, std::uint32_t formatCode) override {
        if (modelCode == modelCode_ && formatCode == formatCode_)
            return ipCOMNs::kNothingToDo;
        const Result r = applier_.SelectTable(modelCode, formatCode, Traits::Tables());
        modelCode_ = modelCode;
        formatCode_ = formatCode;
        return r;
    }

    Result Initialize() {
        if (resources_) {
            resources_->Release();
            resources_ = nullptr;
        }
        applier_.SelectTable(modelCode_, formatCode_, Traits::Tables());
        Result r = Traits::kInitFailure;
        try {
            if (const std::string* folder = ModuleFolder()) {
                const std::u16string path = hlx::text::Utf8ToUtf16(*folder + "/lib" + Traits::kStem + ".so");
                r = CreateObjectByClass<Traits>(&kCLSID_CipResourceModule, &kIID_CipResourceModule_i,
                                                reinterpret_cast<void**>(&resources_), false);
                if (r >= 0)
                    r = resources_->LoadModule(path.c_str());
            }
        } catch (...) {
            r = Traits::kInitFailure;
        }
        if (r < 0 && resources_) {
            resources_->Release();
            resources_ = nullptr;
        }
        return r < 0 ? r : ipCOMNs::kOk;
    }

    CipResourceModule_i* Resources() const { return resources_; }

protected:
    std::uint32_t modelCode_ = 0;
    std::uint32_t formatCode_ = 0;
    CipResourceModule_i* resources_ = nullptr;
    CipPropTableApplier applier_;
};

// The policy of a module with one policy interface.
template <class Traits>
class CipPropPolicy : public CipPropPolicyBase<CipPropPolicy_i, Traits> {
public:
    virtual void DeleteThis() = 0;  // 6

protected:
    void* FindInterface(const Guid& iid) {
        if (ipCOMNs::SameGuid(iid, kIID_CipPropPolicy_i) || ipCOMNs::SameGuid(iid, ipCOMNs::kIID_CipUnknown_i))
            return static_cast<CipPropPolicy_i*>(this);
        return nullptr;
    }
};

// The policy of a module that also answers GetText.
template <class Traits>
class CipPropPolicyWithText : public CipPropPolicyBase<CipPropPolicy2_i, Traits> {
public:
    Result GetText(std::uint32_t textId, mxkplug::ValueBuffer* target) override {
        char16_t buffer[512] = {};
        if (!this->resources_)
            return ipCOMNs::kUnexpected;
        const Result r = this->resources_->LoadString(textId, buffer, 512);
        if (r < 0)
            return r;
        if (!target)
            return ipCOMNs::kNullPointer;
        const Result set = target->SetText(buffer);
        return set < 0 ? set : ipCOMNs::kOk;
    }
    virtual void DeleteThis() = 0;  // 7

protected:
    void* FindInterface(const Guid& iid) {
        if (ipCOMNs::SameGuid(iid, kIID_CipPropPolicy_i) || ipCOMNs::SameGuid(iid, kIID_CipPropPolicy2_i) ||
            ipCOMNs::SameGuid(iid, ipCOMNs::kIID_CipUnknown_i))
            return static_cast<CipPropPolicy2_i*>(this);
        return nullptr;
    }
};

template <class Traits>
class CipPropFactory : public CipPropPolicyFactory_i,
                       public CipClassFactory_i,
                       public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy> {
public:
    Result CreatePolicy(CipPropPolicy_i** out) override {
        return CreateObjectByClass<Traits>(&Traits::kPolicyClass, &kIID_CipPropPolicy_i,
                                           reinterpret_cast<void**>(out), true);
    }
    Result CreateObject(const Guid* clsid, const Guid* iid, void** out) override {
        return CreateObjectByClass<Traits>(clsid, iid, out, true);
    }

protected:
    void* FindInterface(const Guid& iid) {
        if (ipCOMNs::SameGuid(iid, kIID_CipPropPolicyFactory_i))
            return static_cast<CipPropPolicyFactory_i*>(this);
        if (ipCOMNs::SameGuid(iid, ipCOMNs::kIID_CipClassFactory_i))
            return static_cast<CipClassFactory_i*>(this);
        if (ipCOMNs::SameGuid(iid, ipCOMNs::kIID_CipUnknown_i))
            return static_cast<CipPropPolicyFactory_i*>(this);
        return nullptr;
    }
};

// CreateInstance of a policy: the first reference, then Initialize; a
// failed initialisation destroys the object again.
template <class PolicyObject>
Result CreatePolicyInstance(const Guid* iid, void** out) {
    if (!out)
        return ipCOMNs::kNullPointer;
    auto* object = new (std::nothrow) PolicyObject();
    if (!object)
        return ipCOMNs::kOutOfMemory;
    ipCOMNs::CipUnknown_i* first = nullptr;
    const Result taken = object->QueryInterface(&ipCOMNs::kIID_CipUnknown_i, reinterpret_cast<void**>(&first));
    if (taken < 0 || !first) {
        object->DeleteThis();
        return taken < 0 ? taken : ipCOMNs::kUnexpected;
    }
    const Result init = object->Initialize();
    if (init < 0) {
        first->Release();
        return init;
    }
    const Result r = first->QueryInterface(iid, out);
    first->Release();
    return r;
}

template <class Traits>
Result CreateObjectByClass(const Guid* clsid, const Guid* iid, void** out, bool policyToo) {
    if (!out)
        return ipCOMNs::kNullPointer;
    if (!clsid)
        return ipCOMNs::kClassNotAvailable;
    if (ipCOMNs::SameGuid(*clsid, Traits::kFactoryClass))
        return ipCOMNs::CipInterfaceImplObject<CipPropFactory<Traits>>::CreateInstance(iid, out);
    if (ipCOMNs::SameGuid(*clsid, kCLSID_CipResourceModule))
        return ResourceModuleObject::CreateInstance(iid, out);
    if (policyToo && ipCOMNs::SameGuid(*clsid, Traits::kPolicyClass))
        return CreatePolicyInstance<ipCOMNs::CipInterfaceImplObject<typename Traits::Policy>>(iid, out);
    return ipCOMNs::kClassNotAvailable;
}

}  // namespace propformat
