/*
 * Loads the stabilisation library at run time, holds the loader that entry points are looked up
 * in, and answers whether a clip can be stabilised. Initialize keeps the paths, loads the SDK,
 * hands it a LUT folder if one is given, and only then lets BindIn load the library beside this
 * module and start its reader with the kept paths. The mutex guards just the swap and the reads of
 * the current loader. IsMovieStabCompatible stands apart, with its own mutex and a cache of the
 * last clip.
 */
#include "libs/optra/stabcreator/StabLibraryBinding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/optra/params/ModuleVersion.h"
#include "libs/stabparam/HLXStabDLL2.h"
#include "platform/text/Text.h"
#include "platform/debug/Debug.h"

namespace hlx::optra {

namespace {

constexpr const char* kStabEntries[] = {"InitializeHLXReader", "HLXMakeStabParam", "HLXCalcCorrMotion"};
constexpr std::size_t kPathLimit = 260;  // units, terminator included

// The SDK's LUT call as the SDK stand-in takes it: the folder as UTF-16.
using SetLutsDirectoryProc = std::int32_t (*)(const char16_t* folder);

// Marks the module that holds this code.
void OwnModuleMarker() {}

}  // namespace

StabDllLoader::StabDllLoader(const std::u16string& path) : path_(path) {
  try {
    if (!module_.Open(hlx::text::Utf16ToUtf8(path_))) {
      char text[256];
      std::snprintf(text, sizeof text, "LoadLibraryW(%s) Error : %u \n", "HLXStabDLL", static_cast<unsigned>(errno));
      DebugPrint("%s", text);
      return;
    }
    bool all = true;
    // The first missing entry ends the loop, but those found before it stay in entries_. IsLoaded,
    // not Find, therefore tells whether the loader is complete.
    for (const char* name : kStabEntries) {
      void* address = module_.Symbol(name);
      if (address == nullptr) {
        DebugPrint("GetProcAddress(%s) Error : %u \n", name, static_cast<unsigned>(errno));
        all = false;
        break;
      }
      if (!entries_.emplace(name, address).second) {
        DebugPrint("map.insert(%s) Error \n", name);
        all = false;
        break;
      }
    }
    loaded_ = all;
    std::vector<std::uint16_t> version;
    // A library without a version note is reported to the debug trace only.
    ConsoleSink trace;
    trace.err = [](std::string_view text) { DebugPrint("%.*s", static_cast<int>(text.size()), text.data()); };
    // A failed version read leaves version_ empty and does not undo the load.
    if (GetFileVersionNumbers(path_, version, trace)) version_ = version;
    // Code of the library may be running on another thread when the
    // binding is replaced: it stays loaded until the process ends.
    module_.KeepLoaded();
  } catch (...) {
    // The flag may already be true when the version reading throws, so it is taken back here.
    loaded_ = false;
  }
}

void* StabDllLoader::Find(const std::string& name) const {
  const auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : found->second;
}

bool StabLibraryBinding::Initialize(const char16_t* decoder1, const char16_t* decoder2, const char16_t* rawSdk,
                                    const char16_t* lutFolder) {
  try {
    if (decoder1 == nullptr || decoder2 == nullptr || rawSdk == nullptr) return false;
    paths_[0] = decoder1;
    paths_[1] = decoder2;
    paths_[2] = rawSdk;
    // Once an SDK has loaded it is kept: a later call with another path changes only paths_[2],
    // which BindIn passes to the reader.
    if (!sdk_ || !sdk_->IsLoaded()) sdk_ = std::make_unique<KrxSdkLoader>(paths_[2]);
    if (!sdk_->IsLoaded()) return false;
    if (lutFolder != nullptr && !SetLutFolder(lutFolder)) return false;
    const std::string own = hlx::dynlib::ModulePathOf(reinterpret_cast<const void*>(&OwnModuleMarker));
    // The limit counts the terminator, so a path of 259 UTF-16 units passes and one of 260 is
    // refused.
    if (own.empty() || hlx::text::Utf8ToUtf16(own).size() >= kPathLimit) {
      DebugPrint("GetModuleFileNameW Error : %u \n", static_cast<unsigned>(errno));
      return false;
    }
    const std::size_t slash = own.rfind('/');
    // "/opt/x/libA.so" gives "/opt/x". A path without a slash gives an empty folder, which BindIn
    // refuses.
    return BindIn(slash == std::string::npos ? std::string() : own.substr(0, slash));
  } catch (...) {
    return false;
  }
}

bool StabLibraryBinding::SetLutFolder(const char16_t* lutFolder) {
  const std::string folder = hlx::text::Utf16ToUtf8(lutFolder);
  // The descriptor is only a test that the name opens as a directory; realpath below works on the
  // name again. Initialize calls this after the SDK has loaded, because sdk_ is used without a
  // null check.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    hlx::debug::Output(hlx::text::Format("CreateFileW Error : %u \n", static_cast<unsigned>(errno)));
    return false;
  }
  char resolved[PATH_MAX];
  const bool known = ::realpath(folder.c_str(), resolved) != nullptr;
  if (::close(fd) != 0) DebugPrint("Error : CloseHandle : %u \n", static_cast<unsigned>(errno));
  // The SDK takes the final path in at most 259 bytes.
  if (!known || std::string_view(resolved).size() >= kPathLimit) return false;
  auto setLuts = reinterpret_cast<SetLutsDirectoryProc>(sdk_->Find("KrxSetLUTsDirectory"));
  if (setLuts == nullptr) return false;
  return setLuts(hlx::text::Utf8ToUtf16(resolved).c_str()) == 0;
}

