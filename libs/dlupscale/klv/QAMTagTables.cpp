// The item tables of the acquisition metadata sets: tag, value kind and, for
// arrays and texts, the element count.
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"

namespace QAM {
namespace {

// Lens-unit set.
constexpr QAMTagEntry kSet1[] = {
    {0x8000, 9, 0},  {0x8001, 19, 0}, {0x8002, 19, 0}, {0x8003, 2, 0}, {0x8004, 19, 0},
    {0x8005, 19, 0}, {0x8006, 9, 0},  {0x8007, 21, 0}, {0x8008, 9, 0}, {0x8009, 9, 0},
    {0x800A, 9, 0},  {0x800B, 9, 0},  {0x800C, 5, 0},  {0x800D, 22, 0},
};

// Camera-unit set.
constexpr QAMTagEntry kSet2[] = {
    {0x3210, 1, 0},  {0x3219, 1, 0},  {0x321A, 1, 0},   {0x8100, 1, 0},  {0x8101, 23, 0}, {0x8102, 24, 0},
    {0x8103, 9, 0},  {0x8104, 9, 0},  {0x8105, 9, 0},   {0x8106, 15, 0}, {0x8107, 25, 0}, {0x8108, 13, 0},
    {0x8109, 15, 0}, {0x810A, 7, 0},  {0x810B, 9, 0},   {0x810C, 9, 0},  {0x810D, 26, 0}, {0x810E, 9, 0},
    {0x810F, 7, 0},  {0x8110, 9, 0},  {0x8111, 15, 0},  {0x8112, 9, 0},  {0x8113, 21, 0}, {0x8114, 21, 0},
    {0x8115, 9, 0},  {0x8116, 5, 0},  {0x8117, 18, 10}, {0x8118, 16, 9}, {0x8119, 13, 0}, {0x811A, 2, 0},
    {0x811B, 5, 0},  {0x811C, 5, 0},  {0x811D, 22, 0},  {0x811E, 13, 0}, {0x811F, 7, 0},  {0x8120, 27, 0},
    {0x8121, 5, 0},  {0x8122, 21, 0},
};

// Chosen by label byte 1 of a user-defined set. A count is given just for the texts (kind 21) and
// the 32-bit arrays (kind 30): {0xE11D, 30, 2} needs 2 x 4 = 8 bytes, and a shorter item decodes
// to an empty value.
constexpr QAMTagEntry kSet3[] = {
    {0xE000, 1, 0},   {0xE100, 5, 0},    {0xE101, 15, 0},  {0xE102, 15, 0}, {0xE103, 7, 0},   {0xE104, 7, 0},
    {0xE105, 9, 0},   {0xE106, 9, 0},    {0xE107, 13, 0},  {0xE108, 21, 15}, {0xE109, 21, 138}, {0xE10A, 21, 2},
    {0xE10B, 29, 0},  {0xE10C, 9, 0},    {0xE10D, 13, 0},  {0xE10E, 13, 0}, {0xE10F, 13, 0},  {0xE110, 13, 0},
    {0xE111, 9, 0},   {0xE112, 9, 0},    {0xE113, 5, 0},   {0xE114, 13, 0}, {0xE115, 29, 0},  {0xE116, 9, 0},
    {0xE117, 13, 0},  {0xE118, 13, 0},   {0xE119, 21, 32}, {0xE11A, 21, 5}, {0xE11B, 2, 0},   {0xE11C, 9, 0},
    {0xE11D, 30, 2},  {0xE11E, 29, 0},   {0xE11F, 29, 0},  {0xE120, 29, 0}, {0xE121, 30, 8},  {0xE122, 30, 8},
};

// Chosen by label byte 2. Its half-float arrays (kind 18) hold 63 elements, 126 bytes, and start
// directly at the item's value, unlike tag 0x8117 of set 2, which the parser expects to begin with
// its own count and element size.
constexpr QAMTagEntry kSet4[] = {
    {0xE000, 1, 0},   {0xE200, 5, 0},   {0xE201, 15, 0},  {0xE202, 7, 0},   {0xE203, 10, 2},  {0xE204, 9, 0},
    {0xE205, 9, 0},   {0xE206, 10, 2},  {0xE207, 10, 2},  {0xE208, 15, 0},  {0xE209, 13, 0},  {0xE20A, 13, 0},
    {0xE20B, 2, 0},   {0xE20C, 5, 0},   {0xE20D, 2, 0},   {0xE20E, 5, 0},   {0xE20F, 5, 0},   {0xE210, 21, 64},
    {0xE211, 1, 0},   {0xE212, 1, 0},   {0xE213, 5, 0},   {0xE214, 5, 0},   {0xE215, 5, 0},   {0xE216, 13, 0},
    {0xE217, 5, 0},   {0xE218, 5, 0},   {0xE219, 10, 2},  {0xE21A, 6, 4},   {0xE21B, 5, 0},   {0xE21C, 9, 0},
    {0xE21D, 9, 0},   {0xE21E, 6, 3},   {0xE21F, 18, 63}, {0xE220, 18, 63}, {0xE221, 18, 63}, {0xE222, 5, 0},
    {0xE223, 30, 6},  {0xE224, 5, 0},   {0xE225, 5, 0},   {0xE226, 5, 0},   {0xE227, 6, 16},  {0xE228, 21, 32},
    {0xE229, 21, 32}, {0xE22A, 21, 16}, {0xE22B, 9, 0},   {0xE22C, 5, 0},   {0xE22D, 15, 0},  {0xE22E, 15, 0},
    {0xE22F, 15, 0},  {0xE230, 5, 0},   {0xE231, 15, 0},  {0xE232, 7, 0},   {0xE233, 7, 0},   {0xE234, 7, 0},
    {0xE235, 5, 0},   {0xE236, 10, 2},
};

// Chosen by label byte 3. Apart from the label these are byte arrays (kind 6). The count is the
// number of bytes decoded: a longer item is cut to it in the value but stays whole in the item's
// raw bytes.
constexpr QAMTagEntry kSet101[] = {
    {0xE000, 1, 0},   {0xE300, 6, 210}, {0xE301, 6, 250}, {0xE302, 6, 250}, {0xE303, 6, 250}, {0xE304, 6, 250},
    {0xE305, 6, 250}, {0xE306, 6, 250}, {0xE307, 6, 224}, {0xE308, 6, 240}, {0xE309, 6, 240}, {0xE30A, 6, 224},
};

// Chosen by label byte 4. Like the other user-defined sets it lists the label tag 0xE000 as a
// 16-byte value, so that tag identifies an item only together with its set number.
constexpr QAMTagEntry kSet102[] = {
    {0xE000, 1, 0},  {0xE400, 21, 9},  {0xE401, 21, 30}, {0xE402, 9, 0},  {0xE403, 9, 0},  {0xE404, 5, 0},
    {0xE405, 13, 0}, {0xE406, 9, 0},   {0xE407, 9, 0},   {0xE408, 13, 0}, {0xE409, 13, 0}, {0xE40A, 13, 0},
    {0xE40B, 9, 0},  {0xE40C, 7, 0},   {0xE40D, 9, 0},   {0xE40E, 21, 32}, {0xE40F, 21, 4},
};

// Takes the array by reference so that N is deduced from it; the row count then follows the table
// when rows are added.
template <std::size_t N>
const QAMTagEntry* Rows(const QAMTagEntry (&table)[N], uint64_t* rows) {
  *rows = N;
  return table;
}

// The row counts are fixed here so that a row dropped or added by accident stops the build; change
// the number together with the table.
static_assert(sizeof(kSet1) / sizeof(kSet1[0]) == 14);
static_assert(sizeof(kSet2) / sizeof(kSet2[0]) == 38);
static_assert(sizeof(kSet3) / sizeof(kSet3[0]) == 36);
static_assert(sizeof(kSet4) / sizeof(kSet4[0]) == 56);
static_assert(sizeof(kSet101) / sizeof(kSet101[0]) == 12);
static_assert(sizeof(kSet102) / sizeof(kSet102[0]) == 17);

}  // namespace

// The result points at constant tables that live as long as the program, so callers must not free
// it. The parser searches the rows in order and takes the first match, so tags need no sorting but
// should not repeat within a set.
const QAMTagEntry* QAMTableOfSet(uint32_t set, uint64_t* rows) {
  switch (set) {
    case 1: return Rows(kSet1, rows);
    case 2: return Rows(kSet2, rows);
    case 3: return Rows(kSet3, rows);
    case 4: return Rows(kSet4, rows);
    case 101: return Rows(kSet101, rows);
    case 102: return Rows(kSet102, rows);
    // An unknown set yields no rows as well as a null pointer, so a loop bounded by the count
    // never touches the pointer.
    default:
      *rows = 0;
      return nullptr;
  }
}

}  // namespace QAM
