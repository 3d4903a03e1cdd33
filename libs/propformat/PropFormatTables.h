#pragma once
// The still-image module's table list (one table for every model and format).
#include "libs/propformat/EnumeratedFormatters.h"
#include "libs/propformat/PropTableApplier.h"

namespace propformat {

const FormatTableSelector* PropFormatTables();

}  // namespace propformat