bool StabLibraryBinding::BindIn(const std::string& folder) {
  try {
    if (folder.empty()) return false;
    const std::u16string stabPath = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(folder, "HLXStabDLL2"));
    const std::u16string mxkPath = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(folder, "ipTovinMXK"));
    const std::u16string lutPath = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(folder, "PNXLUTUtil"));
    // The lengths are checked before anything is loaded, so a path that is too long leaves the
    // earlier binding in place.
    for (const std::u16string* path : {&stabPath, &mxkPath, &lutPath})
      if (path->size() >= kPathLimit) return false;
    // Adopting comes before the reader starts because Entry below must look in the new loader. If
    // the reader then refuses, the result is false but the new loader stays bound.
    if (!Adopt(std::make_shared<StabDllLoader>(stabPath))) return false;
    auto initialise = reinterpret_cast<InitializeHLXReader_fn>(Entry("InitializeHLXReader"));
    if (initialise == nullptr) return false;
    // The reader answers non-zero for success, the reverse of the SDK's LUT call, where 0 is
    // success.
    return initialise(mxkPath.c_str(), paths_[0].c_str(), paths_[1].c_str(), lutPath.c_str(), paths_[2].c_str()) != 0;
  } catch (...) {
    return false;
  }
}

bool StabLibraryBinding::Adopt(std::shared_ptr<StabDllLoader> loader) {
  if (!loader || !loader->IsLoaded()) return false;
  // The loader is already built here, so other threads wait only for a pointer move and not for a
  // library load.
  std::lock_guard<std::mutex> hold(lock_);
  binding_ = std::move(loader);
  return true;
}

void* StabLibraryBinding::Entry(const std::string& name) const {
  std::lock_guard<std::mutex> hold(lock_);
  return binding_ ? binding_->Find(name) : nullptr;
}

std::shared_ptr<StabDllLoader> StabLibraryBinding::Binding() const {
  std::lock_guard<std::mutex> hold(lock_);
  return binding_;
}

StabLibraryBinding& StabLibrary() {
  static StabLibraryBinding* binding = new StabLibraryBinding();
  return *binding;
}

bool InitializeStabParamCreatorCore(const char16_t* decoder1, const char16_t* decoder2, const char16_t* rawSdk,
                                    const char16_t* lutFolder) {
  return StabLibrary().Initialize(decoder1, decoder2, rawSdk, lutFolder);
}

namespace {

// The answers for the last clip analysed, while the file stays as it was:
// callers ask one clip for several modes in a row (the clip list asks for
// 2 and then 3), and each answer costs a whole analysis.
struct CompatibilityAnswers {
  std::u16string path;
  struct stat file {};
  // Indexed by the mode itself, 1 to 3; slot 0 stays false.
  bool modes[4] = {};
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool IsMovieStabCompatible(const char16_t* clipPath, std::int32_t mode) {
  // This check also keeps the index into modes within its four slots.
  if (mode <= 0 || mode > 3 || clipPath == nullptr) return false;
  try {
    static std::mutex lock;
    static CompatibilityAnswers last;
    const std::u16string path(clipPath);
    struct stat file {};
    const bool known = ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &file) == 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      // A clip that stat cannot reach neither reads nor fills the cache.
      if (known && last.path == path && SameFile(last.file, file)) return last.modes[mode];
    }
    // The analysis runs without the lock, so two threads may analyse the same clip at once; the
    // last to finish fills the cache.
    CompatibilityAnswers answers;
    std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(clipPath));
    if (manager && manager->Analyze() && manager->IsSupportedFile()) {
      // All three modes are asked at once, so the next mode is answered from the cache. A failed
      // analysis leaves them false, and that is cached too.
      for (std::int32_t m = 1; m <= 3; ++m) answers.modes[m] = manager->CanStabilize(m);
    }
    if (known) {
      answers.path = path;
      // This state was taken before the analysis. If the file changed meanwhile, the next call
      // sees a difference and analyses again.
      answers.file = file;
      std::lock_guard<std::mutex> hold(lock);
      last = answers;
    }
    return answers.modes[mode];
  } catch (...) {
    return false;
  }
}

}  // namespace hlx::optra
