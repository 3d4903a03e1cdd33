#include "libs/propformat/ResourceModule.h"

#include <dlfcn.h>

#include <cstring>
#include <new>

#include "libs/propformat/StringSection.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace propformat {

// The last Release unloads the module before the object goes.
CipResourceModule::~CipResourceModule() { UnloadModule(); }

void* CipResourceModule::FindInterface(const Guid& iid) {
    if (ipCOMNs::SameGuid(iid, ipCOMNs::kIID_CipUnknown_i) || ipCOMNs::SameGuid(iid, kIID_CipResourceModule_i))
        return static_cast<CipResourceModule_i*>(this);
    return nullptr;
}

Result CipResourceModule::LoadModule(const char16_t* path) {
    if (module_)
        return ipCOMNs::kOk;
    if (!path || !*path) {
        UnloadModule();
        return kEmptyPath;
    }
    try {
        const std::string narrow = hlx::text::Utf16ToUtf8(path);
        // Only an absolute path is opened; the loader never searches.
        if (narrow.empty() || narrow[0] != '/') {
            UnloadModule();
            return ipCOMNs::kUnexpected;
        }
        module_ = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            UnloadModule();
            return ipCOMNs::kUnexpected;
        }
        strings_ = ReadElfSectionOfFile(narrow, kStringSectionName);
        path_ = std::make_shared<const std::u16string>(path);
    } catch (...) {
        UnloadModule();
        return ipCOMNs::kUnexpected;
    }
    return ipCOMNs::kOk;
}

Result CipResourceModule::LoadString(std::uint32_t id, char16_t* buffer, std::uint32_t capacity) {
    std::u16string text;
    if (module_) {
        try {
            text = LookUpString(strings_, id);
        } catch (const std::bad_alloc&) {
            return ipCOMNs::kOutOfMemory;
        }
    }
    if (!buffer || std::uint64_t(text.size()) + 1 > capacity)
        return kBufferTooSmall;
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = u'\0';
    return ipCOMNs::kOk;
}

Result CipResourceModule::UnloadModule() {
    Result r = ipCOMNs::kOk;
    if (module_ && dlclose(module_) != 0)
        r = ipCOMNs::kUnexpected;
    module_ = nullptr;
    strings_.clear();
    path_.reset();
    return r;
}

std::string ModuleFolderOf(const void* address) {
    const std::string file = hlx::dynlib::ModulePathOf(address);
    const auto slash = file.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    return file.substr(0, slash);
}

}  // namespace propformat
