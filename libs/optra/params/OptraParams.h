#pragma once
// The section "OPTRA" of a lens parameter file: the typed getters and the
// reader that fills the lens parameter record from a parameter store.
#include "libs/optra/params/OptraDerived.h"
#include "libs/optra/params/ParamScript.h"

#include <cstdint>
#include <string_view>

namespace hlx::optra {

inline constexpr std::string_view kOptraSection = "OPTRA";

// The item `key` of the store's current section as a 32-bit integer (0 and a
// warning when missing; floats truncated and strings read, with a warning).
std::int32_t ini_get_int(ParamStore& store, std::string_view key);
// The item as a double (0.0 and a warning when missing; strings read, with a
// warning).
double ini_get_double(ParamStore& store, std::string_view key);

// Makes "OPTRA" the current section, reads its keys into the record and
// completes the derived fields. False (after "ERROR!: Cannot find [OPTRA]
// section in ini file." on the error console) when the store has no such
// section; the record is then untouched. The record's format_version refers
// into the store and is valid only until the store is freed.
bool ReadOptraSection(OPTRA_T& record, ParamStore& store);

}  // namespace hlx::optra
