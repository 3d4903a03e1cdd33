#pragma once
// The core's objects as its plug-ins see them. The core loads the metadata
// handling policy module and the property-format modules from its own folder
// and hands them these objects; a plug-in holds a reference only for the
// length of one call.
//
// Every table begins with QueryInterface, AddRef and Release (slots 0 to 2).
// The slot order below is the contract: slots the plug-ins never call are
// kept as reserved entries so that the numbered ones stay in place. Results
// are 32-bit codes, negative for failures; texts are UTF-16 and terminated.
//
// Rationals (types 5 and 10) travel as two 32-bit words, the denominator
// first; a zero denominator means no value.
#include <cstdint>

#include "outside/mxkcore/MXKCore.h"

namespace mxkplug {

using Result = std::int32_t;

// A store answers a path without a value with 0x88A20081 and an element index
// past the end of the array with 0x88A20082; the policy module's programs go
// on to their next source on both (their low 16 bits are tolerated).
inline constexpr Result kErrNoValue = static_cast<Result>(0x88A20081);
inline constexpr Result kErrIndexPastEnd = static_cast<Result>(0x88A20082);

struct HLX_EXPORT Unknown {
    virtual Result QueryInterface(const MXKGuid* iid, void** out) = 0;
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    ~Unknown() = default;
};

// Value type codes: the low byte is the element type, 0x1000 marks an array.
enum ValueType : std::uint32_t {
    kTypeNone = 0,
    kTypeUInt8 = 1,
    kTypeText = 2,
    kTypeUInt16 = 3,
    kTypeUInt32 = 4,
    kTypeRational = 5,
    kTypeInt8 = 6,
    kTypeByte = 7,
    kTypeInt16 = 8,
    kTypeInt32 = 9,
    kTypeSRational = 10,
    kTypeFloat = 11,
    kTypeDouble = 12,
    kTypeOpaque = 13,  // an object reference; never converted
    kTypeUInt64 = 14,
    kTypeInt64 = 15,
    kTypeArray = 0x1000,
};

// Identifiers.
inline constexpr MXKGuid kValueBufferIid = {0xB983D108, 0x97D8, 0xC44A, {0x85, 0xD5, 0x13, 0x81, 0x03, 0x2C, 0x8C, 0x99}};
inline constexpr MXKGuid kStoreValueBufferClassId = {0xFAD43659, 0x8D8B, 0x7E41, {0x99, 0x93, 0x3C, 0x26, 0xFF, 0xAE, 0xC1, 0xF5}};
inline constexpr MXKGuid kMigrationClassId = {0x73C4D18E, 0x9E01, 0xA144, {0x9C, 0xCD, 0x4F, 0x3E, 0xA2, 0x81, 0x92, 0xBE}};
inline constexpr MXKGuid kMigrationIid = {0x3567F2D0, 0x7C23, 0x4340, {0x82, 0xF2, 0xF1, 0x50, 0xC7, 0xE0, 0xEC, 0x52}};
inline constexpr MXKGuid kPropertyItemIid = {0x59FF5D95, 0x781C, 0x6943, {0xA1, 0x92, 0x2B, 0x47, 0xF4, 0xE2, 0x12, 0x21}};
inline constexpr MXKGuid kFactoryValueBufferClassId = {0x7B37768D, 0x60AA, 0x254A, {0xA1, 0xFD, 0x6E, 0x47, 0x7F, 0xE2, 0xA4, 0xCA}};
inline constexpr MXKGuid kPropertyDisplayClassId = {0x38689CC6, 0x6000, 0xE54E, {0x95, 0x11, 0xFA, 0x75, 0x4D, 0xEE, 0xE0, 0x20}};
// Interfaces of the store, its accessor and the migration options (the core's own).
inline constexpr MXKGuid kMetadataStoreIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x11}};
inline constexpr MXKGuid kMetadataAccessorIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x12}};
inline constexpr MXKGuid kMigrateOptionsIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x13}};
inline constexpr MXKGuid kPropertyDisplayIid = {0x98A38357, 0xBFAB, 0x6649, {0x92, 0xD1, 0x12, 0x80, 0xA6, 0xC6, 0x0E, 0xAB}};
inline constexpr MXKGuid kCoreObjectFactoryIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x14}};
inline constexpr MXKGuid kPropertyIdListIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7A, 0x15}};

