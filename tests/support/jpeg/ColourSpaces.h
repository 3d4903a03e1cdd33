#pragma once
// The published equations of the two colour spaces of stills, for tests to
// judge the matching of Adobe RGB to sRGB by: Adobe RGB (1998) as its
// encoding specification gives it (gamma 563/256, its RGB to XYZ matrix) and
// sRGB as IEC 61966-2-1 gives it (its XYZ to RGB matrix, its piecewise
// transfer function). Both share the D65 white, so XYZ passes between them
// as it is.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace hlx::testjpeg {

using Rgb8 = std::array<std::uint8_t, 3>;

inline double AdobeRGBToLinear(std::uint8_t v) { return std::pow(v / 255.0, 563.0 / 256.0); }

inline double LinearToSRGB(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

inline std::uint8_t To8(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// XYZ (Y of white 1) from linear Adobe RGB, and linear sRGB from XYZ.
inline constexpr double kAdobeRGBToXYZ[3][3] = {
    {0.57667, 0.18556, 0.18823}, {0.29734, 0.62736, 0.07529}, {0.02703, 0.07069, 0.99134}};
inline constexpr double kXYZToSRGB[3][3] = {
    {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};

inline std::array<double, 3> Apply(const double (&m)[3][3], const std::array<double, 3>& v) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

// One Adobe RGB pixel as sRGB, out-of-gamut values clipped.
inline Rgb8 AdobeRGBToSRGB(const Rgb8& in) {
    const auto xyz = Apply(kAdobeRGBToXYZ, {AdobeRGBToLinear(in[0]), AdobeRGBToLinear(in[1]), AdobeRGBToLinear(in[2])});
    const auto lin = Apply(kXYZToSRGB, xyz);
    return {To8(LinearToSRGB(lin[0])), To8(LinearToSRGB(lin[1])), To8(LinearToSRGB(lin[2]))};
}

// Patches over the whole cube: every combination of 17 levels per channel
// (0, 16, ..., 255), 4913 pixels.
inline std::vector<std::uint8_t> ColourPatches() {
    std::vector<std::uint8_t> px;
    for (int r = 0; r <= 256; r += 16)
        for (int g = 0; g <= 256; g += 16)
            for (int b = 0; b <= 256; b += 16)
                for (int c : {r, g, b})
                    px.push_back(static_cast<std::uint8_t>(std::min(c, 255)));
    return px;
}

}  // namespace hlx::testjpeg
