#include "libs/stabcore/StabCtrlParams.h"

#include <algorithm>
#include <string>

#include "libs/kpmatch/ParamDocument.h"
#include "libs/kpmatch/ValueText.h"
#include "libs/stabcore/StabMath.h"

namespace gorvin {

namespace {

double doubleOr(const fpu::ParamNode& map, const char* key, double fallback) {
  return fpu::extractDouble(map[key].text()).value_or(fallback);
}

std::int32_t intOr(const fpu::ParamNode& map, const char* key, std::int32_t fallback) {
  return fpu::extractInt(map[key].text()).value_or(fallback);
}

// Every field is written: a missing key or a text that does not convert
// gives the field's default.
OptEntry readEntry(const fpu::ParamNode& map) {
  const OptEntry defaults;
  OptEntry e;
  e.pan_range = doubleOr(map, "pan_range", defaults.pan_range);
  e.tilt_range = doubleOr(map, "tilt_range", defaults.tilt_range);
  e.roll_range = doubleOr(map, "roll_range", defaults.roll_range);
  e.pan_step = intOr(map, "pan_step", defaults.pan_step);
  e.tilt_step = intOr(map, "tilt_step", defaults.tilt_step);
  e.roll_step = intOr(map, "roll_step", defaults.roll_step);
  e.roll_opt_th = doubleOr(map, "roll_opt_th", defaults.roll_opt_th);
  e.ptr_opt_th = doubleOr(map, "ptr_opt_th", defaults.ptr_opt_th);
  e.method = intOr(map, "method", defaults.method);
  e.param = intOr(map, "param", defaults.param);
  return e;
}

std::int32_t listCount(const fpu::ParamNode& list) { return std::min(intOr(list, "count", 0), kMaxOptEntries); }

// Entries 0 .. count-1 from the list's mapping; the rest keep their values.
void readEntries(const fpu::ParamNode& list, std::int32_t count, OptEntry* entries) {
  for (std::int32_t i = 0; i < count; ++i) entries[i] = readEntry(list[std::to_string(i)]);
}

}  // namespace

}  // namespace gorvin

int read_opt_info(const char* path, gorvin::StabCtrlParams& params) {
  using namespace gorvin;
  try {
    if (path == nullptr) return 0;
    const std::string extension = lowerExtension(path);
    if (extension != ".yaml" && extension != ".yml") return 0;
    fpu::ParamDocument document;
    if (!document.loadParameters(path)) return 0;
    const fpu::ParamNode section = document.section("gorvin_stab");
    // Filled on a copy, so a failure half way leaves the caller's record as
    // it was.
    StabCtrlParams read = params;

    const fpu::ParamNode opt = section["opt"];
    read.opt_count = listCount(opt);
    readEntries(opt, read.opt_count, read.opt);

    const fpu::ParamNode optLong = section["opt_long"];
    read.opt_long_count = listCount(optLong);
    if (read.opt_long_count == 0) {
      // No list of its own: the long-period correction runs the "opt" steps.
      read.opt_long_count = read.opt_count;
      readEntries(opt, read.opt_long_count, read.opt_long);
    } else {
      readEntries(optLong, read.opt_long_count, read.opt_long);
    }

    const fpu::ParamNode opt2 = section["opt2"];
    read.opt2_count = listCount(opt2);
    readEntries(opt2, read.opt2_count, read.opt2);
    params = read;
  } catch (...) {
    // A file-system or memory failure: nothing was read.
  }
  return 0;
}
