/*
 * Reads side-car XML back through the external xmllint and builds the controller and clip records
 * that the tests start from. A key is looked up in the clip library's leaf table, turned into an
 * XPath and evaluated through a shell pipe; the single-key reader is a map lookup over the
 * many-key one. The fixture's scripted callbacks read its own plain fields, so a test sets a field
 * and the next call of the callback sees it.
 */
#pragma once
// What the side-car tests share: xmllint over a side-car, a controller over
// a temporary working folder with scripted seams, and clip records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/SideCarFormat.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/text/Text.h"

namespace sidecar_test {

using hlx::text::Utf16ToUtf8;
using hlx::text::Utf8ToUtf16;

using hlx::text::Utf16ToUtf8;
using hlx::text::Utf8ToUtf16;

// Returns what the command wrote to standard output. The status is the raw pclose value, a wait
// status and not an exit code: exit code 1 arrives as 256 on Linux. If popen fails, the status
// keeps the caller's value.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (status) *status = rc;
  return out;
}

// The XPath of a key's element, from the clip library's table.
inline std::string XPathOf(const SideCarLeaf& leaf) {
  std::string path = "/VideoClip";
  // With depth 2 and containers A and B the path grows to /VideoClip/A/B; with depth 0 the element
  // sits directly under the root.
  for (int i = 0; i < leaf.depth; ++i) path += "/" + Utf16ToUtf8(SideCarName(leaf.containers[i]));
  return path + "/" + Utf16ToUtf8(SideCarName(leaf.element));
}

inline const SideCarLeaf& LeafOf(std::u16string_view key) {
  for (const SideCarLeaf& leaf : SideCarLeaves())
    if (SideCarName(leaf.key) == key) return leaf;
  // An unknown key fails the running test without stopping it, so a reference still has to be
  // returned; the first leaf serves, which needs a table that is not empty.
  ADD_FAILURE() << Utf16ToUtf8(key);
  return SideCarLeaves().front();
}

// The elements' texts in one xmllint run; a key whose element is missing
// is left out.
inline std::map<std::u16string, std::string> XmlValues(const std::string& file,
                                                       const std::vector<std::u16string>& keys) {
  std::string expression = "concat(''";
  for (const std::u16string& key : keys) {
    const std::string path = XPathOf(LeafOf(key));
    // The count tells a missing element from an empty one, because string() gives an empty text
    // for both: missing reads 0=| and empty reads 1=|.
    expression += ", count(" + path + "), '=', string(" + path + "), '|'";
  }
  expression += ")";
  // The XPath goes through a file: no quoting of the shell to get wrong.
  const std::string script = file + ".xpath";
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    if (!out) return {};
    std::fputs(expression.c_str(), out);
    // Closing flushes the expression to disk, which has to happen before the shell's cat reads it.
    std::fclose(out);
  }
  const std::string text = Shell("xmllint --xpath \"$(cat '" + script + "')\" '" + file + "' 2>/dev/null");
  std::remove(script.c_str());
  std::map<std::u16string, std::string> values;
  std::size_t at = 0;
  for (const std::u16string& key : keys) {
    const std::size_t end = text.find('|', at);
    // Records are paired with keys by position alone. Output that ends early, as when xmllint
    // fails, leaves the remaining keys out of the map.
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Splits at the first equals sign, so the text may hold one itself: 1=a=b gives a=b.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && std::atoi(line.substr(0, eq).c_str()) > 0) values[key] = line.substr(eq + 1);
  }
  return values;
}

// The element's text, or nullopt when the element is missing.
inline std::optional<std::string> XmlValue(const std::string& file, std::u16string_view key) {
  const auto values = XmlValues(file, {std::u16string(key)});
  const auto it = values.find(std::u16string(key));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

// Members are destroyed in reverse order, so the controller goes before the services and the model
// it was given pointers to, and the temporary folder goes last. The callbacks capture this, so a
// fixture has to stay at its address.
struct Fixture {
  ScopedTempFolder temp;
  std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  std::vector<int> messages;
  int calibrationVersion = 0;
  bool stabParams = false;
  bool stabCompatible = false;

  Fixture() {
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    control->showMessage = [this](int n) {
      messages.push_back(n);
      return 1;
    };
    // The fields are read when the callback runs, not when it is set; the path is ignored, so one
    // value answers for each clip.
    control->calibrationVersionOf = [this](const std::u16string&) { return calibrationVersion; };
    control->hasStabParams = [this](const std::u16string&, std::int32_t) { return stabParams; };
    control->isStabCompatible = [this](const std::u16string&) { return stabCompatible; };
    app->FolderSelectPath = Utf8ToUtf16(temp.Path());
  }
  std::string File(const std::string& name) const { return temp.Path() + "/" + name; }
  // Appends to the full clip name instead of replacing its extension: clip.MP4 gives clip.MP4.XML.
  std::u16string SideCar(const std::string& clip) const { return Utf8ToUtf16(File(clip) + ".XML"); }
};

inline MediaFileInfo Clip(std::u16string name, std::int32_t kind, std::int32_t lensClass, std::uint32_t frames = 250) {
  MediaFileInfo info;
  info.fileName = std::move(name);
  info.kind = kind;
  info.clipCategory = lensClass;
  info.frameCount = frames;
  info.frameRateNumerator = 30000;
  info.frameRateDenominator = 1001;
  info.propertyMap[kClipPropertyManufacturer] = u"Tovin";
  info.propertyMap[kClipPropertyModelName] = u"K-1";
  info.propertyMap[kClipPropertyFirmVersion] = u"1.2";
  info.propertyMap[kClipPropertyLens] = u"Dual fisheye";
  info.propertyMap[kClipPropertySerialNo] = u"SN42";
  // Agrees with the default frame count: 8 seconds of 30 frames plus 10 make 250. Another count
  // leaves this text as it is.
  info.propertyMap[kClipPropertyDuration] = u"00.00.08.10";
  return info;
}

}  // namespace sidecar_test
