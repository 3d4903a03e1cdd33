// The clip side-car reader on arbitrary bytes, with the writer behind it. A
// file that reads is written (as a raw movie's side-car, in the mode and
// with the parallax flag the input's length picks), read again, written and
// read once more: from the first rewrite on, the dictionary and the bytes
// must stay the same. Every text a side-car can hold must be writable, so a
// failed write after a good read is a fault too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/clips/SideCarFile.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/CUArray.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace {

[[noreturn]] void Fail(const char* what, CUResult result = 0) {
  std::fprintf(stderr, "clip side-car: %s (0x%X)\n", what, result);
  std::abort();
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string path;
    if (!hlx::fs::GetWorkFolder(path)) Fail("no work folder");
    return path;
  }();
  return folder;
}

CUSharedPtr<CUStringWin> Text(const std::string& utf8) { return CUMakeShared<CUStringWin>(utf8.c_str()); }

std::map<std::u16string, std::u16string> Dictionary(const VRAnalyzeClipMetaData& analyser) {
  std::map<std::u16string, std::u16string> values;
  CUSharedPtr<CUDictionary> dictionary = analyser.GetValues();
  CUSharedPtr<CUArray> keys = dictionary->AllKeys();
  for (std::size_t i = 0; keys && i < keys->Count(); ++i) {
    CUSharedPtr<CUStringWin> key = keys->ObjectAtIndex(i).DynamicCastToString();
    CUSharedPtr<CUStringWin> value = dictionary->ObjectForKey(key).DynamicCastToString();
    if (!key || !value) Fail("a dictionary entry is not a text");
    values[std::u16string(key->View())] = std::u16string(value->View());
  }
  return values;
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

CUSharedPtr<VRAnalyzeClipMetaData> ReadBack(const std::string& path) {
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  if (!analyser) Fail("no analyser");
  const CUResult result = analyser->ReadFile(Text(path));
  if (result != kSideCarSuccess) Fail("a written side-car did not read", result);
  return analyser;
}

void Write(VRAnalyzeClipMetaData& analyser, const std::string& path, std::int32_t mode) {
  const CUResult result = analyser.WriteFile(hlx::text::Utf8ToUtf16(path), mode);
  if (result != kSideCarSuccess) Fail("a side-car that read could not be written", result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = Folder() + "/input.XML";
  const std::string output = Folder() + "/output.KRX.XML";
  if (ReplaceSideCarFile(input, std::string(reinterpret_cast<const char*>(data), size)) != SideCarReplaceResult::Done)
    Fail("the input could not be stored");

  CUSharedPtr<VRAnalyzeClipMetaData> first = VRAnalyzeClipMetaData::Create();
  if (!first) Fail("no analyser");
  first->SetValue(u"earlier", Text("Pan"));
  const CUResult result = first->ReadFile(Text(input));
  switch (result) {
    case kSideCarSuccess: break;
    case kSideCarNotOpened:
      if (size != 0) Fail("a file with bytes did not open", result);
      return 0;
    case kSideCarNotLoadable:
    case kSideCarNoVideoClip:
      if (first->GetValues()->Count() != 0) Fail("a failed read left values", result);
      return 0;
    default:
      Fail("an unknown result", result);
  }

  const std::int32_t mode = (size & 1) ? kSideCarImageMode : kSideCarVideoMode;
  const bool parallax = (size & 2) == 0;
  first->SetParallaxFlag(parallax);
  Write(*first, output, mode);

  CUSharedPtr<VRAnalyzeClipMetaData> second = ReadBack(output);
  second->SetParallaxFlag(parallax);
  Write(*second, output, mode);
  const std::string bytes = ReadBytes(output);

  CUSharedPtr<VRAnalyzeClipMetaData> third = ReadBack(output);
  if (Dictionary(*third) != Dictionary(*second)) Fail("a rewritten side-car reads back other values");
  third->SetParallaxFlag(parallax);
  Write(*third, output, mode);
  if (ReadBytes(output) != bytes) Fail("writing the same values gave other bytes");
  return 0;
}
