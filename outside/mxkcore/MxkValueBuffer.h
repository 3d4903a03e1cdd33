/*
 * Holds one typed value, a scalar or an array, behind a reference-counted plug-in interface. The
 * type number says what the buffer holds and is 0 while it is empty; numbers lie in one block of
 * 8-byte words, texts and object pointers in vectors of their own. Plug-ins go through the setters
 * and getters, which come as one pair for each scalar and array type, while the core can also
 * reach numeric elements without naming a type and copy a whole buffer or one element across.
 * Type, count and payload describe one value together, so a change to one has to keep the others
 * in step.
 */
#pragma once
// The core's typed value buffer as handed to plug-ins.
#include <atomic>
#include <string>
#include <vector>

#include "outside/mxkcore/MXKPlugin.h"

namespace hlx::mxk {

// Makes an empty buffer (type 0) holding one reference.
mxkplug::Result CreateValueBuffer(mxkplug::ValueBuffer** out);

// The atomic member deletes the implicit copy constructor and assignment, so contents pass from
// one buffer to another through CopyFrom, ElementFrom and SetElementFrom.
class ValueBufferImpl final : public mxkplug::ValueBuffer {
public:
    mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
    // fetch_add returns the count before the addition, so the + 1 gives the caller the new one: a
    // fresh buffer holds 1 and its first AddRef returns 2.
    std::int32_t AddRef() override { return refs_.fetch_add(1) + 1; }
    std::int32_t Release() override;

    mxkplug::Result GetType(std::uint32_t* type) override;
    mxkplug::Result Reserved4() override;
    mxkplug::Result Reserved5() override;
    mxkplug::Result Reserved6() override;
    mxkplug::Result Clear() override;

    mxkplug::Result SetOpaque(mxkplug::Unknown* object) override;
    mxkplug::Result SetDouble(double v) override;
    mxkplug::Result SetFloat(float v) override;
    // Both rational kinds travel as two 32-bit words, and both take them as unsigned; the signed
    // kind differs by its type, not by its parameters.
    mxkplug::Result SetSRational(std::uint32_t w0, std::uint32_t w1) override;
    mxkplug::Result SetInt32(std::int32_t v) override;
    mxkplug::Result SetInt16(std::int16_t v) override;
    mxkplug::Result SetInt8(std::int8_t v) override;
    mxkplug::Result SetRational(std::uint32_t w0, std::uint32_t w1) override;
    mxkplug::Result SetUInt32(std::uint32_t v) override;
    mxkplug::Result SetUInt16(std::uint16_t v) override;
    mxkplug::Result SetText(const char16_t* text) override;
    mxkplug::Result SetUInt8(std::uint8_t v) override;
    // 64-bit integers cross this interface as two halves, low word first: 0x100000002 is passed as
    // low 2, high 1.
    mxkplug::Result SetInt64(std::uint32_t low, std::uint32_t high) override;
    mxkplug::Result SetUInt64(std::uint32_t low, std::uint32_t high) override;
    mxkplug::Result SetByte(std::uint8_t v) override;

    mxkplug::Result SetOpaqueArray(mxkplug::Unknown* const* v, std::uint32_t n) override;
    mxkplug::Result SetDoubleArray(const double* v, std::uint32_t n) override;
    mxkplug::Result SetFloatArray(const float* v, std::uint32_t n) override;
    // The rational and 64-bit array calls also take plain 32-bit words, although each of their
    // elements is made of two.
    mxkplug::Result SetSRationalArray(const std::uint32_t* v, std::uint32_t n) override;
    mxkplug::Result SetInt32Array(const std::int32_t* v, std::uint32_t n) override;
    mxkplug::Result SetInt16Array(const std::int16_t* v, std::uint32_t n) override;
    mxkplug::Result SetInt8Array(const std::int8_t* v, std::uint32_t n) override;
    mxkplug::Result SetRationalArray(const std::uint32_t* v, std::uint32_t n) override;
    mxkplug::Result SetUInt32Array(const std::uint32_t* v, std::uint32_t n) override;
    mxkplug::Result SetUInt16Array(const std::uint16_t* v, std::uint32_t n) override;
    mxkplug::Result SetTextArray(const char16_t* const* v, std::uint32_t n) override;
    mxkplug::Result SetUInt8Array(const std::uint8_t* v, std::uint32_t n) override;
    mxkplug::Result SetInt64Array(const std::uint32_t* v, std::uint32_t n) override;
    mxkplug::Result SetUInt64Array(const std::uint32_t* v, std::uint32_t n) override;
    mxkplug::Result SetByteArray(const std::uint8_t* v, std::uint32_t n) override;

