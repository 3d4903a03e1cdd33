#pragma once
// The side-car XML beside each clip: the clip's file name with ".XML"
// appended, an XML 1.0 document in UTF-8 that starts <?xml version="1.0"?>
// and holds the root element VideoClip. No element has attributes; every
// value is the text of a leaf element, names match case-sensitively.
//
// The element tree is one table, in the order the writer produces it: the
// containers below VideoClip, the leaf's element name, its dictionary key,
// when it is written and the text the shell writes by default. The writer
// walks the table; the shell takes its default side-car from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/foundation/HLXSharedConstants.h"

// When a leaf (and so its containers) is written.
enum class SideCarWritten : std::uint8_t {
  Always,
  VideoMode,        // the working mode given to the writer is 0 (video; 1 is image)
  ParallaxFlag,     // the analyser's parallax flag is set
  RawInVideoMode,   // video mode and a side-car name ending in ".KRX.XML"
};

struct SideCarLeaf {
  std::array<SideCarXmlName, 3> containers;  // below VideoClip, outermost first
  std::uint8_t depth;                        // how many of them are used
  SideCarXmlName element;
  SideCarXmlName key;
  SideCarWritten written;
  // The shell's default text; null where the shell takes the value from the
  // clip (device values, duration, frames, trims, parallax parameters,
  // lens mask, second stabilisation mode).
  const char16_t* defaultText;
  // Written with the default text whatever the dictionary holds.
  bool fixed;
};

std::span<const SideCarLeaf> SideCarLeaves();

// The keys the analyser stores, with the check their values pass.
struct SideCarKeyRule {
  SideCarXmlName key;
  // At most this many UTF-16 units and no tab, CR or LF; 0: any text.
  std::uint16_t maxUnits;
  // SetValue takes the key.
  bool settable;
};

std::span<const SideCarKeyRule> SideCarKeyRules();

// The rule of a key by its text; null for a key outside the accepted set.
const SideCarKeyRule* FindSideCarKeyRule(std::u16string_view key);

// The value check of the reader and of SetValue. An empty text passes.
bool SideCarValuePasses(const SideCarKeyRule& rule, std::u16string_view value);

// Whether XML text can hold the value: no control character but tab, CR
// and LF, and neither U+FFFE nor U+FFFF. The reader keeps no value that
// fails this, so a side-car that reads can always be written back.
bool SideCarTextCanBeWritten(std::u16string_view value);

// The text of a side-car name.
std::u16string_view SideCarName(SideCarXmlName name);

// Whether a side-car path names a raw movie's side-car: its last eight
// units, upper-cased (ASCII), are ".KRX.XML".
bool IsRawSideCarPath(std::u16string_view path);

// A side-car larger than this is not read: real ones are a few kilobytes.
inline constexpr std::int64_t kSideCarMaxBytes = 1 << 20;
