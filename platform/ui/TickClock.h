#pragma once
// Milliseconds of a steady clock for time-outs and double-click style
// comparisons. Tests may put their own clock in its place.
#include <cstdint>
#include <functional>

namespace hlx::ui {

// Milliseconds since an arbitrary start; never goes back.
std::uint64_t GetTickCount64();

// Replaces the clock (any thread); an empty function restores the steady one.
void SetTickSource(std::function<std::uint64_t()> source);

}  // namespace hlx::ui
