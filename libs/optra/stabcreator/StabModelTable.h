#pragma once
// What the stabilisation parameter creation knows of each camera model: its
// model family (which parameter text a stabilisation run gets), whether it
// is one of the three models of family 3 that take the third image-only text,
// and which rolling-shutter delay table it reads. One table, by the model
// codes of the information manager; a model it does not list is family 0
// with no delay table.
#include <cstdint>
#include <span>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"

namespace hlx::optra {

struct StabModelRow {
  EModelID model;
  std::uint32_t family;       // 1, 2 or 3
  bool imageOnlyTextC;        // one of the three family-3 models with text C
  std::uint32_t shutterGroup; // rolling-shutter table 1 to 7, 0 for none
};

std::span<const StabModelRow> StabModelTable();

// The row of a model code; null for a model the table does not list.
const StabModelRow* FindStabModel(std::uint32_t modelCode);

}  // namespace hlx::optra