// One typed scalar or array. Four blocks of fifteen slots follow Clear, one
// slot per type in the order 13, 12, 11, 10, 9, 8, 6, 5, 4, 3, 2, 1, 15, 14,
// 7: scalar setters (8-22), array setters (23-37), scalar getters (38-52),
// array getters (53-67). Two-word types are passed as (first word, second
// word); for the 64-bit types the first word is the low one. Array getters
// answer the buffer's own elements, valid until the buffer changes. Arrays of
// type 2 are arrays of terminated strings.
struct HLX_EXPORT ValueBuffer : Unknown {
    virtual Result GetType(std::uint32_t* type) = 0;                       // 3
    virtual Result Reserved4() = 0;                                         // 4
    virtual Result Reserved5() = 0;                                         // 5
    virtual Result Reserved6() = 0;                                         // 6
    virtual Result Clear() = 0;                                             // 7
    // scalar setters
    virtual Result SetOpaque(Unknown* object) = 0;                          // 8
    virtual Result SetDouble(double v) = 0;                                 // 9
    virtual Result SetFloat(float v) = 0;                                   // 10
    virtual Result SetSRational(std::uint32_t w0, std::uint32_t w1) = 0;    // 11
    virtual Result SetInt32(std::int32_t v) = 0;                            // 12
    virtual Result SetInt16(std::int16_t v) = 0;                            // 13
    virtual Result SetInt8(std::int8_t v) = 0;                              // 14
    virtual Result SetRational(std::uint32_t w0, std::uint32_t w1) = 0;     // 15
    virtual Result SetUInt32(std::uint32_t v) = 0;                          // 16
    virtual Result SetUInt16(std::uint16_t v) = 0;                          // 17
    virtual Result SetText(const char16_t* text) = 0;                       // 18
    virtual Result SetUInt8(std::uint8_t v) = 0;                            // 19
    virtual Result SetInt64(std::uint32_t low, std::uint32_t high) = 0;     // 20
    virtual Result SetUInt64(std::uint32_t low, std::uint32_t high) = 0;    // 21
    virtual Result SetByte(std::uint8_t v) = 0;                             // 22
    // array setters (elements are copied)
    virtual Result SetOpaqueArray(Unknown* const* v, std::uint32_t n) = 0;          // 23
    virtual Result SetDoubleArray(const double* v, std::uint32_t n) = 0;            // 24
    virtual Result SetFloatArray(const float* v, std::uint32_t n) = 0;              // 25
    virtual Result SetSRationalArray(const std::uint32_t* v, std::uint32_t n) = 0;  // 26 (2n words)
    virtual Result SetInt32Array(const std::int32_t* v, std::uint32_t n) = 0;       // 27
    virtual Result SetInt16Array(const std::int16_t* v, std::uint32_t n) = 0;       // 28
    virtual Result SetInt8Array(const std::int8_t* v, std::uint32_t n) = 0;         // 29
    virtual Result SetRationalArray(const std::uint32_t* v, std::uint32_t n) = 0;   // 30 (2n words)
    virtual Result SetUInt32Array(const std::uint32_t* v, std::uint32_t n) = 0;     // 31
    virtual Result SetUInt16Array(const std::uint16_t* v, std::uint32_t n) = 0;     // 32
    virtual Result SetTextArray(const char16_t* const* v, std::uint32_t n) = 0;     // 33
    virtual Result SetUInt8Array(const std::uint8_t* v, std::uint32_t n) = 0;       // 34
    virtual Result SetInt64Array(const std::uint32_t* v, std::uint32_t n) = 0;      // 35 (2n words)
    virtual Result SetUInt64Array(const std::uint32_t* v, std::uint32_t n) = 0;     // 36 (2n words)
    virtual Result SetByteArray(const std::uint8_t* v, std::uint32_t n) = 0;        // 37
    // scalar getters
    virtual Result GetOpaque(Unknown** object) = 0;                         // 38 (adds a reference)
    virtual Result GetDouble(double* v) = 0;                                // 39
    virtual Result GetFloat(float* v) = 0;                                  // 40
    virtual Result GetSRational(std::uint32_t* w0, std::uint32_t* w1) = 0;  // 41
    virtual Result GetInt32(std::int32_t* v) = 0;                           // 42
    virtual Result GetInt16(std::int16_t* v) = 0;                           // 43
    virtual Result GetInt8(std::int8_t* v) = 0;                             // 44
    virtual Result GetRational(std::uint32_t* w0, std::uint32_t* w1) = 0;   // 45
    virtual Result GetUInt32(std::uint32_t* v) = 0;                         // 46
    virtual Result GetUInt16(std::uint16_t* v) = 0;                         // 47
    virtual Result GetText(const char16_t** text) = 0;                      // 48
    virtual Result GetUInt8(std::uint8_t* v) = 0;                           // 49
    virtual Result GetInt64(std::uint32_t* low, std::uint32_t* high) = 0;   // 50
    virtual Result GetUInt64(std::uint32_t* low, std::uint32_t* high) = 0;  // 51
    virtual Result GetByte(std::uint8_t* v) = 0;                            // 52
    // array getters
    virtual Result GetOpaqueArray(Unknown* const** v, std::uint32_t* n) = 0;            // 53
    virtual Result GetDoubleArray(const double** v, std::uint32_t* n) = 0;              // 54
    virtual Result GetFloatArray(const float** v, std::uint32_t* n) = 0;                // 55
    virtual Result GetSRationalArray(const std::uint32_t** v, std::uint32_t* n) = 0;    // 56
    virtual Result GetInt32Array(const std::int32_t** v, std::uint32_t* n) = 0;         // 57
    virtual Result GetInt16Array(const std::int16_t** v, std::uint32_t* n) = 0;         // 58
    virtual Result GetInt8Array(const std::int8_t** v, std::uint32_t* n) = 0;           // 59
    virtual Result GetRationalArray(const std::uint32_t** v, std::uint32_t* n) = 0;     // 60
    virtual Result GetUInt32Array(const std::uint32_t** v, std::uint32_t* n) = 0;       // 61
    virtual Result GetUInt16Array(const std::uint16_t** v, std::uint32_t* n) = 0;       // 62
    virtual Result GetTextArray(const char16_t* const** v, std::uint32_t* n) = 0;       // 63
    virtual Result GetUInt8Array(const std::uint8_t** v, std::uint32_t* n) = 0;         // 64
    virtual Result GetInt64Array(const std::uint32_t** v, std::uint32_t* n) = 0;        // 65
    virtual Result GetUInt64Array(const std::uint32_t** v, std::uint32_t* n) = 0;       // 66
    virtual Result GetData(const std::uint8_t** bytes, std::uint32_t* n) = 0;           // 67

protected:
    ~ValueBuffer() = default;
};


