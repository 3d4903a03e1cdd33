#pragma once
// UI texts by number from the outside text library libHalvistaRsc.so. The
// program holds no texts of its own: every Part of it that shows a text
// names a number and takes the wording from the library.
//
// The library is loaded by absolute path from the program's folder on first
// use, under a lock (the first calls may race on worker threads), and kept
// loaded for the life of the process. A failed load leaves the handle empty,
// so the next call tries again. A missing library or id gives the empty
// text; nothing is reported.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The handle of the text library; empty until the first successful load.
class ResourceDllHandle {
 public:
  // The library at `libraryPath`, or beside the program when empty.
  explicit ResourceDllHandle(std::string libraryPath = {});
  ResourceDllHandle(const ResourceDllHandle&) = delete;
  ResourceDllHandle& operator=(const ResourceDllHandle&) = delete;

  bool IsLoaded() const { return load_.load(std::memory_order_acquire) != nullptr; }
  // Where to load from, for a process whose library does not lie beside the
  // program (tests, the view gallery). Has no effect once loaded.
  void SetLibraryPath(std::string libraryPath);

  using LoadFn = int (*)(std::uint32_t, char16_t*, int);
  // The library's text function, loading it when needed; null when the
  // library cannot be loaded.
  LoadFn Function();

 private:
  std::mutex mutex_;
  std::string path_;
  std::atomic<LoadFn> load_{nullptr};
};

// The process-wide handle.
ResourceDllHandle& GetResourceDllHandle();

// Most units of one text: the rest of a longer text is cut off.
inline constexpr int kMaxResStringUnits = 999;

// The text of `id` (empty when the library or the id is missing); also
// written into `text`.
std::u16string LoadResString(ResourceDllHandle& handle, std::u16string& text, std::uint32_t id);
// The same through the process-wide handle.
std::u16string LoadResString(std::uint32_t id);
