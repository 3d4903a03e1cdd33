// Writes the two colour profiles that ship beside the colour library into
// the folder given as the argument: "sRGB Profile.icc" (IEC 61966-2-1) and
// "AdobeRGB.icc" (the Adobe RGB (1998) primaries, D65 white, gamma 563/256).
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

// D65, the white point of both colour spaces.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyYTRIPLE kAdobeRGBPrimaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
// The sRGB transfer function as Little CMS parametric type 4:
// Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
constexpr double kSRGBCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
// 2.19921875 is exactly representable in the profile's 8.8 fixed point.
constexpr double kAdobeRGBGamma = 563.0 / 256.0;

bool SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(cmsGetProfileContextID(profile), 1);
    const bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    if (mlu)
        cmsMLUfree(mlu);
    return ok;
}

// Builds the display profile of an RGB colour space and saves it; the file
// appears only when it was written whole.
bool WriteProfile(const std::string& path, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                  const char* description) {
    if (!curve)
        return false;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &primaries, curves);
    bool ok = profile && SetText(profile, cmsSigProfileDescriptionTag, description) &&
              SetText(profile, cmsSigCopyrightTag, "No copyright, use freely") && cmsMD5computeID(profile);
    const std::string part = path + ".part";
    ok = ok && cmsSaveProfileToFile(profile, part.c_str());
    if (profile)
        cmsCloseProfile(profile);
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(part.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    cmsToneCurve* srgb = cmsBuildParametricToneCurve(nullptr, 4, kSRGBCurve);
    cmsToneCurve* adobe = cmsBuildGamma(nullptr, kAdobeRGBGamma);
    const bool ok = WriteProfile(folder + "/sRGB Profile.icc", kSRGBPrimaries, srgb, "sRGB IEC61966-2.1") &&
                    WriteProfile(folder + "/AdobeRGB.icc", kAdobeRGBPrimaries, adobe, "Adobe RGB (1998)");
    if (srgb)
        cmsFreeToneCurve(srgb);
    if (adobe)
        cmsFreeToneCurve(adobe);
    if (!ok) {
        std::fprintf(stderr, "the colour profiles could not be written to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