    mxkplug::Result GetOpaque(mxkplug::Unknown** object) override;
    mxkplug::Result GetDouble(double* v) override;
    mxkplug::Result GetFloat(float* v) override;
    mxkplug::Result GetSRational(std::uint32_t* w0, std::uint32_t* w1) override;
    mxkplug::Result GetInt32(std::int32_t* v) override;
    mxkplug::Result GetInt16(std::int16_t* v) override;
    mxkplug::Result GetInt8(std::int8_t* v) override;
    mxkplug::Result GetRational(std::uint32_t* w0, std::uint32_t* w1) override;
    mxkplug::Result GetUInt32(std::uint32_t* v) override;
    mxkplug::Result GetUInt16(std::uint16_t* v) override;
    mxkplug::Result GetText(const char16_t** text) override;
    mxkplug::Result GetUInt8(std::uint8_t* v) override;
    mxkplug::Result GetInt64(std::uint32_t* low, std::uint32_t* high) override;
    mxkplug::Result GetUInt64(std::uint32_t* low, std::uint32_t* high) override;
    mxkplug::Result GetByte(std::uint8_t* v) override;

    mxkplug::Result GetOpaqueArray(mxkplug::Unknown* const** v, std::uint32_t* n) override;
    mxkplug::Result GetDoubleArray(const double** v, std::uint32_t* n) override;
    mxkplug::Result GetFloatArray(const float** v, std::uint32_t* n) override;
    mxkplug::Result GetSRationalArray(const std::uint32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetInt32Array(const std::int32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetInt16Array(const std::int16_t** v, std::uint32_t* n) override;
    mxkplug::Result GetInt8Array(const std::int8_t** v, std::uint32_t* n) override;
    mxkplug::Result GetRationalArray(const std::uint32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetUInt32Array(const std::uint32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetUInt16Array(const std::uint16_t** v, std::uint32_t* n) override;
    mxkplug::Result GetTextArray(const char16_t* const** v, std::uint32_t* n) override;
    mxkplug::Result GetUInt8Array(const std::uint8_t** v, std::uint32_t* n) override;
    mxkplug::Result GetInt64Array(const std::uint32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetUInt64Array(const std::uint32_t** v, std::uint32_t* n) override;
    mxkplug::Result GetData(const std::uint8_t** bytes, std::uint32_t* n) override;

    ~ValueBufferImpl();

    // The core's own access: the numeric elements (scalar or array) in place,
    // a copy of another buffer, and element `index` of another buffer's
    // array as a scalar (a scalar answers index 0 with itself).
    mxkplug::Result RawElements(const void** data, std::uint32_t* count) const;
    mxkplug::Result CopyFrom(const ValueBufferImpl& other);
    mxkplug::Result ElementFrom(const ValueBufferImpl& other, std::uint32_t index);
    // Element `index` of this array becomes the scalar (of the element type).
    mxkplug::Result SetElementFrom(std::uint32_t index, const ValueBufferImpl& scalar);

private:
    void Reset();
    // The typeless path for numbers: the caller supplies the element width, since `data` carries
    // no type of its own.
    mxkplug::Result SetRaw(std::uint32_t type, const void* data, std::uint32_t count, std::size_t elementBytes);
    mxkplug::Result GetRaw(std::uint32_t type, void* out, std::size_t bytes) const;
    mxkplug::Result GetRawArray(std::uint32_t type, const void** out, std::uint32_t* n) const;

    // Starts at 1 because the creator already holds a reference; an AddRef after construction
    // would be one too many.
    std::atomic<std::int32_t> refs_{1};
    std::uint32_t type_ = 0;
    // Numeric elements, 8-byte aligned so that any element type can be read.
    std::vector<std::uint64_t> store_;
    // Kept apart from store_.size(), which counts 8-byte words: three 16-bit elements take 6 bytes
    // and so one word, but the count is 3.
    std::uint32_t count_ = 0;
    std::vector<std::u16string> texts_;
    // A short string keeps its characters inside the string object, so anything that moves or
    // regrows texts_ leaves such pointers dangling and this list has to be built again.
    std::vector<const char16_t*> textPointers_;
    // The vector holds raw pointers and releases nothing when it is cleared or destroyed, so the
    // references have to be given back by hand first.
    std::vector<mxkplug::Unknown*> objects_;  // one reference each
};

}  // namespace hlx::mxk
