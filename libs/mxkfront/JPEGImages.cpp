// JPEG stills through the metadata core: the main image and the embedded
// thumbnail decoded into RGB24, and RGB24 saved as a JPEG with a thumbnail
// and the metadata of a source file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "libs/mxkfront/MXKBinding.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/text/Text.h"

using hlx::mxkfront::CoreObject;
using hlx::mxkfront::FactoryRef;

namespace {

constexpr std::uint32_t kColorSpaceRecord = 0x80000013;
constexpr std::uint32_t kIccProfileRecord = 0x80000015;
// The core's streams count bytes in 32 bits: decoded images and the pixels
// handed to the encoder stay below 4 GiB.
constexpr std::uint64_t kMaxImageBytes = 0xFFFFFFFFull;
constexpr double kThumbnailLongSide = 160.0;

// How Exif names the colour space: ColorSpace 1 with the interoperability
// index "R98" is sRGB; ColorSpace 0xFFFF ("uncalibrated") with the index
// "R03" is Adobe RGB.
constexpr std::uint32_t kExifColorSpaceSRGB = 1;
constexpr std::uint32_t kExifColorSpaceUncalibrated = 0xFFFF;
constexpr std::uint8_t kInteropVersion[4] = {'0', '1', '0', '0'};
constexpr std::uint32_t kOrientationTopLeft = 1;  // rows top to bottom, columns left to right

constexpr const char16_t* kLensBlockPath = u"$(MAKERNOTE)/{ushort=0x4033}";
constexpr const char16_t* kSoftwarePath = u"/$(IFD)/{ushort=0x0131}";
constexpr const char16_t* kOrientationPath = u"$(IFD)/{ushort=0x0112}";
constexpr const char16_t* kImageWidthPath = u"$(IFD)/{ushort=0x0100}";
constexpr const char16_t* kImageLengthPath = u"$(IFD)/{ushort=0x0101}";
constexpr const char16_t* kPixelXDimensionPath = u"$(EXIF)/{ushort=0xA002}";
constexpr const char16_t* kPixelYDimensionPath = u"$(EXIF)/{ushort=0xA003}";
constexpr const char16_t* kColorSpacePath = u"$(EXIF)/{ushort=0xA001}";
constexpr const char16_t* kInteropIndexPath = u"$(EXIF)/interop/{ushort=0x0001}";
constexpr const char16_t* kInteropVersionPath = u"$(EXIF)/interop/{ushort=0x0002}";

bool CreateMemoryStream(MXKFactory* factory, CoreObject<MXKStream>& stream) {
    return factory->CreateInstance(kMXKMemoryStreamClassId, stream.voidSlot()) == 0 && stream.get();
}

// The colour space the file's record names (1 sRGB, 2 Adobe RGB, 0 neither).
bool ReadColorSpace(MXKFactory* factory, MXKMetadataReader* reader, std::uint16_t& space) {
    CoreObject<MXKValue> record;
    if (factory->CreateRecordValue(record.slot()) != 0 || !record.get())
        return false;
    if (reader->GetRecord(kColorSpaceRecord, record.get()) != 0 || record->GetRecordSize() == 0)
        return false;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t count = 0;
    if (record->GetRecordBytes(&bytes, &count) != 0 || !bytes || count < 10)
        return false;
    std::memcpy(&space, bytes + 8, 2);
    return true;
}

// Adobe RGB when the file says so, else sRGB.
EColorspaceEx ColorSpaceOf(MXKFactory* factory, MXKMetadataReader* reader) {
    std::uint16_t space = 0;
    if (ReadColorSpace(factory, reader, space) && space == eColorspaceEx_AdobeRGB)
        return eColorspaceEx_AdobeRGB;
    return eColorspaceEx_sRGB;
}

EColorspaceEx GetFileColorSpace(MXKFactory* factory, const char16_t* path) {
    CoreObject<MXKMetadataReader> reader;
    if (factory->OpenMetadataReader(path, nullptr, reader.slot()) != 0 || !reader.get())
        return eColorspaceEx_sRGB;
    return ColorSpaceOf(factory, reader.get());
}

// Memory for a whole image that std::free releases. A frame-sized block is
// aligned to 2 MiB and offered to the kernel for huge pages, so that the one
// copy into it costs a few page faults rather than tens of thousands.
std::uint8_t* AllocateImageBytes(std::uint64_t bytes) {
    constexpr std::uint64_t kHugePage = std::uint64_t(2) << 20;
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage)
        return nullptr;
    if (bytes < 2 * kHugePage)
        return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    const std::size_t rounded = static_cast<std::size_t>((bytes + kHugePage - 1) / kHugePage * kHugePage);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block)
        ::madvise(block, rounded, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(block);
}

