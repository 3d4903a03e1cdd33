#include "libs/optra/stabcreator/StabModelTable.h"

namespace hlx::optra {

namespace {

// Nine models have a delay table (groups 3 and 5 are shared by two models
// each); the two of group 5 and model H are the family-3 models of text C.
constexpr StabModelRow kRows[] = {
    {kModelA, 1, false, 1},
    {kModelB, 1, false, 2},
    {kModelC, 2, false, 3},
    {kModelD, 2, false, 3},
    {kModelE, 2, false, 4},
    {kModelF, 3, true, 5},
    {kModelG, 3, true, 5},
    {kModelH, 3, true, 0},
    {kModelI, 3, false, 6},
    {kModelJ, 1, false, 7},
};

}  // namespace

std::span<const StabModelRow> StabModelTable() { return kRows; }

const StabModelRow* FindStabModel(std::uint32_t modelCode) {
  for (const StabModelRow& row : kRows)
    if (row.model == modelCode) return &row;
  return nullptr;
}

}  // namespace hlx::optra
