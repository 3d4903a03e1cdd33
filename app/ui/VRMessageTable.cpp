/*
 * Finds message records by number and turns a dialog's raw result into the callers' answer. The
 * records are constant static data, so returned pointers stay valid and are not to be freed.
 */
#include "app/ui/VRMessageTable.h"

#include <iterator>

namespace {

// Sorted by number for reading; the search is linear and stops at the end
// record, so an entry placed behind it would never be found.
constexpr MessageTableEntry kMessageTable[] = {
    {0, 9052, 0, 1},  {2, 9055, 0, 2},  {3, 9056, 0, 1},  {4, 9057, 0, 2},  {5, 9058, 0, 2},
    {6, 9053, 0, 2},  {7, 9059, 0, 1},  {8, 9060, 0, 1},  {9, 9061, 0, 2},  {10, 9062, 0, 2},
    {11, 9063, 0, 2}, {12, 9064, 0, 2}, {13, 9065, 0, 2}, {14, 9087, 0, 2}, {15, 9066, 0, 1},
    {16, 9067, 0, 2}, {17, 9068, 0, 2}, {18, 9069, 0, 2}, {19, 9070, 0, 2}, {20, 9071, 0, 2},
    {21, 9072, 0, 0}, {22, 9073, 0, 1}, {23, 9074, 0, 1}, {24, 9075, 0, 1}, {26, 9076, 0, 1},
    {27, 9077, 0, 1}, {28, 9078, 0, 1}, {29, 9079, 0, 1}, {30, 9080, 0, 1}, {31, 9091, 0, 1},
    {32, 9092, 0, 1}, {33, 9093, 0, 1}, {34, 9094, 2, 1}, {36, 9096, 2, 1}, {39, 9099, 0, 1},
    {40, 9100, 0, 1}, {41, 9101, 0, 1}, {42, 9727, 0, 2}, {44, 9627, 0, 2}, {45, 9637, 0, 2},
    {46, 9721, 2, 2}, {47, 9722, 2, 2}, {48, 9723, 2, 2}, {49, 9724, 0, 2}, {50, 9725, 0, 0},
    {51, 9750, 0, 2}, {52, 9970, 0, 2}, {53, 9969, 0, 2}, {55, 9740, 2, 2},
    {kVRMessageTableEnd, 9047, 0, 0},
};

}  // namespace

const MessageTableEntry* FindMessageEntry(std::int32_t number) {
  for (const MessageTableEntry& entry : kMessageTable) {
    // Tested before the match, so asking for 54 itself gives null, not the end record. A gap such
    // as 25 also runs on to here.
    if (entry.number == kVRMessageTableEnd) return nullptr;
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

const MessageTableEntry* MessageTableBegin() { return std::begin(kMessageTable); }
const MessageTableEntry* MessageTableEnd() { return std::end(kMessageTable); }

int MessageResultCode(int buttonSet, int dialogResult) {
  // Not shown is 1 in every set; in set 1 that equals the second button's answer, while set 2
  // keeps them apart by answering 2.
  if (dialogResult != 1 && dialogResult != 2) return 1;
  switch (buttonSet) {
    // With one button, Escape (result 2) answers 0 just as the button does.
    case 0: return 0;
    case 1: return dialogResult == 1 ? 0 : 1;
    case 2: return dialogResult == 1 ? 0 : 2;
    default: return 1;
  }
}