// Moves the decoded pixels into the caller's buffer, replacing what it held.
bool TakePixels(MXKStream* decoded, MXKSize size, PNXSimpleBinaryData& pixels) {
    std::uint64_t bytes = 0;
    if (decoded->GetSize(&bytes) != 0)
        return false;
    if (bytes == 0 || bytes > kMaxImageBytes || bytes != std::uint64_t(size.width) * size.height * 3)
        return false;
    pixels.Free();
    // The core's own stream hands its block over: the pixels stay where
    // the decoder wrote them.
    CoreObject<MXKMemoryBlock> block;
    if (decoded->QueryInterface(kMXKMemoryBlockIid, block.voidSlot()) == 0 && block.get()) {
        std::uint8_t* data = nullptr;
        std::uint64_t taken = 0;
        if (block->TakeBytes(&data, &taken) != 0)
            return false;
        if (taken != bytes) {
            std::free(data);
            return false;
        }
        pixels.data = data;
        pixels.size = taken;
        return true;
    }
    pixels.data = AllocateImageBytes(bytes);
    if (!pixels.data)
        return false;
    pixels.size = bytes;
    std::uint32_t read = 0;
    return decoded->Seek(0) == 0 && decoded->Read(pixels.data, static_cast<std::uint32_t>(bytes), &read) == 0;
}

bool DecodeInto(MXKFactory* factory, MXKStream* encoded, MXKSize& size, PNXSimpleBinaryData& pixels) {
    CoreObject<MXKStream> decoded;
    CoreObject<MXKImageCodec> codec;
    if (!CreateMemoryStream(factory, decoded) || factory->CreateImageCodec(codec.slot()) != 0 || !codec.get())
        return false;
    std::uint32_t format = 0;
    if (codec->Decode(encoded, decoded.get(), &size, &format, 0, 0) != 0)
        return false;
    return TakePixels(decoded.get(), size, pixels);
}

// The core's row sink over a caller's receiver, which also learns the
// file's colour space before the first row.
class RowsToReceiver final : public MXKRowSink {
public:
    RowsToReceiver(PNXMXKManagerDLL::PNXJPEGRowReceiver& receiver, EColorspaceEx colorspace)
        : receiver_(receiver), colorspace_(colorspace) {}

    std::int32_t BeginRows(MXKSize size, std::uint32_t format) override {
        if (format != kMXKPixelFormatRGB24)
            return kMXKErrUnsupported;
        return receiver_.ImageBegins(size.width, size.height, colorspace_) ? kMXKOk : kMXKErrFail;
    }
    std::int32_t RowsDecoded(std::uint8_t* rows, std::uint32_t first, std::uint32_t count) override {
        return receiver_.RowsDecoded(rows, first, count) ? kMXKOk : kMXKErrFail;
    }
    std::int32_t EndRows(std::int32_t status) override {
        return receiver_.ImageEnds(status == kMXKOk) ? kMXKOk : kMXKErrFail;
    }

private:
    PNXMXKManagerDLL::PNXJPEGRowReceiver& receiver_;
    EColorspaceEx colorspace_;
};

// DecodeInto, telling the sink of the rows. A core whose codec decodes only
// whole images tells it of all rows at once, after the decode.
bool DecodeByRowsInto(MXKFactory* factory, MXKStream* encoded, MXKRowSink& sink, MXKSize& size,
                      PNXSimpleBinaryData& pixels) {
    CoreObject<MXKStream> decoded;
    CoreObject<MXKImageCodec> codec;
    if (!CreateMemoryStream(factory, decoded) || factory->CreateImageCodec(codec.slot()) != 0 || !codec.get())
        return false;
    CoreObject<MXKRowDecoder> rows;
    if (codec->QueryInterface(kMXKRowDecoderIid, rows.voidSlot()) == 0 && rows.get()) {
        std::uint32_t format = 0;
        return rows->DecodeRows(encoded, decoded.get(), &sink, &size, &format) == 0 &&
               TakePixels(decoded.get(), size, pixels);
    }
    if (!DecodeInto(factory, encoded, size, pixels))
        return false;
    if (sink.BeginRows(size, kMXKPixelFormatRGB24) != 0)
        return false;
    const std::int32_t told = sink.RowsDecoded(pixels.data, 0, size.height);
    return sink.EndRows(told) == 0 && told == 0;
}

