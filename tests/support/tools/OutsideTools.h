#pragma once
// Whether the outside programs some tests compare against or make their
// fixtures with (Debian's ffmpeg, ffprobe, exiftool, sox, ...) are installed,
// for the tests that skip without them. A program is looked for along PATH
// as the shell's `command -v` looks for it, without starting a shell or the
// program; each answer is remembered for the rest of the process.
#include <initializer_list>
#include <string>

namespace hlx::testtools {

// The file `name` names along `searchPath` (a PATH value): the first
// executable regular file `<folder>/<name>` of its folders in order, an empty
// element being the current folder, as the shell has it. A name with a slash
// is taken as it is. Empty when none is found.
std::string FindOnPath(const std::string& name, const std::string& searchPath);

// FindOnPath along this process's PATH (the system's default path when PATH
// is not set), looked up each time.
std::string FindTool(const std::string& name);

// True when FindTool finds the program; looked up once per process and name.
bool HaveTool(const std::string& name);
// True when every one of them is found.
bool HaveTools(std::initializer_list<const char*> names);

// For what a tool can do (a filter, an encoder): true when the shell command
// exits with 0. Run once per process and command, the answer remembered.
bool ToolCan(const std::string& command);

// True when ffmpeg is installed and lists the filter `name`.
bool FfmpegHasFilter(const std::string& name);

// `text` as one word of a shell command: in single quotes, each of its own
// single quotes written as '\''.
std::string ShellQuoted(const std::string& text);

}  // namespace hlx::testtools
