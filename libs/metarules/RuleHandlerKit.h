#pragma once
// What the property handlers share: typed reads of store paths, typed writes
// into the value block, the exposure-step rational and the phase rule every
// handler keeps (phase 1 does the work, phases 2 and 4 answer 0, any other
// phase 0xC022C003).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/metarules/ModelGroups.h"
#include "libs/metarules/PolicyRules.h"

namespace metarules {

inline constexpr Result kBadPhase = static_cast<Result>(0xC022C003);
inline constexpr Result kNothingFound = static_cast<Result>(0x80100001);
inline constexpr Result kNoValue = static_cast<Result>(0x80000081);

inline constexpr std::uint32_t kNone32 = 0xFFFFFFFFu;  // -1 in a 32-bit field
inline constexpr std::uint16_t kNone16 = 0xFFFF;       // -1 in a 16-bit field
inline constexpr std::uint32_t kIntMax = 0x7FFFFFFFu;

// A rational as the core hands it: denominator first.
struct Rational {
    std::uint32_t den = 0;
    std::uint32_t num = 0;
    bool operator==(const Rational&) const = default;
};

// A fraction in exposure steps as a rational: thirds and halves of a step.
Rational StepRational(double x);

// Reads of one store through one buffer. A read that fails answers nothing;
// numbers are converted to the asked type the way the policy converts
// (texts are parsed, wider numbers cut).
class StoreReader {
public:
    StoreReader(mxkplug::MetadataStore* store, mxkplug::ValueBuffer* buffer) : store_(store), buffer_(buffer) {}

    std::uint32_t Model() const { return store_->GetModelCode(); }
    std::uint32_t Format() const { return store_->GetFormat(); }
    bool InGroup(ModelGroup g) const { return ModelInGroup(Model(), g); }
    // The format's family byte (0x01, 0x02, 0x06, 0x08 ...).
    std::uint32_t Family() const { return (Format() >> 8) & 0xFF; }

    bool Exists(const char16_t* path);
    // The store's answer to the last read (0 or a failure).
    Result LastStatus() const { return last_; }
    // The type code of the value at the path, when there is one.
    std::optional<std::uint32_t> TypeOf(const char16_t* path);
    std::optional<std::uint16_t> U16(const char16_t* path);
    std::optional<std::uint32_t> U32(const char16_t* path);
    std::optional<std::int32_t> I32(const char16_t* path);
    std::optional<std::uint8_t> U8(const char16_t* path);
    std::optional<float> Float(const char16_t* path);
    std::optional<Rational> RationalAt(const char16_t* path);   // unsigned or signed rational
    std::optional<std::u16string> Text(const char16_t* path);
    std::optional<std::vector<std::u16string>> Texts(const char16_t* path);
    std::optional<std::vector<std::uint16_t>> U16Array(const char16_t* path);
    std::optional<std::vector<std::uint32_t>> U32Array(const char16_t* path);
    std::optional<std::vector<Rational>> Rationals(const char16_t* path);
    std::optional<std::vector<std::uint8_t>> Bytes(const char16_t* path);

    // The first of two paths that can be read ("MN a[i] / IP b[j]").
    template <class T>
    std::optional<T> First(std::optional<T> (StoreReader::*read)(const char16_t*), const char16_t* a,
                           const char16_t* b) {
        if (auto v = (this->*read)(a))
            return v;
        return (this->*read)(b);
    }

private:
    bool Load(const char16_t* path);
    bool LoadAs(const char16_t* path, std::uint32_t type);

    mxkplug::MetadataStore* store_;
    mxkplug::ValueBuffer* buffer_;
    Result last_ = 0;
};

// Typed writes into the value block; the first failure is kept and every
// later write is skipped.
class BlockWriter {
public:
    explicit BlockWriter(mxkplug::PropertyItem* block) : block_(block) {}
    BlockWriter& U16(std::uint32_t offset, std::uint16_t v);
    BlockWriter& U32(std::uint32_t offset, std::uint32_t v);
    BlockWriter& U64(std::uint32_t offset, std::uint32_t low, std::uint32_t high);
    BlockWriter& Float(std::uint32_t offset, float v);
    BlockWriter& Double(std::uint32_t offset, double v);
    BlockWriter& RationalAt(std::uint32_t offset, Rational r) { return U64(offset, r.den, r.num); }
    BlockWriter& Bytes(std::uint32_t offset, const void* data, std::uint32_t length);
    BlockWriter& Zeros(std::uint32_t offset, std::uint32_t length);
    // The header words {presence, length} at offset 0.
    BlockWriter& Header(std::uint32_t presence, std::uint32_t length) { return U32(0, presence).U32(4, length); }
    // The length word from the block's size: size - 8.
    BlockWriter& LengthFromSize();
    Result status() const { return status_; }
    // handled when every write succeeded, else the failure.
    Result Handled() const { return status_ < 0 ? status_ : kHandled; }

private:
    mxkplug::PropertyItem* block_;
    Result status_ = 0;
};

// The work of one handler in phase 1.
struct HandlerCall {
    StoreReader& in;
    BlockWriter& out;
    mxkplug::PropertyItem* block;
};
using HandlerBody = Result (*)(HandlerCall& call);

// Runs a handler body under the phase rule; no exception leaves.
Result RunHandler(HandlerBody body, mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                  mxkplug::ValueBuffer* buffer);

template <HandlerBody Body>
Result Handler(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
               mxkplug::ValueBuffer* buffer) {
    return RunHandler(Body, store, phase, block, buffer);
}

// Paths "/$(MAKERNOTE)/{ushort=0xTTTT}[i]" and the image-property mirror
// "/ImageProp/DeTovinPrivate/{ushort=0xTTTT}[i]" (i < 0: no index).
std::u16string MakerPath(std::uint16_t tag, int index = -1);
std::u16string MirrorPath(std::uint16_t tag, int index = -1);
std::u16string ExifPath(std::uint16_t tag, int index = -1);  // "/$(EXIF)/{ushort=0xtttt}"
// "<directory>{ushort=0xtttt}[i]" for any directory prefix ending in '/'.
std::u16string TagPathIn(const char16_t* directory, std::uint16_t tag, int index = -1);

// 8-bit text of a UTF-16 text (units above 0xFF become '?').
std::string Narrow(const std::u16string& text);

// A double as an integer of the type when it is finite and inside the
// type's range; nothing otherwise.
std::optional<std::int64_t> CheckedInteger(double v, double low, double high);

}  // namespace metarules
