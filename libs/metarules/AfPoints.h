#pragma once
// The AF point list and the maker-note AF layouts it is read from and
// written to.
#include <cstdint>
#include <optional>
#include <vector>

#include "libs/metarules/RuleHandlerKit.h"

namespace metarules {

struct AfPoint {
    std::int32_t index = 0, enabled = 0, focus = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool operator==(const AfPoint&) const = default;
};

// The frame is {0, right, 0, bottom}.
struct AfPointList {
    std::int32_t right = 0, bottom = 0;
    std::vector<AfPoint> points;
};

// Bytes of a list: left, right, top, bottom, N, then N points of seven
// 32-bit words (20 + 28 N bytes).
std::vector<std::uint8_t> AfListBytes(const AfPointList& list);
// A list from bytes; nothing when they are shorter than their count says.
std::optional<AfPointList> AfListFromBytes(const std::vector<std::uint8_t>& bytes);

// True when the mode word (maker-note tag 0x003f) chooses tag 0x003c.
bool UseLayout3C(StoreReader& in);
std::optional<AfPointList> BuildAfPointList(StoreReader& in);
// A wide layout (tag 0x003c when layout3c, else 0x0026) for the list; the
// old array gives the AF area mode and the primary point value. Nothing
// when the layout would not fit its 16-bit size word.
std::optional<std::vector<std::uint16_t>> WriteWideAfLayout(const AfPointList& list,
                                                            const std::vector<std::uint16_t>* old, bool layout3c);
// The element holding the primary point value of a wide array, or 0.
std::size_t PrimaryElementIndex(const std::vector<std::uint16_t>& wide);

// The property handlers.
Result AfPointInfo(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                   mxkplug::ValueBuffer* buffer);
Result GuardedAfPointInfo(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                          mxkplug::ValueBuffer* buffer);
Result PrimaryAfPoint(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                      mxkplug::ValueBuffer* buffer);

}  // namespace metarules