// ---- Saving ----

// The thumbnail has 160 pixels on the image's long side (the width of a
// square image) and the other side in proportion, truncated, at least 1.
MXKSize ThumbnailSize(std::uint32_t width, std::uint32_t height) {
    MXKSize s{};
    if (height < width) {
        s.width = static_cast<std::uint32_t>(kThumbnailLongSide);
        s.height = static_cast<std::uint32_t>(double(height) * (kThumbnailLongSide / double(width)));
    } else {
        s.width = static_cast<std::uint32_t>(double(width) * (kThumbnailLongSide / double(height)));
        s.height = static_cast<std::uint32_t>(kThumbnailLongSide);
    }
    s.width = std::max(s.width, 1u);
    s.height = std::max(s.height, 1u);
    return s;
}

// Quality 10 per level, from 10 to 100.
std::uint32_t QualityOf(std::uint32_t level) {
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(std::uint64_t(level) * 10, 10, 100));
}

// A new empty hidden temporary beside the destination (the shared
// temporary pattern, so a start after a crash recognises it); removed again
// unless it was put in place.
class TempFileBeside {
public:
    TempFileBeside() = default;
    TempFileBeside(const TempFileBeside&) = delete;
    TempFileBeside& operator=(const TempFileBeside&) = delete;
    ~TempFileBeside() {
        if (!path_.empty() && !placed_)
            ::unlink(path_.c_str());
    }

    bool Create(const std::string& destination) {
        hlx::fs::UniqueFd fd(hlx::fs::CreateTemporaryBeside(destination, path_));
        if (fd.get() < 0)
            return false;
        destination_ = destination;
        return fd.Close();
    }

    const std::string& path() const { return path_; }

    // Flushes the finished file to the disk and renames it over the
    // destination with the mode of an ordinary new file.
    bool MoveIntoPlace() {
        placed_ = true;  // placed or removed by the helper either way
        return hlx::fs::PlaceTemporary(path_, destination_, hlx::fs::OrdinaryFileMode(), true) ==
               hlx::fs::ReplaceResult::Done;
    }

private:
    std::string path_;
    std::string destination_;
    bool placed_ = false;
};

// What the saved file says about itself.
struct SavedImage {
    std::uint32_t width;
    std::uint32_t height;
    EColorspaceEx colorspace;
    const void* iccProfile;
    std::uint64_t iccProfileSize;
    const char* software;
    const char16_t* sourcePath;
};

bool SetNumberAt(MXKFactory* factory, MXKMetadataWriter* writer, const char16_t* path, std::uint32_t number) {
    CoreObject<MXKValue> value;
    return factory->CreateValue(value.slot()) >= 0 && value.get() && value->SetNumber(number) >= 0 &&
           writer->SetValue(path, value.get()) >= 0;
}

bool SetTextAt(MXKFactory* factory, MXKMetadataWriter* writer, const char16_t* path, const char16_t* text) {
    CoreObject<MXKValue> value;
    return factory->CreateValue(value.slot()) >= 0 && value.get() && value->SetText(text) >= 0 &&
           writer->SetValue(path, value.get()) >= 0;
}

bool SetBytesAt(MXKFactory* factory, MXKMetadataWriter* writer, const char16_t* path, const std::uint8_t* bytes,
                std::uint32_t count) {
    CoreObject<MXKValue> value;
    const auto byteElement = static_cast<std::uint16_t>(kMXKTypeByteArray & ~kMXKTypeArray);
    return factory->CreateValue(value.slot()) >= 0 && value.get() && value->SetElements(byteElement, bytes, count) >= 0 &&
           writer->SetValue(path, value.get()) >= 0;
}

// Removing what is not there is no failure.
bool RemoveAt(MXKMetadataWriter* writer, const char16_t* path) {
    const std::int32_t status = writer->RemoveValue(path);
    return status >= 0 || status == kMXKErrNotFound;
}

// The software text as US-ASCII; false when it holds any other character.
bool AsciiToWide(const char* text, std::u16string& out) {
    out.clear();
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c > 0x7F)
            return false;
        out.push_back(static_cast<char16_t>(c));
    }
    return true;
}

