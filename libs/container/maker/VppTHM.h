#pragma once
// Reads a small Exif JPEG (SOI, then an APP1 "Exif" segment holding a TIFF
// stream) from memory or from a file, and answers tag queries from its first
// directory, its Exif directory and the maker-note directory.
#include "libs/container/YbxVariant.h"
#include "libs/container/maker/YbvTIFFIDF.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Tags that lead from one directory to the next.
inline constexpr uint32_t kVppTagExifDirectory = 34665;
inline constexpr uint32_t kVppTagMakerNote = 37500;

class VppTHM {
 public:
  VppTHM();
  virtual ~VppTHM();
  VppTHM(const VppTHM&) = delete;
  VppTHM& operator=(const VppTHM&) = delete;

  virtual bool GetProperty(uint32_t tag, YbxVAR& out, uint32_t boxCode, const YbxVAR* index);
  // Reads the whole file and parses it.
  virtual bool Open(std::u16string_view path);
  // With no bytes (null or length 0) the copy kept from before is parsed again.
  virtual bool Parse(const uint8_t* bytes, uint32_t length);

  bool HasExifDirectory() const;
  bool HasMakerNoteDirectory() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
