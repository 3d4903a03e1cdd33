#pragma once
// The resource module: opens a module file by path (kept loaded while the
// object lives) and answers texts of the string table in its file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat {

class CipResourceModule : public CipResourceModule_i,
                          public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy> {
public:
    ~CipResourceModule();
    Result LoadModule(const char16_t* path) override;
    Result LoadString(std::uint32_t id, char16_t* buffer, std::uint32_t capacity) override;
    virtual void DeleteThis() = 0;  // 5

protected:
    void* FindInterface(const Guid& iid);
    Result UnloadModule();

private:
    std::shared_ptr<const std::u16string> path_;
    void* module_ = nullptr;
    std::vector<std::uint8_t> strings_;
};

using ResourceModuleObject = ipCOMNs::CipInterfaceImplObject<CipResourceModule>;

// The folder of the module that holds `address` (without the trailing
// slash), empty when the loader does not tell.
std::string ModuleFolderOf(const void* address);

}  // namespace propformat
