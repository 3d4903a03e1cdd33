#pragma once
// Reading DWORD switches under the product key of the current user, and the
// text of a failed settings call.
#include <cstdint>
#include <string>

#include "platform/registry/Registry.h"

// The product key every reader of this library opens.
inline constexpr char16_t kHalvistaProductKey[] = u"SOFTWARE\\Tovin_Inc_IC\\Halvista";

// Error codes of the settings calls, numbered as the host system numbers them.
inline constexpr uint32_t kRegistryErrorFileNotFound = 2;

class RegistryReader {
 public:
  RegistryReader(hlx::registry::Hive root, std::u16string keyPath);
  RegistryReader(const RegistryReader&) = delete;
  RegistryReader& operator=(const RegistryReader&) = delete;

  virtual ~RegistryReader();
  // Lists the key's subkeys and values on the standard output.
  virtual void PrintKeyContents();
  // False unless the value exists as a 4-byte DWORD; a missing value prints
  // the error text first.
  virtual bool ReadDWORD(const char16_t* valueName, uint32_t* value);
  // True when the key exists (at once when it is already open).
  virtual bool Open();

 private:
  void Close();

  hlx::registry::Hive root_;
  std::u16string keyPath_;
  bool open_ = false;
};

// Writes "Error=<code>, <text>" and an end of line to the standard output
// when the code has a text; nothing otherwise.
void PrintErrorMessage(uint32_t errorCode);

// The text for an error code, empty when there is none.
std::string RegistryErrorText(uint32_t errorCode);

// False only when the named value exists under the product key as a 4-byte
// DWORD that is non-zero; anything else leaves the path allowed.
bool IsSIMDPathAllowed(const char16_t* valueName);
