#pragma once
// The binding of the stabilisation parameter library (libHLXStabDLL2.so in
// the folder of the transform library) and of the raw-movie SDK, made by the
// creator's initialisation, and the compatibility test of a clip. Nothing
// bound here is ever unloaded.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/stabreader/KrxSdkBinding.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace hlx::optra {

// The stabilisation library loaded by path with its three entry points.
class StabDllLoader {
 public:
  // Loads the library (an absolute path) and takes "InitializeHLXReader",
  // "HLXMakeStabParam" and "HLXCalcCorrMotion"; loaded only when all three
  // were found. Never throws.
  explicit StabDllLoader(const std::u16string& path);

  bool IsLoaded() const { return loaded_; }
  const std::u16string& Path() const { return path_; }
  const std::vector<std::uint16_t>& Version() const { return version_; }
  // The address of an entry point taken; null for another name.
  void* Find(const std::string& name) const;

 private:
  std::u16string path_;
  hlx::dynlib::Library module_;
  std::map<std::string, void*> entries_;
  bool loaded_ = false;
  std::vector<std::uint16_t> version_;
};

// The library-wide state of the initialisation. The exports use the one of
// the process (StabLibrary()); tests make their own.
class StabLibraryBinding {
 public:
  // Keeps the three paths, makes the SDK loader on the first call that
  // loads it (a loader that did not load is made again on the next call),
  // hands a LUT folder to the SDK and binds the stabilisation library from
  // the folder of the module holding this code.
  bool Initialize(const char16_t* decoder1, const char16_t* decoder2, const char16_t* rawSdk,
                  const char16_t* lutFolder);
  // The binding from a given folder: loads libHLXStabDLL2.so there (a
  // loader that did not load leaves the earlier binding in use) and
  // initialises its frame reader with the kept paths.
  bool BindIn(const std::string& folder);
  // Makes `loader` the binding when it loaded; false (nothing changed)
  // otherwise.
  bool Adopt(std::shared_ptr<StabDllLoader> loader);

  // An entry point of the bound library; null without a binding.
  void* Entry(const std::string& name) const;
  std::shared_ptr<StabDllLoader> Binding() const;
  const KrxSdkLoader* SdkLoader() const { return sdk_.get(); }
  const std::u16string& KeptPath(int index) const { return paths_[index]; }

 private:
  bool SetLutFolder(const char16_t* lutFolder);

  std::u16string paths_[3];
  std::unique_ptr<KrxSdkLoader> sdk_;
  mutable std::mutex lock_;  // guards binding_: the angle code reads it on any thread
  std::shared_ptr<StabDllLoader> binding_;
};

// The process-wide state (never destroyed).
StabLibraryBinding& StabLibrary();

// The creator's initialisation through the process-wide state; a null LUT
// folder sets none.
bool InitializeStabParamCreatorCore(const char16_t* decoder1, const char16_t* decoder2, const char16_t* rawSdk,
                                    const char16_t* lutFolder);

// Whether the information manager can stabilise the clip in the mode.
bool IsMovieStabCompatible(const char16_t* clipPath, std::int32_t mode);

}  // namespace hlx::optra
