#pragma once
// Reads a clip's side-car XML (SideCarFormat.h) into a flat dictionary of
// key texts to value texts, lets callers get and set values by key, and
// writes the dictionary back as a complete side-car. One analyser serves one
// read or one write (or a read, a few SetValue calls and a write) on one
// thread; it keeps no file open between calls. Analysers of other threads
// may read the same side-car while one writes it: a side-car is replaced
// whole, so a reader sees the old file or the new one.
#include <cstdint>
#include <string_view>

#include "app/foundation/CUDictionary.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

// Result words of the side-car analyser (module 0x14).
inline constexpr CUResult kSideCarSuccess = 0x140000;
inline constexpr CUResult kSideCarNoPath = 0x140001;        // empty path, or no stream
inline constexpr CUResult kSideCarNotOpened = 0x14100B;     // the file does not open for reading, or is empty
inline constexpr CUResult kSideCarNotSaved = 0x14100C;      // the document could not be built or saved; the old file is kept
inline constexpr CUResult kSideCarNotLoadable = 0x14100D;   // not a loadable XML document (or larger than 1 MiB)
inline constexpr CUResult kSideCarNoVideoClip = 0x14100E;   // the document has no VideoClip root element
inline constexpr CUResult kSideCarNotCreated = 0x141014;    // the side-car file could not be created or replaced

// The working modes of the shell given to WriteFile.
inline constexpr std::int32_t kSideCarVideoMode = 0;
inline constexpr std::int32_t kSideCarImageMode = 1;

class VRAnalyzeClipMetaData : public CUObject {
 public:
  // A new analyser with an empty dictionary and the parallax flag set;
  // empty when it cannot be made.
  static CUSharedPtr<VRAnalyzeClipMetaData> Create();
  ~VRAnalyzeClipMetaData() override;

  // Reads the side-car at the path into the dictionary. A read that fails
  // after the file opened leaves the dictionary empty.
  CUResult ReadFile(CUSharedPtr<CUStringWin> path);

  // The value stored under the key (a CUStringWin); empty for an empty or
  // absent key.
  CUSharedPtr<CUObject> GetValue(CUSharedPtr<CUStringWin> key) const;

  // Stores the text under the key when the key is one the callers may set
  // and the text passes the key's check; false, with nothing changed,
  // otherwise.
  bool SetValue(std::u16string_view value, CUSharedPtr<CUStringWin> key);

  // Writes the dictionary as a complete side-car at the path: the trims only
  // in video mode, the parallax block only with the parallax flag, the raw
  // development block only for a raw side-car in video mode. The new file
  // replaces the old one whole; on any failure the old one stays as it was.
  CUResult WriteFile(std::u16string_view path, std::int32_t workingMode);

  // Whether the writer includes the parallax block (the shell clears it for
  // clips of the 2D lens).
  void SetParallaxFlag(bool include) { m_parallaxFlag = include; }
  bool GetParallaxFlag() const { return m_parallaxFlag; }

  // The dictionary itself, in key order.
  CUSharedPtr<CUDictionary> GetValues() const { return m_values; }

 private:
  VRAnalyzeClipMetaData();

  CUSharedPtr<CUMutableDictionary> m_values;
  bool m_parallaxFlag = true;
};
