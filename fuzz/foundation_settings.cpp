// The settings store's text form on arbitrary bytes. The bytes are read as
// a hive twice, straight from memory and from a hive file in a private
// folder, and both readings must agree. Whatever was read is then written
// back and read again: the second reading must hold the same keys and
// values, and writing it must give the same text (a fixed point).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryDocument.h"

namespace {

using hlx::registry::Document;
using hlx::registry::Value;

std::string& ConfigFolder() {
  static std::string folder;
  return folder;
}

void RemoveConfigFolder() {
  std::error_code ec;
  if (!ConfigFolder().empty()) std::filesystem::remove_all(ConfigFolder(), ec);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "settings round trip: %s\n", what);
  abort();
}

// Every key path the document lists, each after its parent.
std::vector<std::string> KeyPaths(const Document& doc) {
  std::vector<std::string> paths;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string parent = std::move(pending.back());
    pending.pop_back();
    for (const std::string& child : doc.SubKeyNames(parent)) {
      std::string path = parent.empty() ? child : parent + "\\" + child;
      paths.push_back(path);
      pending.push_back(std::move(path));
    }
  }
  return paths;
}

// The typed readers on a value of any type and size.
void ReadTyped(const Value& value) {
  if (auto d = value.AsDword()) (void)*d;
  if (auto q = value.AsQword()) (void)*q;
  if (auto s = value.AsString()) (void)s->size();
}

// Every value `a` holds, `b` holds with the same type and data.
void ExpectSameValues(const Document& a, const Document& b, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (a.HasKey(path) != b.HasKey(path)) Fail("a key came and went");
    const std::vector<std::string> names = a.ValueNames(path);
    if (names.size() != b.ValueNames(path).size()) Fail("the number of values changed");
    for (const std::string& name : names) {
      const Value* left = a.Find(path, name);
      const Value* right = b.Find(path, name);
      if (left == nullptr) Fail("a listed value cannot be found");
      if (right == nullptr) Fail("a value was lost");
      if (!(*left == *right)) Fail("a value changed");
      ReadTyped(*left);
    }
  }
}

// The bytes as the current user's hive file; empty when it cannot be written.
std::optional<Document> LoadThroughFile(const std::uint8_t* data, std::size_t size) {
  const std::string file = hlx::registry::HiveFile(hlx::registry::Hive::CurrentUser);
  // A new file each time: emptying the old one in place makes some file
  // systems write it out on close, which would slow every run down.
  ::unlink(file.c_str());
  std::FILE* out = std::fopen(file.c_str(), "wbx");
  if (out == nullptr) return std::nullopt;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return std::nullopt;
  return hlx::registry::Load(hlx::registry::Hive::CurrentUser);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The hive files go to a folder of this process's own, removed at exit.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/hlx-settings-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 0;
  ConfigFolder() = pattern;
  std::atexit(RemoveConfigFolder);
  setenv("HALVISTA_CONFIG_HOME", pattern.c_str(), 1);
  std::error_code ec;
  std::filesystem::create_directories(
      std::filesystem::path(hlx::registry::HiveFile(hlx::registry::Hive::CurrentUser)).parent_path(), ec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Document first = Document::Parse(input);
  const std::string written = first.Serialize();

  if (!ConfigFolder().empty()) {
    const std::optional<Document> fromFile = LoadThroughFile(data, size);
    if (!fromFile) Fail("a hive file of the input's bytes could not be read");
    if (fromFile->Serialize() != written) Fail("the hive file read differently from the same text in memory");
  }

  const Document second = Document::Parse(written);
  const std::vector<std::string> paths = KeyPaths(first);
  if (paths != KeyPaths(second)) Fail("the keys changed");
  ExpectSameValues(first, second, paths);
  ExpectSameValues(second, first, paths);
  if (second.Serialize() != written) Fail("writing the text read back gave another text");
  return 0;
}
