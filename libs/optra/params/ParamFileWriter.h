#pragma once
// Writing lens parameters as a plain parameter file: a "[section]" header and
// one assignment per line, CR LF line ends. Doubles are written in the
// shortest fixed notation that reads back as the same value, strings escaped
// so the engine reads back the same bytes. Files written here are never
// scrambled (they go to temporary names, never to ".pin").
#include "libs/optra/params/ConsoleSink.h"
#include "libs/optra/params/OptraDerived.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::optra {

struct ParamFileEntry {
  enum Type { Integer = 1, Double = 2, Text = 3 };
  std::string name;
  int m_eType = Integer;
  std::int32_t integerValue = 0;
  double doubleValue = 0.0;
  std::string textValue;
};

struct ParamFileSection {
  std::string name;
  std::vector<ParamFileEntry> entries;  // in writing order
};

// Writes the header and the entries to an open file descriptor; false (with
// a message on the console) at the first entry that cannot be written.
bool WriteParamSection(const ParamFileSection& section, int fd, const ConsoleSink& console = {});

// The section "OPTRA" for a record: every key ReadOptraSection reads, plus
// baseline, so that a written file reads back to the same record.
ParamFileSection MakeOptraSection(const OPTRA_T& record);
bool WriteOptraSection(const OPTRA_T& record, int fd, const ConsoleSink& console = {});

// The line for one entry ("name = value ;\r\n"); empty for an entry that
// cannot be written (an unknown type, or a double that is not finite).
std::string FormatParamEntryLine(const ParamFileEntry& entry);

}  // namespace hlx::optra
