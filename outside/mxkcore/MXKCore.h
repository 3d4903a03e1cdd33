#pragma once
// Public interface of the image and metadata library core (libipTovinMXK.so).
//
// The core is loaded by absolute path and reached through one flat entry
// point, CreateObject(class id, interface id, out object), which hands out the
// factory. Every object follows one reference-counting model: each interface
// starts with QueryInterface, AddRef and Release, in that order; whoever
// receives an object owns one reference. Every operation returns a 32-bit
// status: 0 for success, negative for failure (kMXKErr... below). Objects are
// used by one thread at a time; different objects may be used concurrently.
//
// Metadata paths: "$(IFD)", "$(EXIF)", "$(GPS)", "$(MAKERNOTE)", "$(IFD1)"
// or "$(1stIFD)" (thumbnail directory) or "$(EXIF)/interop" (also
// "$(INTEROP)"), then "/{ushort=0xHHHH}" or "/{uint=0xHHHH}" with the tag
// number in hexadecimal (any number of digits), optionally "[n]" for the n-th
// element of an array; a leading "/" is accepted.
//
// Plug-ins (MXKPlugin.h): the core opens the metadata handling policy module
// libMetaRules.so by absolute path from its own folder, once per process,
// and asks its factory for a policy with the keys (format, model code). The
// format of a store is 0x0201 for a JPEG still, 0x0601 for an MP4 movie and
// 0x0801 for the raw movie container; the model code is maker-note tag
// 0x0010. Without the module the policy service is unavailable and property
// requests answer kMXKErrNotFound. Values reach plug-ins in the plug-in
// type codes, rationals denominator first; the paths a policy may ask of a
// file (Exif directories, JPEG parts such as "/app2/icc" and the frame size
// keys "/sof/{uint=0x10178}" (width) and "/sof/{uint=0x10179}" (height),
// movie boxes and fields) are listed in MxkFileStore.h. GetRecord of a
// number that is not one of the core's own records (below) asks the policy
// for that property and answers its completed value block (presence word
// 1), else kMXKErrNotFound. The maker-note
// directory is a plain TIFF IFD held in the Exif MakerNote tag (0x927C),
// its value offsets counting from the TIFF header like those of every other
// directory, in the same byte order.
//
// Movies (MP4 and the raw movie container) are read through the container
// parser: the main-image size is the first enabled video track's, and paths
// are answered from the maker's metadata box (uuid 85c0b687-820f-11e0-8111-
// f4ce462b6a48, at the top level or inside the movie box): first the Exif of
// the small JPEG in its QZTH/QZDA boxes, then the TIFF streams of its QMT1 to
// QMT4 boxes in that order. The thumbnail is the JPEG of its THMB box (else
// the QZDA JPEG).
#include <cstdint>

#include "platform/hlx_export.h"

struct MXKGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

inline bool operator==(const MXKGuid& a, const MXKGuid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// ---- Identifiers ----
// CreateObject: the core's class and its factory interface.
inline constexpr MXKGuid kMXKCoreClassId = {0x24C1C8C5, 0xB213, 0x3544, {0xBA, 0xF7, 0x8E, 0x9F, 0xAC, 0x32, 0x31, 0xAB}};
inline constexpr MXKGuid kMXKFactoryIid = {0x797C16A6, 0xFFDD, 0x6B40, {0x95, 0x91, 0xDF, 0x7A, 0xB8, 0x2E, 0x55, 0x2A}};
// Classes for MXKFactory::CreateFileStream and CreateInstance.
inline constexpr MXKGuid kMXKFileStreamClassId = {0x4CF37F9A, 0x988D, 0x0245, {0xB0, 0x7C, 0x0C, 0x92, 0x34, 0x01, 0x3C, 0x72}};
inline constexpr MXKGuid kMXKMemoryStreamClassId = {0x3567F2D0, 0x7C23, 0x4340, {0x82, 0xF2, 0xF1, 0x50, 0xC7, 0xE0, 0xEC, 0x52}};
// Interfaces.
inline constexpr MXKGuid kMXKUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr MXKGuid kMXKMetadataEntryIid = {0x98A38357, 0xBFAB, 0x6649, {0x92, 0xD1, 0x12, 0x80, 0xA6, 0xC6, 0x0E, 0xAB}};
inline constexpr MXKGuid kMXKMetadataReaderIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x01}};
inline constexpr MXKGuid kMXKMetadataWriterIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x02}};
inline constexpr MXKGuid kMXKValueIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x03}};
inline constexpr MXKGuid kMXKStreamIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x04}};
inline constexpr MXKGuid kMXKImageCodecIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x05}};
inline constexpr MXKGuid kMXKMemoryBlockIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x06}};
inline constexpr MXKGuid kMXKRowDecoderIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x07}};

