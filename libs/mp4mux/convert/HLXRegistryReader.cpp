/*
 * Answers whether a setting of the current user switches off a SIMD path, and lists or reads
 * values of a registry key. A reader keeps a hive and a key path; listing and reading both pass
 * through Open first, which remembers in open_ that the key was found. Every query names the key
 * by path again, so values are fetched afresh on each read. IsSIMDPathAllowed sits on top and
 * turns each failure into permission.
 */
#include "libs/mp4mux/convert/HLXRegistryReader.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace {

// Name limits of the listing, in characters.
constexpr size_t kSubKeyNameLimit = 255;
constexpr size_t kValueNameLimit = 16383;

std::string KeyPathUtf8(const std::u16string& path) { return hlx::text::Utf16ToUtf8(path); }

}  // namespace

RegistryReader::RegistryReader(hlx::registry::Hive root, std::u16string keyPath)
    : root_(root), keyPath_(std::move(keyPath)) {}

RegistryReader::~RegistryReader() { Close(); }

void RegistryReader::Close() { open_ = false; }

bool RegistryReader::Open() {
  // Only success is remembered: an absent key is looked up again on the next call, while a found
  // one is not checked again.
  if (open_) return true;
  open_ = hlx::registry::KeyExists(root_, KeyPathUtf8(keyPath_));
  return open_;
}

bool RegistryReader::ReadDWORD(const char16_t* valueName, uint32_t* value) {
  if (!Open() || valueName == nullptr || value == nullptr) return false;
  const std::optional<hlx::registry::Value> stored = hlx::registry::QueryValue(
      root_, KeyPathUtf8(keyPath_), hlx::text::Utf16ToUtf8(valueName));
  if (!stored) {
    PrintErrorMessage(kRegistryErrorFileNotFound);
    return false;
  }
  const std::optional<uint32_t> dword = stored->AsDword();
  // A value of another type or size fails without a message and leaves *value untouched.
  if (stored->type != hlx::registry::ValueType::Dword || stored->data.size() != 4 || !dword)
    return false;
  *value = *dword;
  return true;
}

void RegistryReader::PrintKeyContents() {
  if (!Open()) return;
  const std::string key = KeyPathUtf8(keyPath_);
  auto list = [](const char* heading, const std::vector<std::string>& names, size_t limit) {
    if (names.empty()) return;
    std::printf(heading, int(names.size()));
    // Names over the limit are skipped but keep their number: if the second of three is too long,
    // (1) and (3) are printed under a count of 3.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].size() <= limit) std::printf("(%d) %s\n", int(i + 1), names[i].c_str());
  };
  list("\nNumber of subkeys: %d\n", hlx::registry::SubKeyNames(root_, key), kSubKeyNameLimit);
  list("\nNumber of values: %d\n", hlx::registry::ValueNames(root_, key), kValueNameLimit);
}

std::string RegistryErrorText(uint32_t errorCode) {
  // The codes the settings layer reports, with the host system's texts.
  switch (errorCode) {
    case 2: return "The system cannot find the file specified.";
    case 5: return "Access is denied.";
    case 13: return "The data is invalid.";
    case 234: return "More data is available.";
    default: return {};
  }
}

void PrintErrorMessage(uint32_t errorCode) {
  const std::string text = RegistryErrorText(errorCode);
  if (text.empty()) return;
  // A diagnostic for whoever runs the program under the debug trace; a
  // missing switch is the normal case, so nothing reaches the user's
  // terminal.
  hlx::debug::Output("Error=" + std::to_string(errorCode) + ", " + text + "\n");
}

bool IsSIMDPathAllowed(const char16_t* valueName) {
  RegistryReader reader(hlx::registry::Hive::CurrentUser, kHalvistaProductKey);
  if (!reader.Open()) return true;
  uint32_t value = 0;
  if (!reader.ReadDWORD(valueName, &value)) return true;
  // A stored 1 forbids the path; a stored 0 allows it, as an absent value does.
  return value == 0;
}
