#pragma once
// Running Debian's exiftool from tests, which skip when it is missing.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hlx::testjpeg {

inline bool HaveExiftool() { return std::system("exiftool -ver > /dev/null 2>&1") == 0; }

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
