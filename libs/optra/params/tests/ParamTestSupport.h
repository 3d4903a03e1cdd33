#pragma once
// Small helpers shared by the parameter-file tests: running a text through
// the engine with its messages captured, and private scratch folders.
#include "libs/optra/params/ParamScript.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace hlx::optra::testing {

// Collects what the engine writes to standard output and standard error.
struct CapturedConsole {
  std::string out;
  std::string err;
  ConsoleSink sink() {
    ConsoleSink s;
    s.out = [this](std::string_view t) { out += t; };
    s.err = [this](std::string_view t) { err += t; };
    return s;
  }
};

// Tokenises and runs `text` in `store`, giving the run's result; the store's
// console must already be set.
inline int RunText(ParamStore& store, std::string_view text) {
  const ParamTokenList tokens = TokenizeParamText(text, store.console);
  return RunParamScript(store, tokens);
}

inline const ParamItem* ItemOf(const ParamStore& store, std::string_view section, std::string_view name) {
  const ParamSection* s = FindSection(store, section);
  return s == nullptr ? nullptr : s->Find(name);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-params-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace hlx::optra::testing
