/*
 * Tests creating COM objects through the runtime, from registration in a settings store to loading
 * a server library and unloading it again. The fixture gives a test its own scratch settings,
 * names the build folder as the place servers may come from and initializes COM on the test's
 * thread; the tests then register classes and create them by CLSID. The real server library is
 * used, so object counts and the process's memory map show what was loaded. The last test works
 * without the fixture because it checks the initialization count itself.
 */
#include "platform/com/Runtime.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/tests/ScratchFolder.h"
#include "platform/com/tests/TestServer.h"
#include "platform/text/Text.h"

using namespace hlx::com;
using namespace hlx::com::testing;

namespace {

// An absolute path inside the server folder; RefusalsTable shows that a bare file name or a copy
// elsewhere is refused.
const std::string kServer = std::string(HLX_BIN_DIR) + "/libhlx_com_test_server.so";

// Asks the kernel, not the runtime, whether the library is loaded: /proc/self/maps lists the files
// mapped into this process. The match is on the file name alone, so a copy in another folder would
// count too.
bool ServerMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  return all.str().find("libhlx_com_test_server.so") != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so scratch_ has already pointed the settings
// variables at an empty folder when SetUp runs, and registrations do not carry over to the next
// test.
class CreateInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Ok());
    SetServerFolder(HLX_BIN_DIR);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  // Balances the CoInitializeEx of SetUp; CountsPerThread expects its thread to start
  // uninitialized, which holds only if the fixture leaves no count behind.
  void TearDown() override {
    CoUninitialize();
    CoFreeUnusedLibraries();
    SetServerFolder("");
  }
  HRESULT Register(const CLSID& clsid, const std::string& path) {
    return RegisterInprocServer(clsid, u"Test counter", hlx::text::Utf8ToUtf16(path), u"Both");
  }
  ScratchSettings scratch_;
};

TEST_F(CreateInstance, RegisteredServerMakesObjectsThatCountInTheirOwnLibrary) {
  ASSERT_EQ(Register(CLSID_TestCounter, kServer), S_OK);
  // A baseline for the program's own count, which must stay the same while objects are made inside
  // the library.
  const long ours = ModuleObjectCount();
  ComPtr<ITestCounter> counter;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             counter.ReleaseAndGetVoidAddress()),
            S_OK);
  EXPECT_EQ(counter->Next(), 1);
  EXPECT_EQ(counter->Next(), 2);
  EXPECT_EQ(counter->LibraryObjects(), 1);  // the factory is gone, the counter lives
  EXPECT_EQ(ModuleObjectCount(), ours);     // the program's count is its own

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             factory.ReleaseAndGetVoidAddress()),
            S_OK);
  ComPtr<ITestCounter> second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestCounter, second.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(second->Next(), 1);
  // Three objects: counter, second and the factory that is still held.
  EXPECT_EQ(counter->LibraryObjects(), 3);

  CoFreeUnusedLibraries();
  EXPECT_TRUE(ServerMapped());  // objects still alive
  factory.Reset();
  second.Reset();
  counter.Reset();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ServerMapped());

  // Loaded again on demand.
  ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter,
                             counter.ReleaseAndGetVoidAddress()),
            S_OK);
  // A new object starts from zero, so its first Next gives 1 whatever the earlier counters had
  // reached.
  EXPECT_EQ(counter->Next(), 1);
}

