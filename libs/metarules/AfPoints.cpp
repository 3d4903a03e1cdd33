// AF point properties: the common point list, the maker-note layouts and the
// three handlers that read, set and delete them.
#include "libs/metarules/AfPoints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {
namespace {

namespace t = mxkplug;

// Converts between the AF data of the store, kept in several binary layouts, and one common
// AfPointList that callers exchange as a block of 32-bit words. Reading goes through
// BuildAfPointList, where the first value found picks the parser, and then AfListBytes. Writing
// goes through AfListFromBytes and WriteWideAfLayout, whatever layout the data had before. The
// layouts place points relative to the frame centre, while the list uses pixel edges counted from
// the top left, so the parsers and the writer must stay exact opposites. Phases is the common
// entry of the three public handlers.
constexpr const char16_t* kPointLayout = u"/$(MAKERNOTE)/{ushort=0x0012}";
constexpr const char16_t* kWide26 = u"/$(MAKERNOTE)/{ushort=0x0026}";
constexpr const char16_t* kWide3C = u"/$(MAKERNOTE)/{ushort=0x003c}";
constexpr const char16_t* kFocusBytes = u"/$(MAKERNOTE)/{ushort=0x0094}";
constexpr const char16_t* kFocusMirror = u"/ImageProp/DeTovinPrivate/{ushort=0x1038}";

// Number of 16-bit words needed for n one-bit flags: 45 points take 3 words, 0 points take none.
std::size_t Blocks(std::size_t n) { return (n + 15) / 16; }
// Flags run from the lowest bit up, so flag 17 is bit 1 of the second word. A word beyond the
// array reads as clear, which lets callers pass short arrays.
bool Bit(const std::vector<std::uint16_t>& a, std::size_t at, std::size_t i) {
    const std::size_t word = at + i / 16;
    return word < a.size() && (a[word] >> (i % 16)) & 1;
}
// A value outside the 32-bit range gives 0, because converting it directly would be undefined.
std::int32_t Floor(double v) {
    const auto i = CheckedInteger(std::floor(v), -2147483648.0, 2147483647.0);
    return i ? static_cast<std::int32_t>(*i) : 0;
}
// Rounds down for negative values too: -3 gives -2, where integer division would give -1.
std::int32_t Half(std::int32_t v) { return static_cast<std::int32_t>(std::floor(v / 2.0)); }
// floor(v / 2) of a size taken in 64 bits.
std::int64_t Half64(std::int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }
std::int16_t S16(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// ---- built-in layouts ----

struct BuiltinAfLayout {
    std::int32_t width, height;
    double pointWidth, pointHeight;  // fractions of the frame
    // The index of a slot is also the number of its focus flag, so slots cannot be reordered or
    // packed.
    const std::array<std::array<double, 2>, 64>* slots;
};

// Five rows of 7, 10, 11, 10 and 7 points at the rows' fy; fx evenly spaced
// (the first table's first row as measured); unused slots (-0.5, 0.5).
std::array<std::array<double, 2>, 64> Slots(const double (&rows)[5], const double* firstRow) {
    std::array<std::array<double, 2>, 64> s;
    // Marks every slot as unused first; the rows then fill 2 to 8, 11 to 20, 21 to 31, 32 to 41
    // and 44 to 50, and the gaps keep the mark.
    s.fill({-0.5, 0.5});
    const int starts[5] = {2, 11, 21, 32, 44};
    const int counts[5] = {7, 10, 11, 10, 7};
    for (int r = 0; r < 5; ++r)
        for (int j = 0; j < counts[r]; ++j) {
            // Centres a row on 0: with 7 points, j = 0 gives (0 - 3) * 0.055 = -0.165 and j = 6
            // gives 0.165.
            const double fx = (r == 0 && firstRow) ? firstRow[j] : (j - (counts[r] - 1) / 2.0) * 0.055;
            s[starts[r] + j] = {fx, rows[r]};
        }
    return s;
}

// Returns null for a model in none of the four groups. The tables are static, so the returned
// pointer stays valid and the slots are computed once.
const BuiltinAfLayout* LayoutOf(std::uint32_t model) {
    static const double firstRow[7] = {-0.178571, -0.123782, -0.068588, -0.016234, 0.035714, 0.090909, 0.146104};
    static const double rowsA[5] = {0.244539, 0.139563, 0.034587, -0.069782, -0.174757};
    static const double rowsB[5] = {0.194527, 0.110947, 0.027737, -0.055473, -0.139053};
    static const auto slotsA = Slots(rowsA, firstRow);
    static const auto slotsB = Slots(rowsB, nullptr);
    static const BuiltinAfLayout layouts[4] = {
        {2464, 1648, 0.032468, 0.069175, &slotsA},
        {4064, 2704, 0.026083, 0.055473, &slotsB},
        {3504, 2336, 0.032468, 0.069175, &slotsA},
        {4992, 3328, 0.026083, 0.055473, &slotsB},
    };
    // Must keep the order of the layouts above, as one index serves both arrays.
    const ModelGroup groups[4] = {kAfLayout1, kAfLayout2, kAfLayout3, kAfLayout4};
    for (int i = 0; i < 4; ++i)
        if (ModelInGroup(model, groups[i]))
            return &layouts[i];
    return nullptr;
}

// ---- reading the layouts ----

std::optional<AfPointList> FromWide(const std::vector<std::uint16_t>& a, bool layout3c, bool allEnabled) {
    const std::size_t bytes = a.size() * 2;
    // The eight header words must exist before the counts in them are read.
    if (bytes < 16)
        return std::nullopt;
    // The minimum is 16 header bytes, four arrays of n words, three flag blocks of b words and one
    // more word. For n = 45, b is 3 and the array needs 360 + 18 + 18 = 396 bytes.
    const std::size_t n = a[2], b = Blocks(n);
    if (n == 0 || a[3] == 0 || bytes < 8 * n + 6 * b + 18)
        return std::nullopt;
    // The points filled are at most those the array holds.
    const std::size_t valid = std::min<std::size_t>(a[3], n);
    const std::int32_t fw = std::max(a[4], a[6]), fh = std::max(a[5], a[7]);
    if (a[6] == 0 || (layout3c && a[7] == 0))
        return std::nullopt;  // no AF image size to scale by
    // Stored positions refer to the AF image size in a[6] and a[7] and are stretched to the frame:
    // a frame of 6000 over an AF width of 3000 gives 2. Layout 0x0026 uses the horizontal factor
    // for y as well.
    const double sx = double(fw) / a[6];
    const double sy = layout3c ? double(fh) / a[7] : sx;
    // 0x7FFF stands for no adjustment, and it also applies when the array is too short to hold the
    // word.
    int adjust = 0x7FFF;
    if (layout3c && a.size() > 4 * n + 3 * b + 9)
        adjust = S16(a[4 * n + 3 * b + 9]);
    AfPointList list;
    list.right = fw - 1;
    list.bottom = fh - 1;
    // Offsets in words. The block between focus and disabled is skipped, hence 2 * b.
    const std::size_t widths = 8, heights = 8 + n, xs = 8 + 2 * n, ys = 8 + 3 * n, focus = 8 + 4 * n,
                      disabled = focus + 2 * b;
    for (std::size_t i = 0; i < valid; ++i) {
        std::int64_t width = a[widths + i], height = a[heights + i];
        if (layout3c && adjust != 0x7FFF) {
            // The adjustment is a percentage change: -20 turns a width of 200 into 200 * 80 / 100
            // = 160.
            width = width * (adjust + 100) / 100;
            height = height * (adjust + 100) / 100;
        }
        AfPoint p;
        const std::int32_t w = Floor(width * sx), h = Floor(height * sy);
        // The stored x is the point's centre measured from the frame centre. With fw 6000, scale
        // 1, x 0 and width 101, x0 is 3000 + 0 - 50 = 2950 and x1 is 3050, the last pixel inside
        // the point.
        p.x0 = Half(fw) + Floor(S16(a[xs + i]) * sx) - Half(w);
        p.x1 = p.x0 + w - 1;
        // Layout 0x003c counts y downwards like the list, while 0x0026 counts upwards, hence the
        // opposite sign.
        p.y0 = layout3c ? Half(fh) + Floor(S16(a[ys + i]) * sy) - Half(h) : Half(fh) - Floor(S16(a[ys + i]) * sy) - Half(h);
        p.y1 = p.y0 + h - 1;
        p.focus = Bit(a, focus, i) ? 1 : 0;
        // The stored flag means disabled, so it is inverted; models in the all-enabled group
        // ignore it.
        p.enabled = Bit(a, disabled, i) && !allEnabled ? 0 : 1;
        list.points.push_back(p);
    }
    return list;
}

std::optional<AfPointList> FromFocusBytes(const std::vector<std::uint8_t>& bytes, const BuiltinAfLayout& layout) {
    AfPointList list;
    list.right = layout.width - 1;
    list.bottom = layout.height - 1;
    // Rounds to the nearest pixel: 2464 * 0.032468 gives a point 80 wide.
    const std::int32_t pw = Floor(layout.width * layout.pointWidth + 0.5), ph = Floor(layout.height * layout.pointHeight + 0.5);
    // Numbers the points that are kept, while k goes on counting unused slots because the flags
    // are laid out by slot.
    std::int32_t running = 0;
    for (std::size_t k = 0; k < 64; ++k) {
        const auto [fx, fy] = (*layout.slots)[k];
        // Exact comparison of doubles is fine here, since the mark is stored from the same
        // constants and not computed.
        if (fx == -0.5 && fy == 0.5)
            continue;
        // Fractions are measured from the frame centre with y upwards. Slot 2 of the first layout,
        // (-0.178571, 0.244539) in 2464 by 1648, starts at pixel 792, 421.
        const std::int32_t x = Floor((fx + 0.5) * layout.width + 0.5), y = Floor((0.5 - fy) * layout.height + 0.5);
        if (x == 0 || y == 0)
            continue;
        // Flags start at the second byte: slot 11 is bit 3 of byte 2. Bytes that are not there
        // count as out of focus.
        const std::size_t byte = 1 + k / 8;
        AfPoint p{running++, 1, byte < bytes.size() && (bytes[byte] >> (k % 8)) & 1 ? 1 : 0, x, x + pw, y, y + ph};
        list.points.push_back(p);
    }
    return list;
}

std::optional<AfPointList> FromPointLayout(const std::vector<std::uint16_t>& a, bool fixedArea) {
    if (a.empty())
        return std::nullopt;
    const std::size_t n = a[0], b = Blocks(n);
    // Asks for eight header words, two arrays of n words, one flag block and one more word. Even
    // with n = 0 that leaves nine words, so a[2] to a[7] can be read.
    if (a.size() * 2 < (2 * n + b) * 2 + 18)
        return std::nullopt;
    const std::int32_t areaW = fixedArea ? 4368 : a[4], areaH = fixedArea ? 2912 : a[5];
    const std::int32_t imageW = a[2], imageH = a[3];
    // The longer sides go to the width and the shorter ones to the height, so a portrait 2912 by
    // 4368 area still gives a landscape frame of at least 4368 by 2912.
    const std::int32_t fw = std::max(std::max(areaW, areaH), std::max(imageW, imageH));
    const std::int32_t fh = std::max(std::min(areaW, areaH), std::min(imageW, imageH));
    const std::int32_t pw = a[6], ph = a[7];
    AfPointList list;
    list.right = fw - 1;
    list.bottom = fh - 1;
    for (std::size_t i = 0; i < n; ++i) {
        AfPoint p;
        p.index = static_cast<std::int32_t>(i);
        p.enabled = 1;
        p.focus = Bit(a, 8 + 2 * n, i) ? 1 : 0;
        p.x0 = S16(a[8 + i]) + Half(fw) - Half(pw);
        p.x1 = p.x0 + pw - 1;
        // y is stored upwards from the centre, so it is subtracted. All points share the one size
        // pw by ph.
        p.y0 = Half(fh) - S16(a[8 + n + i]) - Half(ph);
        p.y1 = p.y0 + ph - 1;
        list.points.push_back(p);
    }
    return list;
}

// Copies bytes in the machine's own order and needs no alignment. The caller must make sure four
// bytes are there.
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
std::int32_t WordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

std::vector<std::uint8_t> AfListBytes(const AfPointList& list) {
    // A head of five words, then seven words per point, so 45 points take 20 + 28 * 45 = 1280
    // bytes. Words 0 and 8 stay zero, as the list keeps no left or top edge.
    std::vector<std::uint8_t> b(20 + 28 * list.points.size(), 0);
    PutWord(b, 4, list.right);
    PutWord(b, 12, list.bottom);
    PutWord(b, 16, static_cast<std::int32_t>(list.points.size()));
    for (std::size_t i = 0; i < list.points.size(); ++i) {
        const AfPoint& p = list.points[i];
        // AfListFromBytes reads the seven words back in this order, so both must change together.
        const std::int32_t w[7] = {p.index, p.enabled, p.focus, p.x0, p.x1, p.y0, p.y1};
        for (int k = 0; k < 7; ++k)
            PutWord(b, 20 + 28 * i + 4 * k, w[k]);
    }
    return b;
}

std::optional<AfPointList> AfListFromBytes(const std::vector<std::uint8_t>& b) {
    if (b.size() < 20)
        return std::nullopt;
    const std::int64_t n = WordAt(b, 16);
    // Dividing the space by the point size avoids multiplying an untested count, which could
    // overflow. A block of 120 bytes has room for 100 / 28 = 3 points. The size test above keeps
    // the subtraction from wrapping.
    if (n < 0 || std::uint64_t(n) > (b.size() - 20) / 28)
        return std::nullopt;
    AfPointList list;
    // The block's words are any ints: the differences are taken in 64 bits
    // and kept to the list's 32-bit fields as the block's own words wrap.
    list.right = static_cast<std::int32_t>(std::int64_t(WordAt(b, 4)) - WordAt(b, 0));
    list.bottom = static_cast<std::int32_t>(std::int64_t(WordAt(b, 12)) - WordAt(b, 8));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t at = 20 + 28 * std::size_t(i);
        list.points.push_back({WordAt(b, at), WordAt(b, at + 4), WordAt(b, at + 8), WordAt(b, at + 12),
                               WordAt(b, at + 16), WordAt(b, at + 20), WordAt(b, at + 24)});
    }
    return list;
}

// Chooses the tag for writing. The low two bits must be 1 and bit 0x10 clear: 0x01 and 0x05
// qualify, 0x11 does not. A missing mode means 0x0026.
bool UseLayout3C(StoreReader& in) {
    const auto mode = in.U32(u"/$(MAKERNOTE)/{ushort=0x003f}");
    return mode && (*mode & 3) == 1 && !(*mode & 0x10);
}

// The order decides which data wins. A value that is found but cannot be parsed ends the search
// with no list; the later tags are not tried.
std::optional<AfPointList> BuildAfPointList(StoreReader& in) {
    const bool allEnabled = in.InGroup(kAllPointsEnabled);
    if (auto a = in.U16Array(kWide26))
        return FromWide(*a, false, allEnabled);
    if (auto a = in.U16Array(kWide3C))
        return FromWide(*a, true, allEnabled);
    auto bytes = in.Bytes(kFocusBytes);
    if (!bytes)
        bytes = in.Bytes(kFocusMirror);
    if (bytes) {
        const BuiltinAfLayout* layout = LayoutOf(in.Model());
        if (!layout)
            return std::nullopt;
        return FromFocusBytes(*bytes, *layout);
    }
    auto points = in.U16Array(kPointLayout);
    if (!points)
        points = in.U16Array(kFocusMirror);
    if (points)
        return FromPointLayout(*points, in.InGroup(kFixedAfArea));
    return std::nullopt;
}

// Returns 0 for no such element, which is unambiguous because a real index is at least 10. For n =
// 45 it is 180 + 9 + 10 = 199, so the array needs 200 words.
std::size_t PrimaryElementIndex(const std::vector<std::uint16_t>& a) {
    if (a.size() < 8)
        return 0;
    const std::size_t n = a[2], k = 4 * n + 3 * Blocks(n) + 10;
    return k < a.size() ? k : 0;
}

std::optional<std::vector<std::uint16_t>> WriteWideAfLayout(const AfPointList& list, const std::vector<std::uint16_t>* old,
                                                            bool layout3c) {
    const std::size_t n = list.points.size(), b = Blocks(n);
    const std::size_t bytes = 8 * n + 6 * b + 22;
    // The byte count has to fit the 16-bit first word. The limit also keeps n small enough for its
    // own 16-bit fields.
    if (bytes > 0xFFFF)
        return std::nullopt;
    std::vector<std::uint16_t> a(4 * n + 3 * b + 11, 0);
    // A list's coordinates are any ints: sizes and offsets are taken in 64
    // bits, then kept to the array's 16-bit elements.
    const std::int64_t fw = std::int64_t(list.right) + 1, fh = std::int64_t(list.bottom) + 1;
    a[0] = static_cast<std::uint16_t>(bytes);
    a[1] = old && old->size() > 1 ? (*old)[1] : 0;
    a[2] = a[3] = static_cast<std::uint16_t>(n);
    // Frame and AF image size are written as the same value, so FromWide later scales by 1 and
    // gets the coordinates back.
    a[4] = a[6] = static_cast<std::uint16_t>(fw);
    a[5] = a[7] = static_cast<std::uint16_t>(fh);
    const std::size_t focus = 8 + 4 * n, disabled = focus + 2 * b;
    for (std::size_t i = 0; i < n; ++i) {
        const AfPoint& p = list.points[i];
        const std::int64_t w = std::int64_t(p.x1) - p.x0 + 1, h = std::int64_t(p.y1) - p.y0 + 1;
        a[8 + i] = static_cast<std::uint16_t>(w);
        a[8 + n + i] = static_cast<std::uint16_t>(h);
        // Inverse of the reader: x0 2950 and x1 3050 in a frame of 6000 give w 101 and 50 + 2950 -
        // 3000 = 0. Both sides must halve by rounding down, or odd sizes would shift by a pixel.
        a[8 + 2 * n + i] = static_cast<std::uint16_t>(Half64(w) + p.x0 - Half64(fw));
        a[8 + 3 * n + i] =
            static_cast<std::uint16_t>(layout3c ? Half64(h) + p.y0 - Half64(fh) : Half64(fh) - Half64(h) - p.y0);
        // Just the value 1 sets the focus flag, and just 0 sets the disabled flag; other values
        // leave the bit clear.
        if (p.focus == 1)
            a[focus + i / 16] |= static_cast<std::uint16_t>(1u << (i % 16));
        if (p.enabled == 0)
            a[disabled + i / 16] |= static_cast<std::uint16_t>(1u << (i % 16));
    }
    a[4 * n + 3 * b + 8] = 0xFFFF;
    // FromWide reads this word as the size adjustment for layout 0x003c; 0 means 100 percent, so
    // sizes come back unchanged.
    a[4 * n + 3 * b + 9] = 0;
    if (old)
        if (const std::size_t k = PrimaryElementIndex(*old))
            a[4 * n + 3 * b + 10] = (*old)[k];
    return a;
}

// ---- handlers ----

namespace {

constexpr std::uint32_t kEmptyListBytes = 48;

// Still fills the block, with a zero flag, the length and zeros, so the caller gets defined
// contents along with kNothingFound. An error of the writer takes precedence.
Result NoList(BlockWriter& out) {
    out.U32(0, 0).U32(4, kEmptyListBytes).Zeros(8, kEmptyListBytes);
    return out.status() < 0 ? out.status() : kNothingFound;
}

Result GetList(StoreReader& in, BlockWriter& out) {
    const auto list = BuildAfPointList(in);
    if (!list)
        return NoList(out);
    const std::vector<std::uint8_t> bytes = AfListBytes(*list);
    // Flag, byte length, then the list from offset 8; SetList expects the length and list at the
    // same places.
    out.U32(0, 1).U32(4, static_cast<std::uint32_t>(bytes.size())).Bytes(8, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return out.Handled();
}

// Replaces the AF data of the store with a wide array at the chosen tag.
Result ReplaceAfData(t::MetadataStore* store, t::ValueBuffer* buffer, const std::vector<std::uint16_t>& wide, bool layout3c) {
    // Filling the buffer comes first, so a failure here returns before any of the old tags is
    // removed.
    if (const Result r = buffer->SetUInt16Array(wide.data(), static_cast<std::uint32_t>(wide.size())); r < 0)
        return r;
    // All four go, because reading tries 0x0026 first and an old array there would hide a new one
    // at 0x003c.
    for (const char16_t* p : {kPointLayout, kFocusBytes, kWide26, kWide3C})
        store->RemoveValue(p);
    return store->SetValue(layout3c ? kWide3C : kWide26, buffer);
}

Result SetList(t::MetadataStore* store, t::PropertyItem* block, t::ValueBuffer* buffer) {
    StoreReader in(store, buffer);
    const bool layout3c = UseLayout3C(in);
    // Has to be read before the tags are replaced, as its second word and primary element are
    // carried into the new array.
    const auto old = in.U16Array(layout3c ? kWide3C : kWide26);
    std::uint32_t size = 0, length = 0;
    // The size is tested against 8 before 8 is subtracted; otherwise the unsigned difference would
    // wrap and accept any length.
    if (block->GetSize(&size) < 0 || block->GetUInt32(4, &length) < 0 || size < 8 || length > size - 8)
        return kNothingFound;
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; i += 4) {
        std::uint32_t w = 0;
        // A last piece shorter than four bytes is not read and stays zero: with length 50, the two
        // bytes from offset 48 are 0. A complete list is a multiple of four long and loses
        // nothing.
        if (i + 4 <= length && block->GetUInt32(8 + i, &w) < 0)
            return kNothingFound;
        std::memcpy(bytes.data() + i, &w, std::min<std::uint32_t>(4, length - i));
    }
    // A block shorter than its point count says is refused.
    const auto list = AfListFromBytes(bytes);
    if (!list)
        return kNothingFound;
    const auto wide = WriteWideAfLayout(*list, old ? &*old : nullptr, layout3c);
    // A list too long for the wide layout is left unwritten, and the store keeps its data.
    if (!wide)
        return 0;
    ReplaceAfData(store, buffer, *wide, layout3c);
    return 0;
}

template <class Get, class Set>
Result Phases(t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block, t::ValueBuffer* buffer, Get get,
              Set set) {
    // Comes before the pointer test, so a delete succeeds even without a store or block.
    if (phase == kPhaseDelete)
        return 0;
    if (phase != kPhaseGet && phase != kPhaseSet)
        return kBadPhase;
    if (!store || !block)
        return ipCOMNs::kNullPointer;
    try {
        t::ValueBuffer* own = nullptr;
        // A buffer is created when the caller brings none, and just that one is released below;
        // the caller's own buffer is left alone.
        if (!buffer) {
            if (const Result r = store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid,
                                                     reinterpret_cast<void**>(&own));
                r < 0)
                return r;
            buffer = own;
        }
        const Result r = phase == kPhaseGet ? get(buffer) : set(buffer);
        if (own)
            own->Release();
        return r;
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

}  // namespace

Result AfPointInfo(t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block, t::ValueBuffer* buffer) {
    return Phases(
        store, phase, block, buffer,
        [&](t::ValueBuffer* b) {
            StoreReader in(store, b);
            BlockWriter out(block);
            return GetList(in, out);
        },
        [&](t::ValueBuffer* b) { return SetList(store, block, b); });
}

Result GuardedAfPointInfo(t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block, t::ValueBuffer* buffer) {
    return Phases(
        store, phase, block, buffer,
        [&](t::ValueBuffer* b) {
            StoreReader in(store, b);
            BlockWriter out(block);
            // A missing value compares unequal to any number. Without the first value the list is
            // therefore given, while a missing second or third value counts as not 0 and helps to
            // refuse it. Setting is not guarded.
            if (in.U32(u"/$(MAKERNOTE)/{ushort=0x4018}[7]") == std::uint32_t(1) &&
                in.U32(u"/$(MAKERNOTE)/{ushort=0x4018}[8]") != std::uint32_t(0) &&
                in.U32(u"/$(MAKERNOTE)/{ushort=0x4016}[7]") != std::uint32_t(0))
                return kBadPhase;
            return GetList(in, out);
        },
        [&](t::ValueBuffer* b) { return SetList(store, block, b); });
}

namespace {

// Looks at 0x0026 before 0x003c, as BuildAfPointList does, and reports the tag so that the element
// path can be built for the same array.
std::optional<std::vector<std::uint16_t>> PrimaryArray(StoreReader& in, bool* is26) {
    if (auto a = in.U16Array(kWide26)) {
        *is26 = true;
        return a;
    }
    *is26 = false;
    return in.U16Array(kWide3C);
}

// Index 199 in layout 0x0026 gives /$(MAKERNOTE)/{ushort=0x0026}[199]. The text is plain ASCII, so
// widening it character by character is enough.
std::u16string ElementPath(bool is26, std::size_t k) {
    char narrow[48];
    std::snprintf(narrow, sizeof narrow, "/$(MAKERNOTE)/{ushort=0x%s}[%d]", is26 ? "0026" : "003c", int(k));
    return std::u16string(narrow, narrow + std::strlen(narrow));
}

Result SetPrimary(t::MetadataStore* store, t::PropertyItem* block, t::ValueBuffer* buffer) {
    // Taken from the block first, so a block without the value is refused before the store is
    // touched.
    std::uint32_t saved = 0;
    if (const Result r = block->GetUInt32(8, &saved); r < 0)
        return r;
    StoreReader in(store, buffer);
    bool is26 = false;
    auto wide = PrimaryArray(in, &is26);
    std::size_t k = wide ? PrimaryElementIndex(*wide) : 0;
    // With no wide array, or one too short to hold the element, a full array is first built from
    // whatever AF data can be read, so that there is an element to write.
    if (k == 0) {
        const bool layout3c = UseLayout3C(in);
        const auto old = in.U16Array(layout3c ? kWide3C : kWide26);
        const auto list = BuildAfPointList(in);
        if (!list)
            return 0;
        const auto rebuilt = WriteWideAfLayout(*list, old ? &*old : nullptr, layout3c);
        if (!rebuilt)
            return 0;
        const char16_t* tag = layout3c ? kWide3C : kWide26;
        // Unlike SetList, this replaces one tag and leaves the other AF data in place.
        store->RemoveValue(tag);
        // The buffer carries the array first and the single value later, so the array must be
        // stored before the buffer is filled again.
        buffer->SetUInt16Array(rebuilt->data(), static_cast<std::uint32_t>(rebuilt->size()));
        store->SetValue(tag, buffer);
        // The path below must name the tag just written, which may differ from what PrimaryArray
        // reported.
        is26 = !layout3c;
        k = PrimaryElementIndex(*rebuilt);
        if (k == 0)
            return 0;
    }
    // Keeps the low 16 bits: 0x10005 is stored as 5.
    buffer->SetUInt16(static_cast<std::uint16_t>(saved));
    store->SetValue(ElementPath(is26, k).c_str(), buffer);
    return 0;
}

}  // namespace

Result PrimaryAfPoint(t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block, t::ValueBuffer* buffer) {
    return Phases(
        store, phase, block, buffer,
        [&](t::ValueBuffer* b) {
            StoreReader in(store, b);
            BlockWriter out(block);
            bool is26 = false;
            std::uint16_t value = 0;
            // Without a wide array, with a zero count or with an array too short for the element,
            // the answer is 0 and still counts as handled, so a caller cannot tell it from a
            // stored 0.
            if (auto a = PrimaryArray(in, &is26); a && a->size() >= 8 && (*a)[2] != 0 && (*a)[3] != 0) {
                const std::size_t n = (*a)[2], k = 4 * n + 3 * Blocks(n) + 10;
                if (a->size() >= k + 1)
                    value = (*a)[k];
            }
            // Flag 1, length 2, then the value at offset 8, the place SetPrimary reads it from.
            return out.U32(0, 1).U32(4, 2).U16(8, value).Handled();
        },
        [&](t::ValueBuffer* b) { return SetPrimary(store, block, b); });
}

}  // namespace metarules
