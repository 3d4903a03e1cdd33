// The migration handlers: items of the older raw still format, version
// words, maker-note arrays to normalise and items that option 0 drops.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "libs/metarules/AfPoints.h"
#include "libs/metarules/ExposureTables.h"
#include "libs/metarules/Migration.h"
#include "libs/metarules/RuleHandlerKit.h"
#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {
namespace {

namespace t = mxkplug;

// GetFormat is compared with this value for the whole format word, not a masked part. Handlers
// that make an item from raw words do so only on a match; otherwise most of them leave the source
// side to the caller or read the item at its usual path.
constexpr std::uint32_t kOlderRawFormat = 0x10E;

// The arguments of one handler call, with short forms for the usual steps. Reads go through the
// source accessor and writes and removals through the destination accessor, both by way of the one
// buffer. What a handler leaves in that buffer on the source side is what its destination side
// tests with Holds and writes.
struct Call {
    std::uint32_t mode;
    t::MetadataStore* source;
    t::MetadataStore* destination;
    t::MetadataAccessor* sourceAccess;
    t::MetadataAccessor* destinationAccess;
    std::int32_t option;
    t::ValueBuffer* buffer;

    // The side sits in the low four bits, so the image bits above don't disturb the test: mode
    // 0x201 gives 1, the source side. It is an equality test, so a mode with both side bits set
    // matches neither side.
    bool SourceSide() const { return (mode & 0xF) == kMigrateSourceSide; }
    bool DestinationSide() const { return (mode & 0xF) == kMigrateDestinationSide; }
    bool OlderRaw() const { return source->GetFormat() == kOlderRawFormat; }
    // A type whose low 16 bits are zero means an empty buffer. Handlers test this before a write,
    // so an item that was not found doesn't replace what the destination has.
    bool Holds() const {
        std::uint32_t type = 0;
        return buffer->GetType(&type) >= 0 && (type & 0xFFFF) != 0;
    }
    Result Read(const char16_t* path) { return sourceAccess->GetValue(path, buffer); }
    Result Set(const char16_t* path) { return destinationAccess->SetValue(path, buffer); }
    Result Remove(const char16_t* path) { return destinationAccess->RemoveValue(path); }
    // The result of the removal is dropped on purpose of the return value: only the write decides
    // what the caller sees, and an absent item does not stop it.
    Result RemoveAndSet(const char16_t* path) {
        Remove(path);
        return Set(path);
    }
};

using Body = Result (*)(Call& c);

// Turns a body taking a Call into a plain function of the MigrationHandler type, one instance per
// body, so the table can hold ordinary function pointers. The lowest-id argument is not passed on
// to the body.
template <Body B>
Result Adapt(std::uint32_t mode, t::MetadataStore* source, t::MetadataStore* destination,
             t::MetadataAccessor* sourceAccess, t::MetadataAccessor* destinationAccess, std::int32_t* option,
             std::uint32_t*, t::ValueBuffer* buffer) {
    // The option pointer is not in this test because null is allowed for it and reads as 0, which
    // the bodies treat as "keep the item".
    if (!source || !destination || !sourceAccess || !destinationAccess || !buffer)
        return ipCOMNs::kNullPointer;
    // The bodies build strings and vectors, which can throw. An exception is turned into a result
    // here so that none passes through the function pointer to the caller.
    try {
        Call c{mode, source, destination, sourceAccess, destinationAccess, option ? *option : 0, buffer};
        return B(c);
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

// Reads of the source store through a buffer of its own.
class SourceReads {
public:
    // The separate buffer matters: a handler can look up other items of the source while the value
    // waiting in the call's own buffer stays as it is. The reader is built from buffer_, so
    // buffer_ must stay declared before reader_.
    explicit SourceReads(t::MetadataStore* store) : buffer_(NewBuffer(store)), reader_(store, buffer_) {}
    ~SourceReads() {
        if (buffer_)
            buffer_->Release();
    }
    StoreReader& in() { return reader_; }

private:
    // Gives null when the store cannot make a buffer, which is why the destructor tests before it
    // releases.
    static t::ValueBuffer* NewBuffer(t::MetadataStore* store) {
        t::ValueBuffer* b = nullptr;
        if (store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid, reinterpret_cast<void**>(&b)) < 0)
            return nullptr;
        return b;
    }

    t::ValueBuffer* buffer_;
    StoreReader reader_;
};

// Takes the 16 bits as two's complement: 0xFFFF reads as -1 and 0x8000 as -32768, the value the
// exposure handlers take as "not set".
std::optional<int> Signed16(StoreReader& in, const char16_t* path) {
    auto v = in.U16(path);
    if (!v)
        return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

// The nearest integer, halves away from zero; nothing when it is no 32-bit number.
std::optional<std::int32_t> Nearest(double v) {
    // Rounding comes before the range check, so a value that only rounds past the limit is refused
    // as well. For example 2.5 gives 3 and -2.5 gives -3.
    const auto i = CheckedInteger(std::round(v), -2147483648.0, 2147483647.0);
    if (!i)
        return std::nullopt;
    return static_cast<std::int32_t>(*i);
}

// The denominator comes first in this call and in the signed one below. Swapping the two would
// compile and store the inverse: a time of 1/250 is passed as 250, 1.
Result SetUnsignedRational(t::ValueBuffer* b, std::uint32_t den, std::uint32_t num) { return b->SetRational(den, num); }
Result SetSignedRational(t::ValueBuffer* b, std::int32_t den, std::int32_t num) {
    return b->SetSRational(static_cast<std::uint32_t>(den), static_cast<std::uint32_t>(num));
}
// The length is given by the caller and no terminator is looked for, so a four-character literal
// passed with 4 is stored without its closing zero.
Result SetRawBytes(t::ValueBuffer* b, const char* bytes, std::uint32_t n) {
    return b->SetByteArray(reinterpret_cast<const std::uint8_t*>(bytes), n);
}

// ---- identity and dates ----

Result Make(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    return c.OlderRaw() ? c.buffer->SetText(u"Tovin") : 0;
}

// The item holds several texts and the second is the one used. With only one text the buffer is
// left alone and the result is still 0; a failed read gives the reader's status, or
// kMigrateNoValue when that status is no error.
Result Model(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    SourceReads reads(c.source);
    auto names = reads.in().Texts(u"/ImageProp/DeCamera/{ushort=0x080a}");
    if (!names)
        return reads.in().LastStatus() < 0 ? reads.in().LastStatus() : kMigrateNoValue;
    if (names->size() > 1)
        c.buffer->SetText((*names)[1].c_str());
    return 0;
}

// Serves three date items with the same source value, as the handler table shows. For the older
// raw format the result is kMigrateHandled even if no date could be made, so the default read does
// not run in its place.
Result DateText(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    if (auto w = reads.in().U32Array(u"/ImageProp/{ushort=0x180e}"); w && w->size() >= 2) {
        // The second word is subtracted in seconds. Both are widened to signed 64 bits first, so a
        // second word larger than the first gives a negative time and does not wrap. Words 86400
        // and 3600 give 82800, written as 1970:01:01 23:00:00.
        const std::time_t when = static_cast<std::time_t>(std::int64_t((*w)[0]) - std::int64_t((*w)[1]));
        std::tm tm{};
        // The year limits keep the text at its fixed 19 characters, which also fits the 32-byte
        // array.
        if (gmtime_r(&when, &tm) && tm.tm_year + 1900 >= 0 && tm.tm_year + 1900 <= 9999) {
            char text[32];
            std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            const std::u16string wide(text, text + std::char_traits<char>::length(text));
            c.buffer->SetText(wide.c_str());
        }
    }
    return kMigrateHandled;
}

// The source side tries the four places in order, stops at the first that can be read and writes
// the value back to that same place in the destination. The destination side then puts what the
// buffer holds at the IFD tag, whichever place it came from.
Result Artist(Call& c) {
    if (c.SourceSide()) {
        for (const char16_t* path : {u"/$(DECAMERA)/{ushort=0x810}", u"/$(IFD)/{ushort=0x013b}",
                                     u"/$(MAKERNOTE)/{ushort=0x0009}", u"/$(EXIF)/{ushort=0xa430}"})
            if (c.Read(path) >= 0) {
                c.Set(path);
                break;
            }
        return kMigrateHandled;
    }
    if (c.Holds())
        c.RemoveAndSet(u"/$(IFD)/{ushort=0x013b}");
    return kMigrateHandled;
}

// ---- exposure of the older raw still format ----

Result ExposureTime(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    // Word 24 counts tenths of a second and goes before the table when it is set; 0 and 0xFFFF
    // mean it is not. A value of 25 is stored as 25/10, or 2.5 seconds.
    if (auto v = reads.in().U16(MirrorPath(0x102A, 24).c_str()); v && *v != 0 && *v != 0xFFFF)
        return SetUnsignedRational(c.buffer, 10, *v);
    const auto t = Signed16(reads.in(), MirrorPath(0x102A, 5).c_str());
    if (!t || *t == -32768)
        return kMigrateNoValue;
    // Takes the first row whose threshold is at or above the value, so the result depends on the
    // order of the table. Past the last row there is no value.
    for (const ShutterRow& row : kShutterTable) {
        if (row.threshold < *t)
            continue;
        // A row with a fraction is a short time stored as 1/fraction. Other rows hold tenths of a
        // second: 25 becomes 25/10, while 100 and above become whole seconds, so 150 becomes 15/1.
        if (row.fraction)
            return SetUnsignedRational(c.buffer, row.fraction, 1);
        return row.tenths >= 100 ? SetUnsignedRational(c.buffer, 1, row.tenths / 10u)
                                 : SetUnsignedRational(c.buffer, 10, row.tenths);
    }
    return kMigrateNoValue;
}

Result FNumber(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    const auto a = Signed16(reads.in(), MirrorPath(0x102A, 4).c_str());
    if (!a)
        return kMigrateNoValue;
    // An unset aperture is stored as 0/1 here, unlike the exposure time, where the same mark gives
    // no value.
    if (*a == -32768)
        return SetUnsignedRational(c.buffer, 1, 0);
    // The first row at or above the value wins, as for the shutter table; a row with tenths 28 is
    // stored as 28/10.
    for (const ApertureRow& row : kApertureTable)
        if (row.threshold >= *a)
            return SetUnsignedRational(c.buffer, 10, row.tenths);
    return kMigrateNoValue;
}

Result Iso(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    const auto first = reads.in().U16(MirrorPath(0x102D, 16).c_str());
    if (!first)
        return reads.in().LastStatus() < 0 ? reads.in().LastStatus() : kMigrateNoValue;
    // A word other than 0 and 0x7FFF is no speed this rule can give.
    if (*first != 0 && *first != 0x7FFF)
        return kMigrateNoValue;
    const auto w = Signed16(reads.in(), MirrorPath(0x102A, 2).c_str());
    if (!w)
        return kMigrateNoValue;
    // The word counts 1/32 steps, so 32 more doubles the speed. A word of 160 gives 2^5 * 3.125 =
    // 100.
    const double iso = std::exp2(static_cast<float>(*w) * 0.03125f) * 3.125;
    // The tag is a 16-bit number, so a larger speed gives no value and is not cut: a word of 480
    // would be 102400.
    const auto v = CheckedInteger(std::trunc(iso), 0, 65535);
    if (!v)
        return kMigrateNoValue;
    std::uint16_t speed = static_cast<std::uint16_t>(*v);
    // The formula misses some customary speeds, which are put right by exact match after
    // truncation. A word of 384 gives 4096 * 3.125 = 12800, stored as 12500.
    if (speed == 933 || speed == 1037)
        speed = 1000;
    else if (speed == 12800)
        speed = 12500;
    return c.buffer->SetUInt16(speed);
}

// The destination side looks at the source store again and not at the buffer. Only an exact
// four-byte "0230" is kept; a missing or different version is written as "0221".
Result ExifVersion(Call& c) {
    if (c.SourceSide())
        return c.OlderRaw() ? SetRawBytes(c.buffer, "0221", 4) : 0;
    SourceReads reads(c.source);
    const auto held = reads.in().Bytes(u"/$(EXIF)/{ushort=0x9000}");
    const bool newer = held && *held == std::vector<std::uint8_t>{'0', '2', '3', '0'};
    SetRawBytes(c.buffer, newer ? "0230" : "0221", 4);
    const Result r = c.Set(u"/$(EXIF)/{ushort=0x9000}");
    return r < 0 ? r : kMigrateHandled;
}

Result Components(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    const std::uint8_t v[4] = {1, 2, 3, 0};
    return c.buffer->SetUInt8Array(v, 4);
}

bool ModelGroupA(std::uint32_t model) { return ModelInGroup(model, kMigrationGroupA); }

// Works on the destination side alone: it gets the value from the source itself, then writes it.
// The result is an APEX number, minus log2 of the time in seconds, over a denominator of 65536.
Result ShutterSpeedValue(Call& c) {
    if (!c.DestinationSide())
        return kMigrateNotHandled;
    constexpr const char16_t* kPath = u"/$(EXIF)/{ushort=0x9201}";
    const std::uint32_t format = c.source->GetFormat();
    if (format == kOlderRawFormat) {
        SourceReads reads(c.source);
        std::optional<std::int32_t> n;
        if (auto v = reads.in().U16(MirrorPath(0x102A, 24).c_str()); v && *v != 0 && *v != 0xFFFF) {
            // Word 24 in tenths of a second again: 20 is 2 seconds, log2 is 1, and -65536/65536 is
            // stored. The test above has already kept out 0, for which the logarithm has no finite
            // value.
            n = Nearest(-std::log2(*v / 10.0) * 65536);
        } else {
            const auto t = Signed16(reads.in(), MirrorPath(0x102A, 5).c_str());
            if (!t || *t == -32768)
                return kMigrateNoValue;
            // The word is in 1/32 APEX steps, and 65536 / 32 is 2048. A word of 160 gives
            // 327680/65536, which is 5.
            n = Nearest(*t * 2048.0);
        }
        if (!n)
            return kMigrateNoValue;
        SetSignedRational(c.buffer, 65536, *n);
    } else if (c.Read(kPath) < 0) {
        // A source without the tag is no error; the destination is left as it is.
        return kMigrateHandled;
    } else if (format == 0x110 && ModelGroupA(c.source->GetModelCode())) {
        SourceReads reads(c.source);
        const auto value = reads.in().RationalAt(kPath);
        const auto time = reads.in().RationalAt(u"/$(EXIF)/{ushort=0x829a}");
        // For these models the shutter speed tag may hold the same fraction as the exposure time,
        // so equal values are taken as a time and converted: 1/128 becomes 458752/65536, which is
        // 7. Zero parts are kept out before the division and the logarithm. Otherwise the value
        // already read into the call's buffer is written unchanged.
        if (value && time && *value == *time && time->den && time->num) {
            const auto n = Nearest(-std::log2(double(time->num) / time->den) * 65536);
            if (n)
                SetSignedRational(c.buffer, 65536, *n);
        }
    }
    const Result r = c.Set(kPath);
    return r < 0 ? r : kMigrateHandled;
}

Result ApertureApex(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    const auto a = Signed16(reads.in(), MirrorPath(0x102A, 4).c_str());
    if (!a || *a == -32768 || *a < 0)
        return kMigrateNoValue;
    // The same 1/32 steps over 65536 as the shutter speed: a word of 128 gives 262144/65536, which
    // is 4. Negative words were refused above, so the cast to unsigned is in range.
    return SetUnsignedRational(c.buffer, 65536, static_cast<std::uint32_t>(*a * 2048.0 + 0.5));
}

Result ExposureBias(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    // With any of these three words the bias is withheld even if the items below could supply one.
    // A missing word does not withhold it.
    if (auto s = Signed16(reads.in(), MirrorPath(0x102D, 20).c_str()); s && (*s == 4 || *s == 7 || *s == -1))
        return kMigrateNoValue;
    std::optional<std::int32_t> n;
    // The float item comes first. When it can be read but gives no usable number, the word below
    // is not tried and there is no value.
    if (auto f = reads.in().Float(u"/ImageProp/{ushort=0x3002}{ushort=0x1818}")) {
        const double l = std::log2(double(*f)) * 6 + 0.5;
        if (const auto i = CheckedInteger(std::trunc(l), -2147483648.0, 2147483647.0))
            n = static_cast<std::int32_t>(*i);
    } else if (auto w = Signed16(reads.in(), MirrorPath(0x102A, 6).c_str())) {
        // From 1/32 steps to sixths: a word of 32 gives 6/6, and -16 gives -3/6.
        n = Nearest(*w * 6.0 / 32.0);
    }
    if (!n)
        return kMigrateNoValue;
    return SetSignedRational(c.buffer, 6, *n);
}

Result FocalLengthItem(Call& c) {
    if (c.DestinationSide()) {
        if (c.Holds())
            c.Set(u"/$(EXIF)/{ushort=0x920a}");
        return kMigrateHandled;
    }
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    // The two halves of the fraction come from different arrays. The denominator is not assumed:
    // if either word is missing, the reader's status is returned and nothing is stored.
    const auto num = reads.in().U16(MirrorPath(0x5029, 1).c_str());
    if (!num)
        return reads.in().LastStatus();
    const auto den = reads.in().U16(MirrorPath(0x102D, 25).c_str());
    if (!den)
        return reads.in().LastStatus();
    return SetUnsignedRational(c.buffer, *den, *num);
}

Result UserComment(Call& c) {
    constexpr const char16_t* kPath = u"/$(EXIF)/{ushort=0x9286}";
    if (c.DestinationSide()) {
        if (c.Holds())
            c.RemoveAndSet(kPath);
        return kMigrateHandled;
    }
    if (!c.OlderRaw()) {
        c.Read(kPath);
    } else {
        SourceReads reads(c.source);
        if (auto bytes = reads.in().Bytes(u"/ImageProp/{ushort=0x0805}"); bytes && !bytes->empty()) {
            // The Exif user comment starts with an eight-byte character code; eight zero bytes
            // mean that the code is undefined. The text bytes follow without change.
            std::vector<std::uint8_t> comment(8, 0);
            comment.insert(comment.end(), bytes->begin(), bytes->end());
            c.buffer->SetByteArray(comment.data(), static_cast<std::uint32_t>(comment.size()));
        }
    }
    // The destination's old comment goes even when the source has none. The new one waits in the
    // buffer until the destination side writes it.
    c.Remove(kPath);
    return kMigrateHandled;
}

Result FlashpixVersion(Call& c) { return c.SourceSide() ? c.buffer->SetText(u"0100") : kMigrateNotHandled; }

// The colour value of the older raw still format.
std::uint16_t ColourValue(StoreReader& in) {
    // The direct word wins. Otherwise a second word from 2 to 7 picks an entry of a table with
    // three words per entry: 2 takes element 6, so the table needs at least seven words. The size
    // test keeps a short table from being read past its end.
    if (auto c = in.U16(MirrorPath(0x10B4).c_str()))
        return *c;
    const auto k = in.U16(MirrorPath(0x0086, 10).c_str());
    if (k && *k >= 2 && *k <= 7)
        if (auto table = in.U16Array(MirrorPath(0x4003).c_str()); table && table->size() > std::size_t(3) * *k)
            return (*table)[std::size_t(3) * *k];
    return 0xFFFF;
}

Result ColourSpace(Call& c) {
    if (c.DestinationSide()) {
        if (c.Holds())
            c.Set(u"/$(EXIF)/{ushort=0xa001}");
        return kMigrateHandled;
    }
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    // The Exif tag knows 1 for sRGB and 0xFFFF for uncalibrated, so each other colour value, 2
    // included, is stored as 0xFFFF.
    return c.buffer->SetUInt16(ColourValue(reads.in()) == 1 ? 1 : 0xFFFF);
}

Result Gamma(Call& c) {
    if (!c.SourceSide())
        return kMigrateNotHandled;
    if (!c.OlderRaw())
        return 0;
    SourceReads reads(c.source);
    if (ColourValue(reads.in()) == 2)
        return c.buffer->SetRational(1, 0);
    return 0;
}

// Focal-plane resolution: dropped with a negative option.
template <std::uint16_t Tag, bool OlderRawToo>
Result FocalPlane(Call& c) {
    const std::u16string path = ExifPath(Tag);
    if (c.DestinationSide()) {
        if (c.Holds())
            c.Set(path.c_str());
        return kMigrateHandled;
    }
    // A negative option removes the tag from the destination and reads nothing into the buffer.
    // The template flag says whether the older raw format is read here as well; where it is not,
    // the buffer keeps what it had.
    if (c.option < 0)
        c.Remove(path.c_str());
    else if (OlderRawToo || !c.OlderRaw())
        c.Read(path.c_str());
    return kMigrateHandled;
}

// Interoperability items and the related image size: copied into the first
// path, which the destination drops first.
struct InteropItem {
    std::uint32_t id;
    const char* olderRaw;  // the raw bytes for the older raw still format, or null
    std::initializer_list<const char16_t*> paths;
};

// The first path of the row is both the first place read and the only one written. The others are
// fallbacks tried in order until one can be read, so an image without an interoperability size
// takes it from the frame header, then Exif, then the IFD.
template <std::size_t Which>
Result Interop(Call& c) {
    static const InteropItem kItems[] = {
        {0x6D, "R03", {u"/$(EXIF)/interop/{ushort=0x0001}"}},
        {0x6E, "0100", {u"/$(EXIF)/interop/{ushort=0x0002}"}},
        {0x6F, nullptr,
         {u"/$(EXIF)/interop/{ushort=0x1001}", u"/sof/{uint=0x10178}", u"/$(EXIF)/{uint=0xa002}",
          u"/$(IFD)/{uint=0x0100}"}},
        {0x70, nullptr,
         {u"/$(EXIF)/interop/{ushort=0x1002}", u"/sof/{uint=0x10179}", u"/$(EXIF)/{uint=0xa003}",
          u"/$(IFD)/{uint=0x0101}"}},
    };
    const InteropItem& item = kItems[Which];
    const char16_t* first = *item.paths.begin();
    if (c.DestinationSide()) {
        if (c.Holds())
            c.Set(first);
        return kMigrateHandled;
    }
    // Four bytes in both cases: "0100" goes without its terminator, while "R03" takes its closing
    // zero as the fourth byte.
    if (item.olderRaw && c.OlderRaw())
        SetRawBytes(c.buffer, item.olderRaw, 4);
    else
        for (const char16_t* p : item.paths)
            if (c.Read(p) >= 0)
                break;
    c.Remove(first);
    return kMigrateHandled;
}

// Maker-note arrays, normalised on the way.
template <std::uint16_t Tag, std::uint16_t MirrorTag>
Result MakerArray(Call& c) {
    const std::u16string path = MakerPath(Tag);
    if (c.DestinationSide()) {
        if (c.Holds()) {
            if (Tag == 0x0002)
                c.Set(path.c_str());
            else
                c.RemoveAndSet(path.c_str());
        }
        return kMigrateHandled;
    }
    SourceReads reads(c.source);
    auto words = reads.in().U16Array(path.c_str());
    // The array's own maker-note tag is tried first and the mirrored array only if that fails. If
    // neither is there the buffer is left alone, but the destination's array is still removed
    // below.
    if (!words)
        words = reads.in().U16Array(MirrorPath(MirrorTag).c_str());
    if (words) {
        std::vector<std::uint16_t>& w = *words;
        // The size tests let a short array through with only the words it has. Nothing is added to
        // reach the positions to be reset.
        if (Tag == 0x0001) {
            if (w.size() > 3) w[3] = 0xFFFF;
            if (w.size() > 9) w[9] = 0xFFFF;
        } else if (Tag == 0x0004) {
            if (w.size() > 1) w[1] = 0;
            if (w.size() > 12) w[12] = 0;
        }
        c.buffer->SetUInt16Array(w.data(), static_cast<std::uint32_t>(w.size()));
    }
    c.Remove(path.c_str());
    return kMigrateHandled;
}

// Writes a fixed 1 and ignores what the buffer held, so the destination gets the marker whatever
// the source had.
Result CopiedMarker(Call& c) {
    if (!c.DestinationSide())
        return kMigrateNotHandled;
    c.buffer->SetUInt16(1);
    const Result r = c.Set(u"/$(MAKERNOTE)/{ushort=0x0019}");
    return r < 0 ? r : kMigrateHandled;
}

// The AF point layouts (tag 0x0026 for id 0x84, 0x003c for 0x86), each run
// when the source's mode word chooses its tag. A negative option blanks the
// layout; else it is copied, or made from the source's AF point list.
template <bool Layout3C>
Result AfLayout(Call& c) {
    if (!c.DestinationSide())
        return kMigrateNotHandled;
    const char16_t* tag = Layout3C ? u"/$(MAKERNOTE)/{ushort=0x003c}" : u"/$(MAKERNOTE)/{ushort=0x0026}";
    SourceReads reads(c.source);
    // Both layout ids can reach this code, but for one source the choice matches only one template
    // instance. The other stops here, before it touches the destination.
    if (UseLayout3C(reads.in()) != Layout3C)
        return kMigrateHandled;
    // A layout made here takes the place of two other maker-note tags as well as its own, so they
    // are removed with it. The plain copy further down replaces only its own tag.
    auto replace = [&](const std::vector<std::uint16_t>& wide) {
        c.Remove(u"/$(MAKERNOTE)/{ushort=0x0012}");
        c.Remove(u"/$(MAKERNOTE)/{ushort=0x0094}");
        c.Remove(tag);
        c.buffer->SetUInt16Array(wide.data(), static_cast<std::uint32_t>(wide.size()));
        c.Set(tag);
    };
    if (c.option < 0) {
        const auto old = reads.in().U16Array(tag);
        if (!old)
            return reads.in().LastStatus() < 0 ? reads.in().LastStatus() : kMigrateNoValue;
        // Blanking starts from an AF list made of 48 zero bytes and passes the old layout along to
        // the writer. Without an old layout there is nothing to blank and the function has already
        // returned.
        const auto empty = AfListFromBytes(std::vector<std::uint8_t>(48, 0));
        if (const auto wide = WriteWideAfLayout(*empty, &*old, Layout3C); wide && !wide->empty())
            replace(*wide);
        return kMigrateHandled;
    }
    if (c.Read(tag) >= 0 && c.Holds()) {
        c.RemoveAndSet(tag);
        return kMigrateHandled;
    }
    if (const auto list = BuildAfPointList(reads.in()); list && !list->points.empty())
        if (const auto wide = WriteWideAfLayout(*list, nullptr, Layout3C))
            replace(*wide);
    return kMigrateHandled;
}

Result CustomFunctions(Call& c) {
    if (!c.DestinationSide())
        return kMigrateNotHandled;
    constexpr const char16_t* kPath = u"/$(MAKERNOTE)/{ushort=0x0099}";
    // A source without the tag returns its error before anything in the destination is removed.
    // This read also fills the buffer, so if the array form below cannot be had, the item is
    // copied unchanged.
    const Result read = c.Read(kPath);
    if (read < 0)
        return read;
    SourceReads reads(c.source);
    if (auto words = reads.in().U32Array(kPath)) {
        std::vector<std::uint32_t>& w = *words;
        const std::size_t n = w.size();
        std::size_t at = 2;
        bool done = false;
        // Word 1 counts the groups, but the walk trusts only the array's own
        // length: a file that understates the count still has its entry found.
        // Every group step moves on by at least its three header words.
        while (n >= 2 && at + 3 <= n && !done) {
            // A group has three header words, the third being its entry count; an entry is an id,
            // a value count and the values. In {x, 1, g, s, 1, 0x080E, 1, 5} the group starts at
            // 2, its entry at 5, and word 7 turns from 5 into 0.
            const std::uint32_t entries = w[at + 2];
            std::size_t e = at + 3;
            for (std::uint32_t k = 0; k < entries && e + 2 <= n; ++k) {
                const std::uint32_t count = w[e + 1];
                // The count comes from the file, so it is compared with the words left. Adding it
                // to the position first could pass the end of the array.
                if (count > n - (e + 2))
                    break;
                // Only the first value is cleared and the walk then ends. An entry with this id
                // but no values is passed over, because its next word belongs to something else.
                if (w[e] == 0x080E && count > 0) {
                    w[e + 2] = 0;
                    done = true;
                    break;
                }
                e += 2 + count;
            }
            at = e;
        }
        std::vector<std::int32_t> signedWords(w.begin(), w.end());
        c.buffer->SetInt32Array(signedWords.data(), static_cast<std::uint32_t>(signedWords.size()));
    }
    if (c.Holds())
        c.RemoveAndSet(kPath);
    return kMigrateHandled;
}

// Named arrays because a string literal cannot be a template argument. Each has its own address,
// which is what the comparison with kTag405E in the handler tests.
inline constexpr char16_t kTag00b4[] = u"/$(MAKERNOTE)/{ushort=0x00b4}";
inline constexpr char16_t kTag405E[] = u"/$(MAKERNOTE)/{ushort=0x405E}";

// The source side clears the tag from the destination in each case, so a destination side that
// writes nothing leaves it absent. That is how a negative option drops 0x405E.
template <const char16_t* Path>
Result MovedMakerTag(Call& c) {
    if (c.SourceSide()) {
        c.Read(Path);
        c.Remove(Path);
        return kMigrateHandled;
    }
    if (Path == kTag405E) {
        // Blur detection stays out with a negative option.
        if (c.option >= 0 && c.Read(Path) >= 0 && c.Holds())
            c.RemoveAndSet(Path);
        return kMigrateHandled;
    }
    if (c.Holds())
        c.Set(Path);
    return kMigrateHandled;
}

template <std::uint16_t Tag>
Result ThumbnailResolution(Call& c) {
    const std::u16string path = TagPathIn(u"/$(1stIFD)/", Tag);
    if (c.DestinationSide()) {
        const Result r = c.Set(path.c_str());
        return r < 0 ? r : kMigrateHandled;
    }
    if (!c.OlderRaw()) {
        // Reads from the store itself, not through the accessor. Any failure goes back to the
        // caller as it is.
        const Result r = c.source->GetValue(path.c_str(), c.buffer);
        return r < 0 ? r : kMigrateHandled;
    }
    // The older raw format gets fixed values: unit 2, which is inches in TIFF, with 186/1 for
    // 0x011A and 180/1 for 0x011B.
    if (Tag == 0x0128)
        return c.buffer->SetUInt16(2) < 0 ? kMigrateNoValue : kMigrateHandled;
    return SetUnsignedRational(c.buffer, 1, Tag == 0x011A ? 186 : 180) < 0 ? kMigrateNoValue : kMigrateHandled;
}

struct HandlerRow {
    std::uint32_t id;
    MigrationHandler handler;
    bool olderRawOnly;  // in the other lists the id has its path and no handler
};

// One row per id, since the search takes the first match. Each template argument must fit its id,
// as it alone chooses the tag or item the handler works on.
const HandlerRow kHandlers[] = {
    {0x1D, Adapt<Make>, true},
    {0x1E, Adapt<Model>, true},
    {0x29, Adapt<DateText>, true},
    {0x2A, Adapt<Artist>, false},
    {0x3A, Adapt<ExposureTime>, true},
    {0x3B, Adapt<FNumber>, true},
    {0x3D, Adapt<Iso>, true},
    {0x40, Adapt<ExifVersion>, true},
    {0x41, Adapt<DateText>, true},
    {0x42, Adapt<DateText>, true},
    {0x46, Adapt<Components>, true},
    {0x47, Adapt<ShutterSpeedValue>, false},
    {0x48, Adapt<ApertureApex>, true},
    {0x4A, Adapt<ExposureBias>, true},
    {0x50, Adapt<FocalLengthItem>, true},
    {0x51, Adapt<UserComment>, true},
    {0x55, Adapt<FlashpixVersion>, true},
    {0x56, Adapt<ColourSpace>, true},
    {0x5C, Adapt<FocalPlane<0xA20E, false>>, false},
    {0x5D, Adapt<FocalPlane<0xA20F, true>>, false},
    {0x5E, Adapt<FocalPlane<0xA210, true>>, false},
    {0x69, Adapt<Gamma>, true},
    {0x6D, Adapt<Interop<0>>, false},
    {0x6E, Adapt<Interop<1>>, false},
    {0x6F, Adapt<Interop<2>>, false},
    {0x70, Adapt<Interop<3>>, false},
    {0x73, Adapt<MakerArray<0x0001, 0x102D>>, false},
    {0x74, Adapt<MakerArray<0x0002, 0x5029>>, false},
    {0x76, Adapt<MakerArray<0x0004, 0x102A>>, false},
    {0x82, Adapt<CopiedMarker>, false},
    {0x84, Adapt<AfLayout<false>>, false},
    {0x86, Adapt<AfLayout<true>>, false},
    {0x91, Adapt<CustomFunctions>, false},
    {0x9D, Adapt<MovedMakerTag<kTag00b4>>, false},
    {0xB2, Adapt<MovedMakerTag<kTag405E>>, false},
    {0xD0, Adapt<ThumbnailResolution<0x011A>>, false},
    {0xD1, Adapt<ThumbnailResolution<0x011B>>, false},
    {0xD3, Adapt<ThumbnailResolution<0x0128>>, false},
};

}  // namespace

// Null means that the item has no handler, either because the id is not listed or because its row
// is for the older raw format only. So 0x3A gives null unless olderRaw is true, while 0x2A gives
// the same handler in both cases.
MigrationHandler MigrationHandlerOf(std::uint32_t id, bool olderRaw) {
    for (const HandlerRow& row : kHandlers)
        if (row.id == id)
            return row.olderRawOnly && !olderRaw ? nullptr : row.handler;
    return nullptr;
}

}  // namespace metarules