TEST_F(CreateInstance, RefusalsTable) {
  // The same library under a path outside the server folder, so the refusal below can come only
  // from where it lies, not from what it contains.
  const std::string outside = scratch_.Root() + "/libhlx_com_test_server.so";
  std::filesystem::copy_file(kServer, outside);
  const CLSID kOutside = MakeGuid("{00000048-0000-4000-8000-000000000001}");
  const CLSID kRelative = MakeGuid("{00000048-0000-4000-8000-000000000002}");
  const CLSID kMissingFile = MakeGuid("{00000048-0000-4000-8000-000000000003}");
  const CLSID kNotAServer = MakeGuid("{00000048-0000-4000-8000-000000000004}");
  const CLSID kUnregistered = MakeGuid("{00000048-0000-4000-8000-000000000005}");
  ASSERT_EQ(Register(kOutside, outside), S_OK);
  ASSERT_EQ(Register(kRelative, "libhlx_com_test_server.so"), S_OK);
  ASSERT_EQ(Register(kMissingFile, std::string(HLX_BIN_DIR) + "/libNoSuchServer.so"), S_OK);
  // A library that loads but exports no DllGetClassObject.
  ASSERT_EQ(Register(kNotAServer, std::string(HLX_BIN_DIR) + "/libhlx_dynlib_test_module.so"), S_OK);
  // The library loads and has its entry point, but its DllGetClassObject knows only
  // CLSID_TestCounter, so the refusal comes from the server itself.
  ASSERT_EQ(Register(CLSID_TestMissing, kServer), S_OK);

  struct Case {
    const CLSID* clsid;
    DWORD context;
    HRESULT expected;
  } cases[] = {
      {&kUnregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {&kOutside, CLSCTX_INPROC_SERVER, E_ACCESSDENIED},
      {&kRelative, CLSCTX_INPROC_SERVER, E_ACCESSDENIED},
      {&kMissingFile, CLSCTX_INPROC_SERVER, HRESULT_MOD_NOT_FOUND},
      {&CLSID_TestMissing, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
      {&kNotAServer, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {&CLSID_TestCounter, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  // Registered before the loop so that the CLSCTX_LOCAL_SERVER row fails because of its context
  // and not for want of a registration.
  ASSERT_EQ(Register(CLSID_TestCounter, kServer), S_OK);
  for (const Case& c : cases) {
    // Starts as a non-null value so that the check below proves that a failed call clears the out
    // pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected)
        << GuidToString(*c.clsid);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);

  // After unregistering, the class is gone; unregistering again is no failure.
  EXPECT_EQ(UnregisterInprocServer(CLSID_TestCounter), S_OK);
  // The second call finds nothing to remove and still returns S_OK.
  EXPECT_EQ(UnregisterInprocServer(CLSID_TestCounter), S_OK);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
}

// Writes the machine-wide registry text by hand, then checks that a user registration of the same
// class takes precedence over it.
TEST_F(CreateInstance, MachineRegistrationIsReadWhenTheUserHasNone) {
  const std::string folder = scratch_.Root() + "/system/Tovin_Inc_IC";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the runtime looks for the file. The text is a key in brackets followed by @, the key's default
  // value, which holds the library path.
  std::ofstream(folder + "/registry") << "Windows Registry Editor Version 5.00\n\n[" << ClassKeyPath(CLSID_TestCounter)
                                      << "\\InprocServer32]\n@=\"" << kServer << "\"\n";
  ComPtr<ITestCounter> counter;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             counter.ReleaseAndGetVoidAddress()),
            S_OK);
  // The user's registration comes first.
  ASSERT_EQ(Register(CLSID_TestCounter, std::string(HLX_BIN_DIR) + "/libNoSuchServer.so"), S_OK);
  void* object = nullptr;
  // The user's entry names a library that does not exist. The error shows that the runtime stops
  // there and does not fall back to the working machine entry.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            HRESULT_MOD_NOT_FOUND);
}

TEST_F(CreateInstance, BuiltInClassesComeBeforeRegistrations) {
  ASSERT_EQ(Register(CLSID_TestCounter, kServer), S_OK);
  // A static local can be used in the lambda without a capture.
  static int made = 0;
  AddBuiltInClass(CLSID_TestCounter, [](IUnknown*, HRESULT* hr) -> CUnknown* {
    ++made;
    *hr = S_OK;
    return new CUnknown(u"built in");
  });
  ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             object.ReleaseAndGetVoidAddress()),
            S_OK);
  EXPECT_EQ(made, 1);
  void* counter = nullptr;
  // The built-in object is a bare CUnknown without ITestCounter, so this refusal proves that it
  // did not come from the registered library.
  EXPECT_EQ(object->QueryInterface(IID_ITestCounter, &counter), E_NOINTERFACE);
  AddBuiltInClass(CLSID_TestCounter, nullptr);  // removed: the registration answers again
  ComPtr<ITestCounter> registered;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                             registered.ReleaseAndGetVoidAddress()),
            S_OK);
  // Still 1: the second creation did not go through the built-in function.
  EXPECT_EQ(made, 1);
}

// The count on this thread goes 1, 2, 1, 0 and then stays at 0. The second initialization returns
// S_FALSE although it asks for another threading mode.
TEST(CoInitialize, CountsPerThread) {
  EXPECT_FALSE(IsCoInitialized());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  // A new thread starts at zero even while its parent is initialized, so creation is refused there
  // until the thread initializes itself.
  std::thread([] {
    EXPECT_FALSE(IsCoInitialized());
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  CoUninitialize();
  EXPECT_TRUE(IsCoInitialized());
  CoUninitialize();
  EXPECT_FALSE(IsCoInitialized());
  CoUninitialize();  // unbalanced: stays at zero
  // S_OK and not S_FALSE shows that the surplus CoUninitialize left the count at exactly zero.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

}  // namespace
