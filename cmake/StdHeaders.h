// The standard library headers most of the program's sources include,
// precompiled once for the targets that are built neither against Qt
// Widgets nor as test executables (hlx_precompiled_headers in
// cmake/Halvista.cmake). Each source still includes what it uses: this list
// only saves reading them again and again, so keep it to headers most of
// those sources take anyway.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