// The bytes of one property value (a value block). Getters read at a byte
// offset and fail past the end; writers grow the item to hold what they
// write. Rationals are read and written as (denominator, numerator) words.
struct HLX_EXPORT PropertyItem : Unknown {
    virtual Result Reserved3() = 0;                                                  // 3
    virtual Result SetSize(std::uint32_t bytes) = 0;                                 // 4
    virtual Result GetSize(std::uint32_t* bytes) = 0;                                // 5
    virtual Result Reserved6() = 0;
    virtual Result Reserved7() = 0;
    virtual Result Reserved8() = 0;
    virtual Result Reserved9() = 0;
    virtual Result Reserved10() = 0;
    virtual Result Reserved11() = 0;
    virtual Result Reserved12() = 0;
    virtual Result Reserved13() = 0;
    virtual Result Reserved14() = 0;
    virtual Result Reserved15() = 0;
    virtual Result Reserved16() = 0;
    virtual Result Reserved17() = 0;
    virtual Result Reserved18() = 0;
    virtual Result Reserved19() = 0;
    virtual Result Reserved20() = 0;
    virtual Result ReadArray(std::uint32_t offset, std::uint32_t type, std::uint32_t count, ValueBuffer* out) = 0;  // 21
    virtual Result GetDouble(std::uint32_t offset, double* v) = 0;                   // 22
    virtual Result GetFloat(std::uint32_t offset, float* v) = 0;                     // 23
    virtual Result GetSRational(std::uint32_t offset, std::uint32_t* words) = 0;     // 24 (two words)
    virtual Result GetInt32(std::uint32_t offset, std::int32_t* v) = 0;              // 25
    virtual Result GetInt16(std::uint32_t offset, std::int16_t* v) = 0;              // 26
    virtual Result Reserved27() = 0;
    virtual Result GetRational(std::uint32_t offset, std::uint32_t* words) = 0;      // 28 (two words)
    virtual Result GetUInt32(std::uint32_t offset, std::uint32_t* v) = 0;            // 29
    virtual Result GetUInt16(std::uint32_t offset, std::uint16_t* v) = 0;            // 30
    virtual Result Reserved31() = 0;
    virtual Result WriteValue(std::uint32_t offset, ValueBuffer* value) = 0;         // 32
    virtual Result WriteBytes(std::uint32_t offset, const void* data, std::uint32_t length) = 0;  // 33
    virtual Result Reserved34() = 0;
    virtual Result Reserved35() = 0;
    virtual Result WriteSRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) = 0;  // 36
    virtual Result WriteInt32(std::uint32_t offset, std::int32_t v) = 0;             // 37
    virtual Result WriteInt16(std::uint32_t offset, std::int16_t v) = 0;             // 38
    virtual Result Reserved39() = 0;
    virtual Result WriteRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) = 0;   // 40
    virtual Result WriteUInt32(std::uint32_t offset, std::uint32_t v) = 0;           // 41
    virtual Result WriteUInt16(std::uint32_t offset, std::uint16_t v) = 0;           // 42
    virtual Result Reserved43() = 0;
    // The block's state: presence word and payload length.
    virtual Result GetState(std::uint32_t* presence, std::uint32_t* length) = 0;     // 44

