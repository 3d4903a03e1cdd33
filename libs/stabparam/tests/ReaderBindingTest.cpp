// The binding of the frame reader library: copies of this library, each in
// a folder beside a stand-in reader library, loaded as the optical
// transform library loads it.
#include <gtest/gtest.h>

#include <string>

#include "libs/stabparam/HLXStabDLL2.h"
#include "libs/stabparam/tests/FakeReaderLog.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

// One loaded copy of the library with its entry points. Each test uses a folder of its own, so
// what one test binds is not seen by the next.
struct Copy {
  hlx::dynlib::Library library;
  InitializeHLXReader_fn initialize = nullptr;
  HLXMakeStabParam_fn makeStabParam = nullptr;
  HLXWriteLinearLumaDataFile_fn writeLuma = nullptr;
  std::string folder;

  explicit Copy(const std::string& name) : folder(HLX_STABPARAM_BINDING_DIR "/stabparam_binding_" + name) {
    // On failure the entry points stay null; the tests check initialize first and print the
    // loader's last error.
    if (!library.Open(folder + "/libHLXStabDLL2.so")) return;
    initialize = library.Function<InitializeHLXReader_fn>("InitializeHLXReader");
    makeStabParam = library.Function<HLXMakeStabParam_fn>("HLXMakeStabParam");
    writeLuma = library.Function<HLXWriteLinearLumaDataFile_fn>("HLXWriteLinearLumaDataFile");
  }

  // The third path is null so that the log can show a null argument being passed on as null.
  std::uint64_t bind() { return initialize(u"/opt/core.so", u"/opt/Halvista", nullptr, u"/opt/lut.so", u"/opt/krx.so"); }
  std::int32_t run(const char16_t* movie) {
    // None of the runs in these tests gets a reader, so each must leave the caller's buffer alone.
    char result[260] = "untouched";
    const std::int32_t code = makeStabParam(movie, "/x.pin", "", 0, nullptr, nullptr, result, sizeof result);
    EXPECT_STREQ(result, "untouched");
    return code;
  }
  // The stand-in's record, through the library the copy loaded.
  FakeReaderLog* log() {
    // Opening a file that is already loaded gives the same loaded library, so this reaches the
    // very record that the copy under test writes to. It is opened once and kept.
    if (!fake.IsOpen() && !fake.Open(folder + "/libHLXReaderForStab.so")) return nullptr;
    const auto of = fake.Function<FakeReaderLogOf_fn>("FakeReaderLogOf");
    return of != nullptr ? of() : nullptr;
  }

  hlx::dynlib::Library fake;
};

TEST(ReaderBinding, CompleteLibraryIsBoundAndInitialised) {
  Copy copy("full");
  ASSERT_NE(copy.initialize, nullptr) << copy.library.LastError();
  EXPECT_EQ(copy.run(u"/clips/C0001.MP4"), kStabMovieNotOpened);  // nothing bound yet
  EXPECT_EQ(copy.bind(), 1u);
  FakeReaderLog* log = copy.log();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->initializeCalls, 1);
  EXPECT_EQ(log->arguments, u"/opt/core.so|/opt/Halvista|(null)|/opt/lut.so|/opt/krx.so");
  EXPECT_EQ(log->createCalls, 0);
  EXPECT_EQ(copy.run(u"/clips/C0002.MP4"), kStabMovieNotOpened);  // the stand-in makes no reader
  EXPECT_EQ(log->createCalls, 1);
  EXPECT_EQ(log->lastPath, u"/clips/C0002.MP4");
  // The output path cannot be used either, but the movie comes first, so its code is the one
  // returned.
  EXPECT_EQ(copy.writeLuma(u"/clips/C0003.MP4", "/nonexistent/luma.bin", 0), kStabMovieNotOpened);
  EXPECT_EQ(log->createCalls, 2);
  // Every call binds and initialises again.
  EXPECT_EQ(copy.bind(), 1u);
  EXPECT_EQ(log->initializeCalls, 2);
}

TEST(ReaderBinding, RefusingInitialisationLeavesEveryEntryPointBound) {
  Copy copy("refusing");
  ASSERT_NE(copy.initialize, nullptr) << copy.library.LastError();
  EXPECT_EQ(copy.bind(), 0u);
  FakeReaderLog* log = copy.log();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->initializeCalls, 1);
  EXPECT_EQ(copy.run(u"/clips/C0001.MP4"), kStabMovieNotOpened);
  // The code of the run is the same with nothing bound; only this count shows that the create
  // function was reached.
  EXPECT_EQ(log->createCalls, 1);
}

TEST(ReaderBinding, MissingEntryPointStopsBeforeInitialising) {
  Copy copy("no_create_a");
  ASSERT_NE(copy.initialize, nullptr) << copy.library.LastError();
  EXPECT_EQ(copy.bind(), 0u);
  FakeReaderLog* log = copy.log();
  ASSERT_NE(log, nullptr);
  // The missing name is found out before any call is made, so the library is never initialised
  // with only part of its functions bound.
  EXPECT_EQ(log->initializeCalls, 0);
  // The entry points found before the missing one stay bound.
  EXPECT_EQ(copy.run(u"/clips/C0001.MP4"), kStabMovieNotOpened);
  EXPECT_EQ(log->createCalls, 1);
}

TEST(ReaderBinding, NoReaderLibraryBesideIt) {
  Copy copy("none");
  ASSERT_NE(copy.initialize, nullptr) << copy.library.LastError();
  EXPECT_EQ(copy.bind(), 0u);
  // With no entry point bound the run still has to return a code instead of calling through a null
  // pointer.
  EXPECT_EQ(copy.run(u"/clips/C0001.MP4"), kStabMovieNotOpened);
}

}  // namespace
