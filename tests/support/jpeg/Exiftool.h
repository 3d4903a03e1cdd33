#pragma once
// Running Debian's exiftool from tests, which skip when it is missing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tools/OutsideTools.h"

namespace hlx::testjpeg {

inline bool HaveExiftool() { return hlx::testtools::HaveTool("exiftool"); }

// The command's standard output (through the shell).
inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

}  // namespace hlx::testjpeg