protected:
    ~PropertyItem() = default;
};

struct MetadataAccessor;

// One image file's metadata.
struct HLX_EXPORT MetadataStore : Unknown {
    virtual std::uint32_t GetModelCode() = 0;                                        // 3
    virtual std::uint32_t GetFormat() = 0;                                           // 4
    virtual Result Reserved5() = 0;                                                  // 5
    virtual Result Reserved6() = 0;                                                  // 6
    virtual Result CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) = 0;  // 7
    virtual Result GetAccessor(MetadataAccessor** out) = 0;                          // 8
    virtual Result GetValue(const char16_t* path, ValueBuffer* value) = 0;           // 9
    virtual Result SetValue(const char16_t* path, ValueBuffer* value) = 0;           // 10
    virtual Result RemoveValue(const char16_t* path) = 0;                            // 11

protected:
    ~MetadataStore() = default;
};

struct HLX_EXPORT MetadataAccessor : Unknown {
    virtual Result Reserved3() = 0;                                                  // 3
    virtual Result GetValue(const char16_t* path, ValueBuffer* value) = 0;           // 4
    virtual Result Reserved5() = 0;                                                  // 5
    virtual Result SetValue(const char16_t* path, ValueBuffer* value) = 0;           // 6
    virtual Result Reserved7() = 0;                                                  // 7
    virtual Result RemoveValue(const char16_t* path) = 0;                            // 8
    virtual Result Reserved9() = 0;                                                  // 9
    virtual Result Reserved10() = 0;                                                 // 10
    virtual Result Reserved11() = 0;                                                 // 11
    virtual Result Reserved12() = 0;                                                 // 12
    virtual Result Reserved13() = 0;                                                 // 13
    virtual Result HasValue(const char16_t* path, bool* present) = 0;                // 14

protected:
    ~MetadataAccessor() = default;
};