// ---- Status words ----
inline constexpr std::int32_t kMXKOk = 0;
inline constexpr std::int32_t kMXKErrFail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kMXKErrNoInterface = static_cast<std::int32_t>(0x80004002);
inline constexpr std::int32_t kMXKErrPointer = static_cast<std::int32_t>(0x80004003);
inline constexpr std::int32_t kMXKErrInvalidArg = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kMXKErrOutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t kMXKErrNoClass = static_cast<std::int32_t>(0x80040111);
inline constexpr std::int32_t kMXKErrNotFound = static_cast<std::int32_t>(0x88A20001);    // no such path, record or item
inline constexpr std::int32_t kMXKErrBadFormat = static_cast<std::int32_t>(0x88A20002);   // damaged or unknown file
inline constexpr std::int32_t kMXKErrBadPath = static_cast<std::int32_t>(0x88A20003);     // metadata path syntax
inline constexpr std::int32_t kMXKErrWrongType = static_cast<std::int32_t>(0x88A20004);   // value holds another type
inline constexpr std::int32_t kMXKErrIo = static_cast<std::int32_t>(0x88A20005);          // read, write or open failed
inline constexpr std::int32_t kMXKErrShortRead = static_cast<std::int32_t>(0x88A20006);   // fewer bytes than asked
inline constexpr std::int32_t kMXKErrTooLarge = static_cast<std::int32_t>(0x88A20007);    // beyond the core's limits
inline constexpr std::int32_t kMXKErrUnsupported = static_cast<std::int32_t>(0x88A20008); // format, mode or option

// ---- Value types (MXKValue::GetType) ----
inline constexpr std::uint16_t kMXKTypeEmpty = 0;
inline constexpr std::uint16_t kMXKTypeText = 2;
inline constexpr std::uint16_t kMXKTypeU16 = 3;
inline constexpr std::uint16_t kMXKTypeU32 = 4;
inline constexpr std::uint16_t kMXKTypeURational = 5;   // numerator, denominator (u32 each)
inline constexpr std::uint16_t kMXKTypeI16 = 8;
inline constexpr std::uint16_t kMXKTypeI32 = 9;
inline constexpr std::uint16_t kMXKTypeSRational = 10;  // numerator, denominator (i32 each)
inline constexpr std::uint16_t kMXKTypeU8 = 0x11;
inline constexpr std::uint16_t kMXKTypeF32 = 0x14;
inline constexpr std::uint16_t kMXKTypeF64 = 0x15;
inline constexpr std::uint16_t kMXKTypeI8 = 0x10;
inline constexpr std::uint16_t kMXKTypeRecord = 0x41;   // bytes of a numbered record
inline constexpr std::uint16_t kMXKTypeCollection = 0x42;
inline constexpr std::uint16_t kMXKTypeArray = 0x1000;  // flag: array of the element type
inline constexpr std::uint16_t kMXKTypeU16Array = 0x1003;
inline constexpr std::uint16_t kMXKTypeU32Array = 0x1004;
inline constexpr std::uint16_t kMXKTypeByteArray = 0x1007;  // BYTE and UNDEFINED tags

