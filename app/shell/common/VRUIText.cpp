/*
 * Fetches texts from a resource library that is opened on first demand. The two-argument-free path
 * runs from LoadResString through the shared handle to Function, whose atomic pointer lets later
 * calls skip the lock.
 */
#include "app/shell/common/VRUIText.h"

#include "outside/rsc/Rsc.h"
#include "platform/dynlib/DynamicLibrary.h"

ResourceDllHandle::ResourceDllHandle(std::string libraryPath) : path_(std::move(libraryPath)) {}

void ResourceDllHandle::SetLibraryPath(std::string libraryPath) {
  std::lock_guard lock(mutex_);
  path_ = std::move(libraryPath);
}

ResourceDllHandle::LoadFn ResourceDllHandle::Function() {
  if (LoadFn load = load_.load(std::memory_order_acquire)) return load;
  std::lock_guard lock(mutex_);
  // Another thread may have finished the load while this one waited for the mutex.
  if (LoadFn load = load_.load(std::memory_order_acquire)) return load;
  const std::string path = path_.empty() ? hlx::dynlib::LibraryPathBesideProgram("HalvistaRsc") : path_;
  hlx::dynlib::Library library;
  if (!library.Open(path)) return nullptr;
  auto load = library.Function<HalvistaRscLoadStringFn>(kHalvistaRscLoadStringSymbol);
  if (load == nullptr) return nullptr;  // the library closes again
  library.KeepLoaded();                 // never freed
  // Stored last, after KeepLoaded: a reader that skips the lock must only see a function whose
  // library stays mapped.
  load_.store(load, std::memory_order_release);
  return load;
}

ResourceDllHandle& GetResourceDllHandle() {
  static ResourceDllHandle handle;
  return handle;
}

std::u16string LoadResString(ResourceDllHandle& handle, std::u16string& text, std::uint32_t id) {
  text.clear();
  const ResourceDllHandle::LoadFn load = handle.Function();
  if (load == nullptr) return text;
  char16_t buffer[kMaxResStringUnits + 1] = {};
  const int units = load(id, buffer, kMaxResStringUnits + 1);
  // The reported count is not trusted beyond the buffer: 1200 would copy 999 units, and zero or a
  // negative count leaves the text empty.
  if (units > 0) text.assign(buffer, static_cast<std::size_t>(std::min(units, kMaxResStringUnits)));
  return text;
}

std::u16string LoadResString(std::uint32_t id) {
  std::u16string text;
  return LoadResString(GetResourceDllHandle(), text, id);
}
