#pragma once
// The program's settings store: one text file per hive in registry-export
// syntax (see RegistryDocument.h).
//   current user:  $XDG_CONFIG_HOME/Tovin_Inc_IC/registry (default ~/.config)
//   local machine: /etc/xdg/Tovin_Inc_IC/registry, read-only
// HALVISTA_CONFIG_HOME and HALVISTA_SYSTEM_CONFIG, when set, take the place
// of the config home and of /etc/xdg.
//
// Every change takes an advisory lock on "<file>.lock", reads the file
// again, applies the change and replaces the file atomically (a temporary
// file beside it, flushed, then renamed over it), so concurrent writers
// never lose each other's values and a reader never sees half a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryDocument.h"

namespace hlx::registry {

enum class Hive { CurrentUser, LocalMachine };

std::string HiveFile(Hive hive);

// The hive as stored now; a missing file is an empty hive. Empty when the
// file cannot be read or is implausibly large.
std::optional<Document> Load(Hive hive);

// Applies `change` to the stored hive under the lock and writes the result
// when `change` returns true. False when the hive is read-only, the stored
// file cannot be read, or the new file cannot be written (the old one then
// stays as it was).
bool Update(Hive hive, const std::function<bool(Document&)>& change);

std::optional<Value> QueryValue(Hive hive, std::string_view key, std::string_view name);
bool SetValue(Hive hive, std::string_view key, std::string_view name, const Value& value);
bool DeleteValue(Hive hive, std::string_view key, std::string_view name);
bool DeleteKey(Hive hive, std::string_view key);  // with every key below it
bool CreateKey(Hive hive, std::string_view key);
bool KeyExists(Hive hive, std::string_view key);
std::vector<std::string> SubKeyNames(Hive hive, std::string_view key);
std::vector<std::string> ValueNames(Hive hive, std::string_view key);

// Typed access: a getter answers only for a value of its own type.
std::optional<std::uint32_t> GetDword(Hive hive, std::string_view key, std::string_view name);
std::optional<std::uint64_t> GetQword(Hive hive, std::string_view key, std::string_view name);
std::optional<std::u16string> GetString(Hive hive, std::string_view key, std::string_view name);
std::optional<std::vector<std::uint8_t>> GetBinary(Hive hive, std::string_view key, std::string_view name);
bool SetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
bool SetQword(Hive hive, std::string_view key, std::string_view name, std::uint64_t value);
bool SetString(Hive hive, std::string_view key, std::string_view name, std::u16string_view value);
bool SetBinary(Hive hive, std::string_view key, std::string_view name, const void* data, std::size_t size);

}  // namespace hlx::registry
