#pragma once
// The core's host of a property-format plug-in (libpropformat.so or
// libsharedprops.so), opened by absolute path from a folder (the core's own
// for the process-wide hosts), and the catalogues that Enumerate builds
// through the still-image module (flags 0) and the common-property module
// (flags 1). Without the plug-in nothing
// answers in its place and the core keeps its own catalogue.
#include <cstdint>
#include <string>

#include "libs/propformat/PropFormatInterfaces.h"
#include "outside/mxkcore/MxkObjects.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace hlx::mxk {

class FormatPluginHost {
public:
    // Opens "<folder>/lib<name>.so"; factoryClass is the module's factory.
    FormatPluginHost(const std::string& folder, const std::string& name, const MXKGuid& factoryClass);
    FormatPluginHost(const FormatPluginHost&) = delete;
    FormatPluginHost& operator=(const FormatPluginHost&) = delete;

    // The common-property module beside the module that holds the core.
    static FormatPluginHost& CommonForProcess();
    // The still-image module beside the module that holds the core.
    static FormatPluginHost& StillForProcess();

    bool Available() const { return create_ != nullptr && living_ != nullptr; }
    std::int32_t LivingObjects() const { return living_ ? living_() : -1; }
    // A policy with its table selected for the model and format code.
    mxkplug::Result CreatePolicy(std::uint32_t modelCode, std::uint32_t formatCode, propformat::CipPropPolicy_i** out);

private:
    static FormatPluginHost* OpenBesideCore(const char* name, const MXKGuid& factoryClass);

    using CreateObjectFn = std::int32_t (*)(const MXKGuid*, const MXKGuid*, void**);
    using LivingCountFn = std::int32_t (*)();

    hlx::dynlib::Library library_;
    MXKGuid factoryClass_;
    CreateObjectFn create_ = nullptr;
    LivingCountFn living_ = nullptr;
};

// The value record the common-property module reads for a property id, from
// the file's Exif, GPS and frame; empty when the file has nothing for it.
std::vector<std::uint8_t> CommonPropertyRecord(const ImageMetadata& md, std::uint32_t formatCode, std::uint32_t id);

// Enumerate with flags 1: the common-property module's displays of the
// file; kMXKErrNotFound when the module is not there.
// The model and format codes are those the file's store reports.
std::int32_t AnswerCommonEnumerate(FormatPluginHost& host, ReaderImpl* reader, const ImageMetadata& md,
                                   ValueImpl& value);

// Enumerate with flags 0: the still-image module's displays of the file,
// each filled from the policy plug-in's complete property block, the core's
// own record (file name, file size) or no item. A property whose formatting
// fails stays in the list as far as it was filled, invalid; only running out
// of memory ends the enumeration.
std::int32_t AnswerStillEnumerate(FormatPluginHost& host, ReaderImpl* reader, ValueImpl& value);

}  // namespace hlx::mxk
