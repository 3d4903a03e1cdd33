/*
 * Connects the exports to a reader library found at run time and converts motion tracks for the
 * core. The path lookup feeds BindReaderLibrary, which stores the entry points in process-wide
 * atomics; CreateBoundReader later takes its maker from there, so binding has to come first.
 * CalcCorrMotion uses none of that state: it works on the core table and arrays it is given.
 */
#include "libs/stabparam/ReaderBinding.h"

#include <atomic>
#include <limits>
#include <memory>
#include <new>

#include "platform/dynlib/DynamicLibrary.h"

namespace hlx::stab {

namespace {

constexpr char kReaderLibraryName[] = "HLXReaderForStab";
constexpr std::size_t kMaxModulePath = 260;
constexpr double kPi = 3.141592653589793;

// Bound once before any run; atomics keep a late rebinding well defined.
std::atomic<InitializeHLXReaderDLL_fn> gInitialize{nullptr};
std::atomic<CreateHLXReaderW_fn> gCreateW{nullptr};
std::atomic<CreateHLXReaderA_fn> gCreateA{nullptr};

}  // namespace

std::string ReaderLibraryPathBeside(const void* address) {
  const std::string module = hlx::dynlib::ModulePathOf(address);
  if (module.empty() || module.size() >= kMaxModulePath) return std::string();
  const std::size_t slash = module.rfind('/');
  // Without a slash there is no folder to search, and the empty result is refused by
  // BindReaderLibrary.
  if (slash == std::string::npos) return std::string();
  std::string path = hlx::dynlib::LibraryPathIn(module.substr(0, slash), kReaderLibraryName);
  return path.size() < kMaxModulePath ? path : std::string();
}

bool BindReaderLibrary(const std::string& libraryPath, const char16_t* mxkCorePath, const char16_t* modulePath,
                       const char16_t* extraPath, const char16_t* lutDllPath, const char16_t* krxSdkPath) {
  if (libraryPath.empty()) return false;
  hlx::dynlib::Library library;
  if (!library.Open(libraryPath)) return false;
  // Every call loads it again; the loader counts the loads and it is never unloaded.
  const hlx::dynlib::Library& bound = library;
  const auto initialize = bound.Function<InitializeHLXReaderDLL_fn>("InitializeHLXReaderDLL");
  if (initialize == nullptr) {
    library.KeepLoaded();
    return false;
  }
  gInitialize.store(initialize);
  const auto createW = bound.Function<CreateHLXReaderW_fn>("CreateHLXReaderW");
  if (createW == nullptr) {
    // gInitialize already points into the library at this point, so the library must stay loaded
    // even though the binding failed.
    library.KeepLoaded();
    return false;
  }
  gCreateW.store(createW);
  const auto createA = bound.Function<CreateHLXReaderA_fn>("CreateHLXReaderA");
  library.KeepLoaded();
  if (createA == nullptr) return false;
  gCreateA.store(createA);
  // Runs only once all three entry points are stored. If it returns false they stay stored, and
  // CreateBoundReader still calls the bound maker.
  return initialize(mxkCorePath, modulePath, extraPath, lutDllPath, krxSdkPath);
}

HLXReader* CreateBoundReader(const char16_t* path) {
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread rebinds in between.
  const CreateHLXReaderW_fn create = gCreateW.load();
  return create != nullptr ? create(path) : nullptr;
}

bool CalcCorrMotion(const StabCoreEntryPoints& core, const double* motions, double* corrected, std::uint64_t count,
                    double frameRate, std::int32_t period, double sigma, std::uint64_t flags) {
  if (count == 0) return true;
  // Frames are indexed with 32 bits, which also bounds the work array.
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
      count > std::numeric_limits<std::size_t>::max() / sizeof(tu::EulerAngles<double>)) {
    return false;
  }
  if (motions == nullptr || corrected == nullptr || core.calcCorrMotion == nullptr) return false;
  const auto n = static_cast<std::size_t>(count);
  // The nothrow form turns a failed allocation into a false result instead of an exception.
  std::unique_ptr<tu::EulerAngles<double>[]> work(new (std::nothrow) tu::EulerAngles<double>[n]);
  if (work == nullptr) return false;
  // The whole track is converted to radians before any output is written, because the core
  // receives all frames on every call. This also lets motions and corrected be the same array. A
  // pan of 90 degrees becomes about 1.5708.
  for (std::size_t i = 0; i < n; ++i) {
    work[i].pan = motions[3 * i] * kPi / 180.0;
    work[i].tilt = motions[3 * i + 1] * kPi / 180.0;
    work[i].roll = motions[3 * i + 2] * kPi / 180.0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    tu::EulerAngles<double> out;
    core.calcCorrMotion(static_cast<std::int32_t>(i), out, work.get(), count, frameRate, period, sigma, flags);
    corrected[3 * i] = out.pan * 180.0 / kPi;
    corrected[3 * i + 1] = out.tilt * 180.0 / kPi;
    corrected[3 * i + 2] = out.roll * 180.0 / kPi;
  }
  return true;
}

}  // namespace hlx::stab
