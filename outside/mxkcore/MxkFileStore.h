#pragma once
// A metadata store over a still the core read, for the policy module. It
// answers the core's Exif paths ("$(IFD)", "$(EXIF)", "$(GPS)",
// "$(MAKERNOTE)", the thumbnail directory, interop) in the plug-in value types,
// rationals denominator first; any other path has no value here. The store is
// read-only.
#include "outside/mxkcore/MXKCore.h"
#include "outside/mxkcore/MXKPlugin.h"

namespace hlx::mxk {

// Format codes a store answers.
inline constexpr std::uint32_t kStoreFormatJpeg = 0x0201;
inline constexpr std::uint32_t kStoreFormatMp4 = 0x0601;
inline constexpr std::uint32_t kStoreFormatRawMovie = 0x0801;

// A store over a reader of this core (kMXKErrInvalidArg for any other).
mxkplug::Result CreateFileStore(MXKMetadataReader* reader, mxkplug::MetadataStore** out);

class ValueImpl;
class ReaderImpl;
// A property's value block for the reader, through the process's policy
// plug-in: the completed block (presence word 1) as record bytes, else
// kMXKErrNotFound (also without the plug-in). The reader's GetRecord is to
// answer numbers that are not the core's own records through this.
std::int32_t AnswerPolicyRecord(ReaderImpl* reader, std::uint32_t id, ValueImpl& value);

}  // namespace hlx::mxk
