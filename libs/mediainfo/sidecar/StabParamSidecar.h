#pragma once
// Whether the stabilisation side-car next to a movie holds parameters for a
// stabilisation mode: 1 'Stab', 2 'StH0', 3 'StH1'. A section of data holds a
// u64 record count N and then N records of 48 bytes (their layout is the
// writer's and is not looked at here).
#include <cstddef>
#include <cstdint>

class HLXLibCryptedFileReader;

namespace hlx::mediainfo {

inline constexpr std::size_t kSidecarPathLength = 260;  // terminator included
inline constexpr std::uint64_t kStabRecordSize = 48;

// "<folder>/<name><extension>.HLXL" into `out`; null when the movie path
// cannot be split, the name with its extension does not fit in 256 units or
// the whole path does not fit in `out`.
const char16_t* MakeCryptedSidecarPath(const char16_t* moviePath, char16_t (&out)[kSidecarPathLength]);

// True when the side-car has a section for the mode in a supported version
// holding exactly N records, and N equals the frame count (0 accepts any N).
// A missing side-car answers false and prints nothing.
bool HasStabParamSidecar(const char16_t* moviePath, int mode, std::uint32_t frameCount);

// The same question on a loaded reader.
bool HasStabParams(const HLXLibCryptedFileReader& reader, int mode, std::uint32_t frameCount);

}  // namespace hlx::mediainfo