// One display entry of a property: its id, validity, three texts (name,
// value, unit) and child entries. It is the core's catalogue entry object
// (MXKMetadataEntry, the same identifier) seen through the plug-in types:
// slots 3 to 10 read what that interface reads, 11 to 19 fill it.
struct HLX_EXPORT PropertyDisplay : Unknown {
    virtual std::uint32_t GetPropertyId() = 0;                                       // 3
    virtual bool IsValid() = 0;                                                      // 4
    virtual Result GetName(ValueBuffer* text) = 0;                                   // 5
    virtual Result GetValueText(ValueBuffer* text) = 0;                              // 6
    virtual Result GetUnitText(ValueBuffer* text) = 0;                               // 7
    virtual Result GetChild(std::uint32_t index, PropertyDisplay** child) = 0;       // 8
    virtual std::uint32_t GetChildCount() = 0;                                       // 9
    virtual bool HasChildren() = 0;                                                  // 10
    virtual Result SetPropertyId(std::uint32_t id) = 0;                              // 11
    virtual Result SetValid(bool valid) = 0;                                         // 12
    virtual Result SetName(const char16_t* text) = 0;                                // 13
    virtual Result SetValueText(const char16_t* text) = 0;                           // 14
    virtual Result SetUnitText(const char16_t* text) = 0;                            // 15
    // Attaches a display of this core (one more reference to it).
    virtual Result AddChild(PropertyDisplay* child) = 0;                             // 16
    virtual Result Reserved17() = 0;                                                 // 17
    virtual std::uint32_t IsValidityFixed() = 0;                                     // 18 (bit 0)
    virtual Result SetValidityFixed(bool fixed) = 0;                                 // 19

protected:
    ~PropertyDisplay() = default;
};

// Makes the objects a property-format plug-in fills: value buffers (class
// kFactoryValueBufferClassId) and displays (class kPropertyDisplayClassId).
struct HLX_EXPORT CoreObjectFactory : Unknown {
    virtual Result CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) = 0;  // 3

protected:
    ~CoreObjectFactory() = default;
};

// Receives a list of property ids (the ids are copied).
struct HLX_EXPORT PropertyIdList : Unknown {
    virtual Result Reserved3() = 0;
    virtual Result Reserved4() = 0;
    virtual Result Reserved5() = 0;
    virtual Result Reserved6() = 0;
    virtual Result Reserved7() = 0;
    virtual Result Reserved8() = 0;
    virtual Result Reserved9() = 0;
    virtual Result Reserved10() = 0;
    virtual Result Reserved11() = 0;
    virtual Result Reserved12() = 0;
    virtual Result Reserved13() = 0;
    virtual Result Reserved14() = 0;
    virtual Result Reserved15() = 0;
    virtual Result Reserved16() = 0;
    virtual Result Reserved17() = 0;
    virtual Result Reserved18() = 0;
    virtual Result Reserved19() = 0;
    virtual Result Reserved20() = 0;
    virtual Result Reserved21() = 0;
    virtual Result Reserved22() = 0;
    virtual Result Reserved23() = 0;
    virtual Result Reserved24() = 0;
    virtual Result Reserved25() = 0;
    virtual Result Reserved26() = 0;
    virtual Result Reserved27() = 0;
    virtual Result Reserved28() = 0;
    virtual Result Reserved29() = 0;
    virtual Result Reserved30() = 0;
    virtual Result SetIds(const std::uint32_t* ids, std::uint32_t count) = 0;        // 31

protected:
    ~PropertyIdList() = default;
};

struct HLX_EXPORT MigrateOptions : Unknown {
    virtual Result GetOption(std::uint32_t index, std::uint32_t* value) = 0;         // 3

protected:
    ~MigrateOptions() = default;
};

}  // namespace mxkplug