// ---- Numbered records (MXKMetadataReader::GetRecord) ----
// Main-image information, 16 bytes, host byte order:
//   0 u32 main image present (1 a JPEG frame, 2 a movie's video track),
//   4 u16 components,
//   6 u16 bits per sample, 8 u16 width, 10 u16 height, 12 u32 SOF marker
//   (components, bits and marker 0 for movies).
inline constexpr std::uint32_t kMXKRecordMainImage = 0x80000005;
// Colour space, 12 bytes: 0 u32 where it came from (1 Exif ColorSpace,
//   2 the interoperability index "R03"), 4 u32 the Exif ColorSpace value,
//   8 u16 colour space: 1 sRGB, 2 Adobe RGB, 0 neither.
inline constexpr std::uint32_t kMXKRecordColorSpace = 0x80000013;
// The embedded ICC profile's bytes (APP2 "ICC_PROFILE" chunks joined).
inline constexpr std::uint32_t kMXKRecordIccProfile = 0x80000015;

// Codes of the entries that Enumerate lists (see the core's catalogue).
inline constexpr std::uint32_t kMXKEntryGroupBase = 0x20000000;
inline constexpr std::uint32_t kMXKEntryPropertyBase = 0x40000000;

// ---- Image codec constants ----
inline constexpr std::uint32_t kMXKPixelFormatRGB24 = 1041;  // R, G, B bytes, rows packed (width * 3)
// Encoding option 515 (0x203): 4:2:0 chroma subsampling (low byte 3) with an
// Exif APP1 segment that carries the thumbnail (0x200).
inline constexpr std::uint32_t kMXKEncodeExifThumbnail420 = 515;
inline constexpr std::uint32_t kMXKResizeNearest = 1;
inline constexpr std::uint32_t kMXKResizeAreaAverage = 2;

// CopyFrom modes: 0 copies every directory including the thumbnail; 1 keeps
// the writer's own thumbnail directory (the image it was encoded with); 2
// runs the policy plug-in's migration from the reader's file into the
// writer's, with `reserved` as its option 0 (a signed number: below 0 drops
// the focal-plane resolution and blanks the AF layout). Without the plug-in
// mode 2 answers kMXKErrUnsupported.
// SetRecord of a number that is not one of the core's own records sets that
// property through the policy (its set phase) from the record's value
// block; an empty record deletes the property (its delete phase).
inline constexpr std::uint32_t kMXKCopyAll = 0;
inline constexpr std::uint32_t kMXKCopyKeepThumbnail = 1;
inline constexpr std::uint32_t kMXKCopyMigrate = 2;

struct MXKSize {
    std::uint32_t width;
    std::uint32_t height;
};