// Tags that describe the pixels: their size, colour space and orientation.
bool DescribePixels(MXKFactory* f, MXKMetadataWriter* w, const SavedImage& image) {
    const bool adobe = image.colorspace == eColorspaceEx_AdobeRGB;
    // A JPEG's own frame gives the size; IFD0 carries none of its own.
    return RemoveAt(w, kImageWidthPath) && RemoveAt(w, kImageLengthPath) &&
           SetNumberAt(f, w, kPixelXDimensionPath, image.width) &&
           SetNumberAt(f, w, kPixelYDimensionPath, image.height) &&
           SetNumberAt(f, w, kColorSpacePath, adobe ? kExifColorSpaceUncalibrated : kExifColorSpaceSRGB) &&
           SetTextAt(f, w, kInteropIndexPath, adobe ? u"R03" : u"R98") &&
           SetBytesAt(f, w, kInteropVersionPath, kInteropVersion, sizeof kInteropVersion) &&
           RemoveAt(w, kOrientationPath) && SetNumberAt(f, w, kOrientationPath, kOrientationTopLeft);
}

// The profile goes with Adobe RGB only; a step that fails leaves it out.
void EmbedProfile(MXKFactory* factory, MXKMetadataWriter* writer, const SavedImage& image) {
    if (image.colorspace != eColorspaceEx_AdobeRGB || !image.iccProfile || image.iccProfileSize == 0)
        return;
    CoreObject<MXKValue> record;
    if (factory->CreateRecordValue(record.slot()) < 0 || !record.get())
        return;
    if (record->SetRecordBytes(image.iccProfile, image.iccProfileSize) < 0)
        return;
    writer->SetRecord(kIccProfileRecord, record.get());
}

// A text that is not US-ASCII is left out.
void WriteSoftware(MXKFactory* factory, MXKMetadataWriter* writer, const char* software) {
    if (!software || !*software)
        return;
    std::u16string wide;
    if (AsciiToWide(software, wide))
        SetTextAt(factory, writer, kSoftwarePath, wide.c_str());
}

// Writes the metadata of the saved file into the encoded stream: the
// source's metadata (without its lens block) when there is a source, then
// the tags that describe this image.
bool WriteSavedMetadata(MXKFactory* factory, MXKStream* output, const SavedImage& image) {
    CoreObject<MXKMetadataWriter> writer;
    if (factory->OpenMetadataWriter(output, nullptr, writer.slot()) < 0 || !writer.get())
        return false;
    if (image.sourcePath && *image.sourcePath) {
        CoreObject<MXKMetadataReader> reader;
        if (factory->OpenMetadataReader(image.sourcePath, nullptr, reader.slot()) < 0 || !reader.get())
            return false;
        // The directories are copied; the thumbnail stays the new image's.
        if (writer->CopyFrom(reader.get(), 0, kMXKCopyKeepThumbnail) < 0)
            return false;
        // The stereo lens calibration is not carried into exported stills.
        if (!RemoveAt(writer.get(), kLensBlockPath))
            return false;
    }
    EmbedProfile(factory, writer.get(), image);
    WriteSoftware(factory, writer.get(), image.software);
    if (!DescribePixels(factory, writer.get(), image))
        return false;
    return writer->Commit(0, 0) >= 0;
}

}  // namespace

