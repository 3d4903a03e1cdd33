/*
 * Builds the path of each outside module in one folder and hands the paths to the linked
 * libraries. The overload without arguments supplies the program's folder, the real entry points
 * and a static record under a lock; the other does the work on whatever it is given. Each step
 * runs whether or not the one before it succeeded.
 */
#include "app/shell/services/VRStartupBindings.h"

#include <mutex>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/FileStatus.h"
#include "platform/text/Text.h"

namespace {

class LibraryTargets final : public VRStartupBindingTargets {
 public:
  bool InitializeMXK(const char16_t* corePath) override { return PNXMXKManagerDLL::InitializeMXK(corePath); }
  bool InitializeOptraDLL(const char16_t* calibrationLibraryPath) override {
    return HLXOptraDLL::InitializeOptraDLL(calibrationLibraryPath);
  }
  bool InitializeStabParamCreator(const char16_t* avcDecoderPath, const char16_t* hevcDecoderPath,
                                  const char16_t* rawSdkPath) override {
    return HLXOptraDLL::InitializeStabParamCreator(avcDecoderPath, hevcDecoderPath, rawSdkPath);
  }
  bool SetOptraCUDADLLFilepath(const char16_t* path) override {
    return HLXOptraDLLStuffs::SetOptraCUDADLLFilepath(path);
  }
  bool InitializeJPEGLib(const char16_t* colorLibraryPath, const char16_t* srgbProfilePath,
                         const char16_t* adobeRgbProfilePath) override {
    return PNXJPEGDLL::InitializeJPEGLib(colorLibraryPath, srgbProfilePath, adobeRgbProfilePath);
  }
};

constexpr std::string_view kLibrary = ".so";
constexpr std::string_view kProfile = ".icc";

}  // namespace

// The object has no state and is made at the first call, so all callers can share it.
VRStartupBindingTargets& VRLibraryBindingTargets() {
  static LibraryTargets targets;
  return targets;
}

std::u16string VRModulePathIn(std::string_view folder, std::string_view name, std::string_view extension) {
  // Also keeps path.back() below from being called on an empty string, which is undefined.
  if (folder.empty()) return {};
  // The extension picks the naming: in "/opt/app", "KrxSdk" becomes "/opt/app/libKrxSdk.so", while
  // "AdobeRGB" with ".icc" becomes "/opt/app/AdobeRGB.icc".
  if (extension == kLibrary) return hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(folder, name));
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path.append(name).append(extension);
  return hlx::text::Utf8ToUtf16(path);
}

bool RunStartupBindings(VRStartupBindingRecord& record, std::string_view folder, VRStartupBindingTargets& targets) {
  if (record.done) return true;
  const auto path = [folder](std::string_view name, std::string_view extension) {
    return VRModulePathIn(folder, name, extension);
  };

  const std::u16string core = path("ipTovinMXK", kLibrary);
  record.metadataCore = targets.InitializeMXK(core.c_str());

  const std::u16string calibration = path("HLXAutoCalib", kLibrary);
  record.calibrationPathBuilt = !calibration.empty();
  // An empty path skips the file lookup. The result is only recorded: the transform is initialised
  // either way.
  record.calibrationExists =
      record.calibrationPathBuilt && hlx::fs::Exists(hlx::text::Utf16ToUtf8(calibration));
  record.opticalTransform = targets.InitializeOptraDLL(calibration.c_str());

  const std::u16string avc = path("mc_dec_avc", kLibrary);
  const std::u16string hevc = path("mc_dec_hevc", kLibrary);
  const std::u16string rawSdk = path("KrxSdk", kLibrary);
  record.stabParamCreator = targets.InitializeStabParamCreator(avc.c_str(), hevc.c_str(), rawSdk.c_str());

  const std::u16string cuda = path("HLXOptraCUDADLL", kLibrary);
  // The record has no field for this result.
  targets.SetOptraCUDADLLFilepath(cuda.c_str());

  const std::u16string color = path("Klr32P", kLibrary);
  const std::u16string srgb = path("sRGB Profile", kProfile);
  const std::u16string adobe = path("AdobeRGB", kProfile);
  record.jpegLibrary = targets.InitializeJPEGLib(color.c_str(), srgb.c_str(), adobe.c_str());

  // Set whatever the steps returned, so a failed initialisation is not tried again with this
  // record.
  record.done = true;
  return true;
}

bool RunStartupBindings() {
  static std::mutex lock;
  static VRStartupBindingRecord record;
  // Held through the whole run: a second thread waits until the bindings are complete, then finds
  // the record done.
  std::lock_guard guard(lock);
  return RunStartupBindings(record, hlx::dynlib::ProgramFolder(), VRLibraryBindingTargets());
}