// ---- Interfaces ----
class HLX_EXPORT MXKUnknown {
public:
    virtual std::int32_t QueryInterface(const MXKGuid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~MXKUnknown() = default;
};

class HLX_EXPORT MXKStream : public MXKUnknown {
public:
    // Reads count bytes at the position; fewer available is kMXKErrShortRead
    // (read then holds what was read).
    virtual std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    // Writes count bytes at the position (appending at the end).
    virtual std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
    virtual std::int32_t Seek(std::uint64_t position) = 0;
    virtual std::int32_t GetSize(std::uint64_t* size) = 0;
    // Cuts or extends (with zeros) the stream to size bytes.
    virtual std::int32_t SetSize(std::uint64_t size) = 0;
    virtual std::int32_t GetPosition(std::uint64_t* position) = 0;

protected:
    ~MXKStream() = default;
};

// Answered by the core's memory stream (QueryInterface kMXKMemoryBlockIid).
class HLX_EXPORT MXKMemoryBlock : public MXKUnknown {
public:
    // Hands the stream's whole content to the caller as one block of the
    // process heap, which the caller releases with std::free (null when the
    // stream is empty); the stream is left empty, at position 0. Taking a
    // decoded image this way saves the copy a Read into new memory makes.
    virtual std::int32_t TakeBytes(std::uint8_t** data, std::uint64_t* size) = 0;
    // Makes the stream's content the caller's `size` bytes at `data`, read
    // where they lie (position 0): the caller keeps them unchanged and alive
    // until the stream is released or changed. A write, SetSize or TakeBytes
    // first copies them into the stream's own memory. Handing pixels to the
    // codec this way saves the copy a Write makes.
    virtual std::int32_t LendBytes(const void* data, std::uint64_t size) = 0;

protected:
    ~MXKMemoryBlock() = default;
};

class HLX_EXPORT MXKValue : public MXKUnknown {
public:
    virtual std::int32_t GetType(std::uint16_t* type) = 0;
    virtual std::int32_t GetArrayInfo(std::uint32_t* count) = 0;
    virtual std::uint32_t GetRecordSize() = 0;
    virtual std::int32_t SetNumber(std::uint32_t number) = 0;
    virtual std::int32_t SetText(const char16_t* text) = 0;
    virtual std::int32_t SetRecordBytes(const void* bytes, std::uint64_t count) = 0;
    virtual std::int32_t GetRecordBytes(const std::uint8_t** bytes, std::uint64_t* count) = 0;
    virtual std::int32_t GetU32(std::uint32_t* value) = 0;
    virtual std::int32_t GetU16(std::uint16_t* value) = 0;
    virtual std::int32_t GetText(const char16_t** text) = 0;
    virtual std::int32_t GetEntries(MXKUnknown* const** entries, std::uint32_t* count) = 0;
    virtual std::int32_t GetU32Array(const std::uint32_t** elements, std::uint32_t* count) = 0;
    virtual std::int32_t GetU16Array(const std::uint16_t** elements, std::uint32_t* count) = 0;
    virtual std::int32_t GetByteArray(const std::uint8_t** bytes, std::uint32_t* count) = 0;
    // Any numeric value or array in host order: elements, their count and
    // element size (rationals: 8 bytes, numerator first).
    virtual std::int32_t GetElements(const void** elements, std::uint32_t* count, std::uint32_t* elementSize) = 0;
    // Typed setters for arrays (element type without kMXKTypeArray).
    virtual std::int32_t SetElements(std::uint16_t type, const void* elements, std::uint32_t count) = 0;

protected:
    ~MXKValue() = default;
};

class HLX_EXPORT MXKMetadataEntry : public MXKUnknown {
public:
    virtual std::uint32_t GetCode() = 0;
    virtual bool IsItem() = 0;
    virtual std::int32_t GetText1(MXKValue* value) = 0;  // name
    virtual std::int32_t GetText2(MXKValue* value) = 0;  // value as display text
    virtual std::int32_t GetText3(MXKValue* value) = 0;  // metadata path (empty for groups)
    virtual std::int32_t GetChild(std::uint32_t index, MXKMetadataEntry** child) = 0;
    virtual std::uint32_t GetChildCount() = 0;
    virtual bool HasChildren() = 0;

protected:
    ~MXKMetadataEntry() = default;
};

class HLX_EXPORT MXKMetadataReader : public MXKUnknown {
public:
    virtual std::int32_t GetValue(const char16_t* path, MXKValue* value) = 0;
    virtual std::int32_t GetRecord(std::uint32_t number, MXKValue* value) = 0;
    // Writes the embedded thumbnail's encoded bytes into the stream; width and
    // height (when known, else 0) go to the two words.
    virtual std::int32_t GetThumbnail(MXKStream* stream, std::uint32_t* width, std::uint32_t* height) = 0;
    virtual std::int32_t Enumerate(MXKValue* collection, std::uint32_t flags) = 0;

protected:
    ~MXKMetadataReader() = default;
};

class HLX_EXPORT MXKMetadataWriter : public MXKUnknown {
public:
    virtual std::int32_t SetValue(const char16_t* path, MXKValue* value) = 0;
    virtual std::int32_t SetRecord(std::uint32_t number, MXKValue* value) = 0;
    virtual std::int32_t RemoveValue(const char16_t* path) = 0;
    // Rewrites the stream the writer was opened on with the edited metadata.
    virtual std::int32_t Commit(std::uint32_t reserved1, std::uint32_t reserved2) = 0;
    virtual std::int32_t CopyFrom(MXKMetadataReader* reader, std::uint32_t reserved, std::uint32_t mode) = 0;

protected:
    ~MXKMetadataWriter() = default;
};

class HLX_EXPORT MXKImageCodec : public MXKUnknown {
public:
    // Decodes a JPEG into RGB24 (kMXKPixelFormatRGB24) appended to destination.
    virtual std::int32_t Decode(MXKStream* source, MXKStream* destination, MXKSize* size, std::uint32_t* format,
                                std::uint32_t reserved1, std::uint32_t reserved2) = 0;
    virtual std::int32_t Encode(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKStream* thumbnail,
                                MXKSize thumbnailSize, std::uint32_t thumbnailFormat, std::uint32_t option,
                                std::uint32_t quality, MXKStream* destination, std::uint32_t reserved1,
                                std::uint32_t reserved2) = 0;
    virtual std::int32_t Resize(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKSize newSize,
                                std::uint32_t mode, MXKStream* destination) = 0;

protected:
    ~MXKImageCodec() = default;
};

// Told of an image's rows as MXKRowDecoder::DecodeRows makes them, on the
// decoding thread. The codec holds it only during that call, so it carries
// no reference count.
class HLX_EXPORT MXKRowSink {
public:
    // Before the first row: the image's size and pixel format. A failure
    // status ends the decode with that status.
    virtual std::int32_t BeginRows(MXKSize size, std::uint32_t format) = 0;
    // Rows [first, first + count) are decoded, packed at width * 3 from
    // `rows`: the bytes the destination will hold. Rows arrive top to
    // bottom, each once. The sink may change them in place, on any thread,
    // until its EndRows returns. A failure status ends the decode with it.
    virtual std::int32_t RowsDecoded(std::uint8_t* rows, std::uint32_t first, std::uint32_t count) = 0;
    // Once after a BeginRows that succeeded, with the decode's status
    // (kMXKOk when every row arrived), before the rows are handed to the
    // destination or released: the sink is done with them when it returns.
    // A failure status fails a decode that succeeded.
    virtual std::int32_t EndRows(std::int32_t status) = 0;

protected:
    ~MXKRowSink() = default;
};

// Answered by the core's image codec (QueryInterface kMXKRowDecoderIid).
class HLX_EXPORT MXKRowDecoder : public MXKUnknown {
public:
    // MXKImageCodec::Decode, telling the sink of the rows as they are
    // decoded, so that work on the first rows can go on while the decoder
    // makes the rest. The pixels and the failures are Decode's.
    virtual std::int32_t DecodeRows(MXKStream* source, MXKStream* destination, MXKRowSink* sink, MXKSize* size,
                                    std::uint32_t* format) = 0;

protected:
    ~MXKRowDecoder() = default;
};

class HLX_EXPORT MXKFactory : public MXKUnknown {
public:
    virtual std::int32_t OpenMetadataReader(const char16_t* path, void* reserved, MXKMetadataReader** reader) = 0;
    virtual std::int32_t OpenMetadataWriter(MXKStream* stream, void* reserved, MXKMetadataWriter** writer) = 0;
    virtual std::int32_t CreateFileStream(const char16_t* path, const MXKGuid& classId, MXKStream** stream) = 0;
    // The memory-stream class gives an MXKStream.
    virtual std::int32_t CreateInstance(const MXKGuid& classId, void** object) = 0;
    virtual std::int32_t CreateImageCodec(MXKImageCodec** codec) = 0;
    virtual std::int32_t CreateRecordValue(MXKValue** value) = 0;
    virtual std::int32_t CreateValue(MXKValue** value) = 0;
    // A reader over an encoded image held in a stream (the same as a file).
    virtual std::int32_t OpenMetadataReaderOnStream(MXKStream* stream, void* reserved, MXKMetadataReader** reader) = 0;

protected:
    ~MXKFactory() = default;
};

// The entry point's type, for whoever resolves it by name ("CreateObject").
using MXKCreateObjectFunc = std::int32_t (*)(const MXKGuid* classId, const MXKGuid* iid, void** object);
