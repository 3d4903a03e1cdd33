#pragma once
// The export log's record of one exported file, filled from the job when
// the export manager starts the file. UI texts come by number from the text
// source the caller gives (the shell's UI text library in the program).
// The cells stay the raw texts: the log writer quotes every text field it
// writes, so a path or a GPU name that starts like a formula is made safe
// there, once.
#include <cstdint>
#include <functional>
#include <string>

#include "app/export/VRExportParam.h"
#include "app/shell/common/ProcessLogWriter.h"

// The UI text of a number (empty when there is none).
using VRUITextSource = std::function<std::u16string(std::uint32_t id)>;

// The output projection in words: "3D 180°", UI text 9717, 9921 / 9922 by
// stereo arrangement, "2D 180°", UI text 9964; empty for 102 to 105 and
// every other mode.
std::string ExportLogProjectionText(std::int32_t projectionMode, std::int32_t stereoArrangement,
                                    const VRUITextSource& texts);
// The output format in words, by format code (with its second column for
// the modes 102 to 105); UI text 0 for an unknown code.
std::string ExportLogFormatText(std::int32_t formatCode, std::int32_t projectionMode, const VRUITextSource& texts);
// Seconds of the job's range at the clip's frame rate; 0 when the clip
// cannot be read.
double ExportLogDuration(const VRExportParam& job);

// The record of the job (result 0 until the manager sets it).
ExportLogData MakeExportLogData(const VRExportParam& job, const VRUITextSource& texts);

// Hands the job's record to the writer for `path` (the file in work);
// nothing when the writer is off or the path is empty. Whether it was given.
bool AddExportLog(ProcessLogWriter& writer, const VRExportParam& job, const std::u16string& path,
                  const VRUITextSource& texts);