namespace PNXMXKManagerDLL {

bool GetJPEGMainImageRGB24(const char16_t* path, std::uint32_t& width, std::uint32_t& height,
                           EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels) {
    try {
        FactoryRef factory;
        if (!path || !factory)
            return false;
        CoreObject<MXKStream> source;
        if (factory->CreateFileStream(path, kMXKFileStreamClassId, source.slot()) != 0 || !source.get())
            return false;
        MXKSize size{};
        if (!DecodeInto(factory.get(), source.get(), size, pixels))
            return false;
        colorspace = GetFileColorSpace(factory.get(), path);
        width = size.width;
        height = size.height;
        return true;
    } catch (...) {
        return false;
    }
}

bool GetJPEGMainImageRGB24ByRows(const char16_t* path, PNXJPEGRowReceiver& receiver, std::uint32_t& width,
                                 std::uint32_t& height, EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels) {
    try {
        FactoryRef factory;
        if (!path || !factory)
            return false;
        CoreObject<MXKStream> source;
        if (factory->CreateFileStream(path, kMXKFileStreamClassId, source.slot()) != 0 || !source.get())
            return false;
        // The receiver learns the colour space before the first row.
        const EColorspaceEx space = GetFileColorSpace(factory.get(), path);
        RowsToReceiver sink(receiver, space);
        MXKSize size{};
        if (!DecodeByRowsInto(factory.get(), source.get(), sink, size, pixels))
            return false;
        colorspace = space;
        width = size.width;
        height = size.height;
        return true;
    } catch (...) {
        return false;
    }
}

bool GetJPEGThumbnailImageRGB24(const char16_t* path, std::uint32_t& width, std::uint32_t& height,
                                EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels) {
    try {
        FactoryRef factory;
        if (!path || !factory)
            return false;
        CoreObject<MXKMetadataReader> reader;
        if (factory->OpenMetadataReader(path, nullptr, reader.slot()) != 0 || !reader.get())
            return false;
        CoreObject<MXKStream> thumbnail;
        if (!CreateMemoryStream(factory.get(), thumbnail))
            return false;
        std::uint32_t ignoredWidth = 0, ignoredHeight = 0;
        if (reader->GetThumbnail(thumbnail.get(), &ignoredWidth, &ignoredHeight) != 0)
            return false;
        MXKSize size{};
        if (!DecodeInto(factory.get(), thumbnail.get(), size, pixels))
            return false;
        colorspace = ColorSpaceOf(factory.get(), reader.get());
        width = size.width;
        height = size.height;
        return true;
    } catch (...) {
        return false;
    }
}

bool SaveJPEGImageRGB24(const char16_t* path, std::uint32_t width, std::uint32_t height, EColorspaceEx colorspace,
                        const PNXSimpleBinaryData& pixels, std::uint32_t quality, const void* iccProfile,
                        std::uint64_t iccProfileSize, const char* software, const char16_t* sourcePath) {
    try {
        if (!path || !*path || width == 0 || height == 0)
            return false;
        if (colorspace != eColorspaceEx_sRGB && colorspace != eColorspaceEx_AdobeRGB)
            return false;
        const std::uint64_t bytes = std::uint64_t(width) * height * 3;
        if (bytes > kMaxImageBytes || !pixels.data || pixels.size < bytes)
            return false;
        FactoryRef factory;
        if (!factory)
            return false;

        CoreObject<MXKImageCodec> codec;
        CoreObject<MXKStream> pixelStream, thumbnail;
        if (factory->CreateImageCodec(codec.slot()) < 0 || !codec.get() || !CreateMemoryStream(factory.get(), pixelStream) ||
            !CreateMemoryStream(factory.get(), thumbnail))
            return false;
        // The core's own stream reads the caller's pixels where they lie
        // (they outlive the stream, which goes with this call); another
        // stream gets a copy.
        CoreObject<MXKMemoryBlock> block;
        if (pixelStream->QueryInterface(kMXKMemoryBlockIid, block.voidSlot()) == 0 && block.get()) {
            if (block->LendBytes(pixels.data, bytes) < 0)
                return false;
        } else {
            std::uint32_t written = 0;
            if (pixelStream->Write(pixels.data, static_cast<std::uint32_t>(bytes), &written) < 0)
                return false;
        }
        const MXKSize size{width, height};
        const MXKSize thumbnailSize = ThumbnailSize(width, height);
        if (codec->Resize(pixelStream.get(), size, kMXKPixelFormatRGB24, thumbnailSize, kMXKResizeAreaAverage,
                          thumbnail.get()) < 0)
            return false;

        TempFileBeside temp;
        if (!temp.Create(hlx::text::Utf16ToUtf8(path)))
            return false;
        {
            CoreObject<MXKStream> output;
            const std::u16string tempPath = hlx::text::Utf8ToUtf16(temp.path());
            if (factory->CreateFileStream(tempPath.c_str(), kMXKFileStreamClassId, output.slot()) < 0 || !output.get())
                return false;
            if (codec->Encode(pixelStream.get(), size, kMXKPixelFormatRGB24, thumbnail.get(), thumbnailSize,
                              kMXKPixelFormatRGB24, kMXKEncodeExifThumbnail420, QualityOf(quality), output.get(), 0,
                              0) < 0)
                return false;
            const SavedImage image{width, height, colorspace, iccProfile, iccProfileSize, software, sourcePath};
            if (!WriteSavedMetadata(factory.get(), output.get(), image))
                return false;
        }  // the core closes the file here
        return temp.MoveIntoPlace();
    } catch (...) {
        return false;
    }
}

}  // namespace PNXMXKManagerDLL
