#pragma once
// A metadata store over a file the core read, for the policy module, in the
// plug-in value types (rationals denominator first). It answers:
// - the Exif paths ("$(IFD)" also as "/ifd" and "/[0]ifd", "$(EXIF)",
//   "$(GPS)", "$(MAKERNOTE)", the thumbnail directory, interop);
// - of a JPEG: "/app2/icc" (the ICC profile's bytes), "/dqt", "/sof", "dht"
//   and "sos" (the u32 1 when the file has them; "/$(IFD)/image" when it has
//   a frame and a scan; "/QRWImage" never), "/sof/{uint=0x10178}" and
//   "/sof/{uint=0x10179}" (the frame's width and height, u16);
// - of a movie: "/ftyp" (the major brand, text), "/moov/udta/auth/Author/"
//   and "/moov/udta/cprt/Copyright/" (3GPP user data, text),
//   "/moov/udta/loci/Latitude/", ".../Longitude/", ".../Altitude/" (signed
//   16.16 fixed point, s32), "/moov/meta/ilst['key:<name>']" (a QuickTime
//   metadata key's value, text or u32; the meta box in the movie box or in
//   its user data), and the maker's option fields under "/moov/udta/QZOP/"
//   (in the user data) and "/moov/uuid/QZOP/" (in the maker's box):
//   "QZFB/Version", "QZFB/PreID", "QZFB/NextID" (16 bytes each) and
//   "QZLG/LogGammaFlag", "QZLG/GammaSetting" (u32).
// The property tree ("/ImageProp/...") and "$(DECAMERA)" live in memory
// stores only; every path without a value answers kErrNoValue. The store is
// read-only unless it is over a writer. Its accessor forwards to it; the
// migration's scratch object is a memory stream.
#include "outside/mxkcore/MXKCore.h"
#include "outside/mxkcore/MXKPlugin.h"

namespace hlx::mxk {

// Format codes a store answers.
inline constexpr std::uint32_t kStoreFormatJpeg = 0x0201;
inline constexpr std::uint32_t kStoreFormatMp4 = 0x0601;
inline constexpr std::uint32_t kStoreFormatRawMovie = 0x0801;

// A store over a reader of this core (kMXKErrInvalidArg for any other).
mxkplug::Result CreateFileStore(MXKMetadataReader* reader, mxkplug::MetadataStore** out);
class WriterImpl;
// A store over a writer: reads as above from the writer's edited metadata;
// SetValue and RemoveValue edit its Exif directories (the buffer's type
// becomes the TIFF type), reaching the file at the writer's Commit.
mxkplug::Result CreateWriterStore(WriterImpl* writer, mxkplug::MetadataStore** out);

class ValueImpl;
class ReaderImpl;
// A property's value block for the reader, through the process's policy
// plug-in: the completed block (presence word 1) as record bytes, else
// kMXKErrNotFound (also without the plug-in). The reader's GetRecord is to
// answer numbers that are not the core's own records through this.
std::int32_t AnswerPolicyRecord(ReaderImpl* reader, std::uint32_t id, ValueImpl& value);

}  // namespace hlx::mxk
