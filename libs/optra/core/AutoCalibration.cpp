// Loading the calibration library and one calibration run.
#include "libs/optra/core/AutoCalibration.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/CalibYaml.h"
#include "libs/optra/params/ModuleVersion.h"
#include "libs/optra/params/OptraParams.h"
#include "libs/optra/params/ParamFileWriter.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

// The loader made by the first successful preparation, kept for the process.
std::mutex g_prepareLock;
AutoCalibLoader* g_loader = nullptr;
bool g_prepared = false;
// The entry, resolved at the first run.
std::once_flag g_entryOnce;
CalibEntry g_entry = nullptr;

bool WriteWhole(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size != 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A new temporary file in the work folder holding `text`; false (removing
// what was made) when that cannot be done.
bool WriteTemporaryText(const std::string& text, std::string& path) {
  if (!hlx::fs::MakeTemporaryFileName(path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  bool written = fd >= 0 && WriteWhole(fd, text.data(), text.size());
  // A failed close may have lost the text: the file goes as well.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) ::unlink(path.c_str());
  return written;
}

void RemoveTemporary(const std::string& path) {
  if (path.empty()) return;
  if (::unlink(path.c_str()) != 0) DebugPrint("DeleteFileA Error : %u \n", static_cast<unsigned>(errno));
}

// Deletes the "HLX*" files of the work folder.
void ClearWorkFolder() {
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "HLX", 3) != 0) continue;
    DebugPrint("Remove : %s \n", entry->d_name);
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

CalibYamlKind ChooseYaml(std::uint32_t model, std::uint32_t lensKind) {
  if (lensKind != kLens3) return CalibYamlKind::kA;
  return model == kCalibTextCModel ? CalibYamlKind::kC : CalibYamlKind::kB;
}

}  // namespace

AutoCalibLoader::AutoCalibLoader(std::u16string libraryPath) : path(std::move(libraryPath)) {
  // The OpenMP runtime the library needs is a dependency the system loader
  // resolves for it; only the library itself is loaded here, by its full path.
  const std::string narrow = text::Utf16ToUtf8(path);
  if (!library.Open(narrow)) {
    DebugPrint("LoadLibraryW(%s) Error : %s \n", "HLXAutoCalib", library.LastError().c_str());
    return;
  }
  loaded = true;
  void* entry = library.Symbol("calib");
  if (entry == nullptr) {
    DebugPrint("GetProcAddress(%s) Error : %s \n", "calib", library.LastError().c_str());
    loaded = false;
  } else if (!entries.emplace("calib", entry).second) {
    DebugPrint("map.insert(%s) Error \n", "calib");
    loaded = false;
  }
  std::vector<std::uint16_t> numbers;
  if (GetFileVersionNumbers(path, numbers, ConsoleSink::Silent())) version = numbers;
}

void* AutoCalibLoader::Entry(const std::string& name) const {
  const auto found = entries.find(name);
  return found == entries.end() ? nullptr : found->second;
}

bool AutoCalibLoader::WantsLevelCamera() const {
  const std::uint16_t major = version.size() > 0 ? version[0] : 0;
  const std::uint16_t minor = version.size() > 1 ? version[1] : 0;
  return major > 1 || (major == 1 && minor >= 2);
}

bool PrepareAutoCalibration(const std::u16string& libraryPath) {
  std::lock_guard<std::mutex> hold(g_prepareLock);
  if (g_prepared) return true;
  ClearWorkFolder();
  auto loader = std::make_unique<AutoCalibLoader>(libraryPath);
  if (!loader->IsLoaded()) return false;
  // The parameter texts are written per run; the work folder must exist.
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) return false;
  g_loader = loader.release();
  g_prepared = true;
  return true;
}

const AutoCalibLoader* GetAutoCalibLoader() {
  std::lock_guard<std::mutex> hold(g_prepareLock);
  return g_loader;
}

bool RunAutoCalibration(const OPTRA_T& input, std::uint32_t model, std::uint32_t lensKind, std::uint32_t width,
                        std::uint32_t height, std::uint32_t stride, const std::uint8_t* pixels, std::uint8_t flag,
                        OPTRA_T& output, CalibResult& result) {
  std::memset(&output, 0, sizeof output);
  CalibImage image;
  image.width = width;
  image.height = height;
  image.stride = stride != 0 ? stride : 3 * width;
  image.pixels = pixels;
  OPTRA_T copy = input;

  const AutoCalibLoader* loader = GetAutoCalibLoader();
  if (loader != nullptr && loader->WantsLevelCamera()) {
    DebugPrint("Camera_PSI, Camera_Roll set to 0. \n");
    copy.camera_psi = 0;
    copy.camera_roll = 0;
  }

  std::string inputPath, outputPath, yamlPath;
  bool ok = false;
  [&] {
    if (!hlx::fs::MakeTemporaryFileName(inputPath)) {
      result.code = kCalibInputNotWritten;
      return;
    }
    const int fd = ::open(inputPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    bool written = fd >= 0 && WriteOptraSection(copy, fd, ConsoleSink::Silent());
    // A failed close may have lost the parameters (the file goes at the end).
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) {
      result.code = kCalibInputNotWritten;
      return;
    }
    if (!hlx::fs::MakeTemporaryFileName(outputPath)) {
      outputPath.clear();
      result.code = kCalibNoOutputName;
      return;
    }
    if (!WriteTemporaryText(CalibYamlText(ChooseYaml(model, lensKind)), yamlPath)) {
      yamlPath.clear();
      result.code = kCalibInputNotWritten;
      return;
    }
    if (loader != nullptr)
      std::call_once(g_entryOnce, [&] { g_entry = reinterpret_cast<CalibEntry>(loader->Entry("calib")); });
    if (g_entry == nullptr) {
      result.code = kCalibNotPrepared;
      return;
    }
    double values[14];
    for (int i = 0; i < 10; ++i) values[i] = 0.0;
    for (int i = 10; i < 14; ++i) values[i] = -1.0;
    result.code = g_entry(&image, inputPath.c_str(), yamlPath.c_str(), outputPath.c_str(), flag, values);
    for (int i = 0; i < 4; ++i) result.values[i] = values[10 + i];
    if (result.code != kCalibSuccess && result.code != kCalibQualityCheckFailed) return;

    ParamStore store;
    const auto tokens = LoadParamFile(outputPath, store.console);
    if (!tokens) {
      store.console.OutF("ERROR: Cannot read the \"%s\".\n", outputPath.c_str());
      result.code = kCalibOutputUnreadable;
      return;
    }
    RunParamScript(store, *tokens);
    OPTRA_T corrected{};
    // A file without the section "OPTRA" is refused like an unreadable one.
    if (!ReadOptraSection(corrected, store)) {
      result.code = kCalibOutputUnreadable;
      return;
    }
    corrected.format_version = nullptr;  // it pointed into the store
    output = corrected;
    ok = true;
  }();
  RemoveTemporary(inputPath);
  RemoveTemporary(outputPath);
  RemoveTemporary(yamlPath);
  return ok;
}

}  // namespace hlx::optra
