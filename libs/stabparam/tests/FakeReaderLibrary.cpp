// A stand-in for the frame reader library that records how it is called.
// FAKE_READER_CASE 0: complete; 1: its initialisation says false; 2: it
// lacks CreateHLXReaderA. It makes no readers.
#include <string>

#include "libs/stabparam/tests/FakeReaderLog.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace {

// Nothing resets this record, so its counts add up over repeated calls for as long as the library
// stays loaded.
FakeReaderLog gLog;

// A null path becomes the visible text "(null)", so the joined arguments tell it apart from an
// empty one.
std::u16string Text(const char16_t* s) { return s != nullptr ? std::u16string(s) : u"(null)"; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeReaderLog* FakeReaderLogOf() { return &gLog; }

__attribute__((visibility("default"))) bool InitializeHLXReaderDLL(const char16_t* mxkCorePath,
                                                                    const char16_t* modulePath,
                                                                    const char16_t* extraPath,
                                                                    const char16_t* lutDllPath,
                                                                    const char16_t* krxSdkPath) {
  // Counted before the answer is chosen, so a refused initialisation leaves its trace too.
  ++gLog.initializeCalls;
  gLog.arguments = Text(mxkCorePath) + u"|" + Text(modulePath) + u"|" + Text(extraPath) + u"|" + Text(lutDllPath) +
                   u"|" + Text(krxSdkPath);
  return FAKE_READER_CASE != 1;
}

__attribute__((visibility("default"))) HLXReader* CreateHLXReaderW(const char16_t* path) {
  ++gLog.createCalls;
  gLog.lastPath = Text(path);
  return nullptr;
}

#if FAKE_READER_CASE != 2
// Left out in case 2, so looking up this one name fails while the other exports are still found.
__attribute__((visibility("default"))) HLXReader* CreateHLXReaderA(const char*) { return nullptr; }
#endif
}
