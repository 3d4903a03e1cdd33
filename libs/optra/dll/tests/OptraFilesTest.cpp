// Files the transform object writes on request: the effective lens
// parameters as a parameter file (plain, or scrambled for ".pin"), the
// coordinate map, and the temporary parameter files of the stabilisation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "libs/optra/dll/tests/FailingAllocations.h"
#include "libs/optra/dll/tests/OptraTestSupport.h"
#include "libs/optra/params/OptraParams.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "optra-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Path(const char* name) const { return folder + "/" + name; }
  // Binary mode keeps the bytes as stored. A file that can't be opened reads as an empty string,
  // so a comparison with expected text fails instead of throwing.
  static std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // The record a parameter file reads back to; false when it does not.
  static bool ReadBack(const std::string& path, OPTRA_T& record) {
    // The store gets a silent console before anything is loaded, so messages from parsing stay out
    // of the test output.
    ParamStore store;
    store.console = ConsoleSink::Silent();
    const auto tokens = LoadParamFile(std::string_view(path), store.console);
    // The stages run in order and stop at the first failure: loading gives no tokens, the script
    // returns 0, or the section can't be read into the record.
    return tokens && RunParamScript(store, *tokens) != 0 && ReadOptraSection(record, store);
  }
  std::string folder;
};

TEST_F(FilesTest, ParameterFileOfTheEffectiveParameters) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  // Eight different values, so a swapped or dropped field would show. The read-back below checks
  // the first and the last of them, 11 and 18.
  ASSERT_TRUE(t->SetLensImageAdjustParam(11, 12, 13, 14, 15, 16, 17, 18));
  ASSERT_TRUE(t->ApplyParameters());
  auto* ex = dynamic_cast<HLXOptraImpl*>(t.get())->GetOptraIFEx();
  // The upper-case extension shows that the choice between plain and scrambled ignores case.
  for (const char* name : {"lens.ini", "lens.PIN"}) {
    SCOPED_TRACE(name);
    const std::string target = Path(name);
    {
      // The target already exists, so the write has to replace a file and not just create one.
      std::ofstream old(target);
      old << "old contents";
    }
    ASSERT_TRUE(ex->WriteParamFile(text::Utf8ToUtf16(target).c_str(), -1));
    const std::string written = Contents(target);
    // ".pin" is stored scrambled, every other name plain.
    EXPECT_EQ(written.find("[OPTRA]") != std::string::npos, std::string(name) == "lens.ini");
    // Both forms load through the same path, so the reader copes with the scrambled file without
    // being told which one it gets.
    OPTRA_T back{};
    ASSERT_TRUE(ReadBack(target, back));
    EXPECT_EQ(back.left_eye_x0, 11);
    EXPECT_EQ(back.right_eye_psi, 18);
    EXPECT_EQ(back.output_width, std::int32_t(kFrameWidth));
  }
  // Only the target is left in the folder.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  // The loop wrote two names, so two files are expected; a temporary file left beside them would
  // make it three.
  EXPECT_EQ(files, 2u);
  // A folder that does not exist: nothing written, false.
  EXPECT_FALSE(ex->WriteParamFile(text::Utf8ToUtf16(folder + "/none/lens.ini").c_str(), -1));
  EXPECT_FALSE(ex->WriteParamFile(nullptr, -1));
}

TEST_F(FilesTest, RewrittenParameterFileKeepsTheTargetsMode) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  auto* ex = dynamic_cast<HLXOptraImpl*>(t.get())->GetOptraIFEx();
  const std::string kept = Path("private.ini");
  { std::ofstream(kept) << "old"; }
  // The mode is narrowed before the rewrite. An implementation that puts a new file in the
  // target's place has to carry this mode over, or private parameters would become readable to
  // others.
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  ASSERT_TRUE(ex->WriteParamFile(text::Utf8ToUtf16(kept).c_str(), -1));
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Shows that the file was really rewritten; an untouched file would also have kept its mode.
  EXPECT_NE(Contents(kept), "old");
  // A new file gets the usual 0644.
  const std::string fresh = Path("fresh.ini");
  ASSERT_TRUE(ex->WriteParamFile(text::Utf8ToUtf16(fresh).c_str(), -1));
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Opening the target for writing would truncate it, so the map has to be found first. The old text
// must survive every failed call below.
TEST_F(FilesTest, CoordinateMapNeedsAFramesMapBeforeTouchingTheTarget) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source);
  ASSERT_TRUE(KitSetUp(*t, 0));
  auto* ex = dynamic_cast<HLXOptraImpl*>(t.get())->GetOptraIFEx();
  const std::string target = Path("map.bin");
  {
    std::ofstream old(target);
    old << "keep me";
  }
  EXPECT_FALSE(ex->WriteCoordinateMap(text::Utf8ToUtf16(target).c_str(), -1));
  // No stabilisation, so no map for the frame.
  EXPECT_FALSE(ex->WriteCoordinateMap(text::Utf8ToUtf16(target).c_str(), 3));
  EXPECT_EQ(Contents(target), "keep me");
  // Out of memory is a failed write, not an exception out of the library.
  const std::u16string wide = text::Utf8ToUtf16(target);
  {
    // The path is converted before this scope because the conversion itself may allocate. Inside
    // it the library meets the refused allocations.
    ScopedFailingAllocations outOfMemory(1);
    // Starts as true, so only a call that really returns false satisfies the check after it.
    bool written = true;
    EXPECT_NO_THROW(written = ex->WriteCoordinateMap(wide.c_str(), 3));
    EXPECT_FALSE(written);
    // Without a refused allocation the test would pass through the ordinary missing-map failure
    // and prove nothing about memory.
    EXPECT_GT(outOfMemory.Refused(), 0u);
  }
  EXPECT_EQ(Contents(target), "keep me");
}

TEST_F(FilesTest, TemporaryParameterFileAndFullPaths) {
  FakeClipSource source = LensOneStill();
  OPTRA_T record = DefaultRecordFor(source);
  // 42.5 is exact in binary, so the value can be compared with plain equality after its trip
  // through the file.
  record.left_eye_y0 = 42.5;
  std::string path;
  // The function chooses the file name and returns it in path. The file isn't tied to the
  // fixture's folder, so the test unlinks it itself.
  ASSERT_TRUE(WriteParamRecordToTempFile(record, path));
  OPTRA_T back{};
  ASSERT_TRUE(ReadBack(path, back));
  EXPECT_EQ(back.left_eye_y0, 42.5);
  ::unlink(path.c_str());

  char16_t out[260];
  const std::string existing = Path("x.mp4");
  std::ofstream(existing).put('x');
  const std::u16string dotted = text::Utf8ToUtf16(folder + "/./x.mp4");
  // On success the result is the caller's own buffer, and on failure it is null.
  ASSERT_EQ(GetFullLongPathName(dotted.c_str(), out), out);
  // The expectation goes through canonical because the temporary folder may itself be reached
  // through a symbolic link. The "/./" part must be gone as well.
  EXPECT_EQ(text::Utf16ToUtf8(out), std::filesystem::canonical(existing).string());
  EXPECT_EQ(GetFullLongPathName(u"/nowhere/at/all.mp4", out), nullptr);
  // One component of 300 characters is longer than the 260-element buffer, so the call has to
  // refuse it and not write past the end.
  const std::u16string longPath = text::Utf8ToUtf16(folder + "/" + std::string(300, 'a'));
  EXPECT_EQ(GetFullLongPathName(longPath.c_str(), out), nullptr);
}

}  // namespace
}  // namespace hlx::optra::test
