/*
 * Exercises the shared helpers for debug output, library paths, media file kinds and the worker
 * count. Debug text is read back through a capture callback instead of from a real output. The
 * path test creates a real file beside the program and removes it again, so that folder must be
 * writable. MakeModulePathBesideExe gives two separate answers: its return value says whether the
 * path could be built, the flag whether a file exists there.
 */
#include "app/foundation/HLXSharedHelpers.h"

#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "app/foundation/CUStringWin.h"
#include "platform/debug/Debug.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/sysinfo/WorkerCount.h"
#include "platform/text/Text.h"
#include "tests/support/gtest/CaseName.h"

namespace {

TEST(DebugPrint, SendsAtMost511Characters) {
  std::string seen;
  hlx::debug::SetCapture([&](std::string_view text) { seen = std::string(text); });
  DebugPrint("%s", std::string(600, 'x').c_str());
  EXPECT_EQ(seen, std::string(511, 'x'));
  DebugPrint("value=%d %s", 42, "ok");
  EXPECT_EQ(seen, "value=42 ok");
  DebugPrint("%.1f", 0.5);
  EXPECT_EQ(seen, "0.5");  // whatever the process locale says
  // The callback refers to the local string, so it has to be removed before that string goes away.
  hlx::debug::SetCapture(nullptr);
}

TEST(MakeModulePathBesideExe, BuildsTheLibraryPathBesideTheProgram) {
  char16_t path[kModulePathLength];
  // Starts as true, so the false expected below proves that the helper wrote the flag.
  bool found = true;
  ASSERT_TRUE(MakeModulePathBesideExe(u"PNXLUTUtil", path, &found));
  EXPECT_EQ(hlx::text::Utf16ToUtf8(path), hlx::dynlib::ProgramFolder() + "/libPNXLUTUtil.so");
  EXPECT_FALSE(found);
  EXPECT_TRUE(MakeModulePathBesideExe(u"PNXLUTUtil", path, nullptr));

  // The process id keeps test runs going on at the same time from sharing one probe file.
  const std::string name = "HlxProbe" + std::to_string(getpid());
  const std::string file = hlx::dynlib::LibraryPathBesideProgram(name);
  std::ofstream(file) << "x";
  ASSERT_TRUE(MakeModulePathBesideExe(hlx::text::Utf8ToUtf16(name).c_str(), path, &found));
  EXPECT_TRUE(found);
  std::remove(file.c_str());

  const std::u16string tooLong(300, u'a');
  EXPECT_FALSE(MakeModulePathBesideExe(tooLong.c_str(), path, &found));
  // The flag was true after the probe file, so a failed build clears it too.
  EXPECT_FALSE(found);
  EXPECT_FALSE(MakeModulePathBesideExe(nullptr, path, &found));
}

struct KindCase {
  const char16_t* path;
  std::uint32_t kind;
};

class MediaFileKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(MediaFileKindTable, ComesFromTheExtensionIgnoringCase) {
  EXPECT_EQ(GetMediaFileKind(GetParam().path), GetParam().kind);
}

// Only the last dot of the last path part counts: clip.vr.MP4 is taken as MP4, while the dot in
// the folder of /a.mp4/file gives 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, MediaFileKindTable,
    ::testing::Values(KindCase{u"/media/CARD/CLIP.MP4", 0x4D503420}, KindCase{u"x.Jpeg", 0x4A504547},
                      KindCase{u"/a/b.jpg", 0x4A504547}, KindCase{u"/a/C0001.krx", 0x4B525820},
                      KindCase{u"/a/x.mov", 0}, KindCase{u"/a/noextension", 0}, KindCase{u"/a.mp4/file", 0},
                      KindCase{u"/a/clip.vr.MP4", 0x4D503420}, KindCase{u"", 0}),
    [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.path); });

TEST(MediaFileKind, RefusesPathsBeyondTheLimitAndNull) {
  // The extension is a known one, so the length alone causes the 0.
  const std::u16string longPath = std::u16string(300, u'a') + u".mp4";
  EXPECT_EQ(GetMediaFileKind(longPath.c_str()), 0u);
  EXPECT_EQ(GetMediaFileKind(static_cast<const char16_t*>(nullptr)), 0u);
  CUStringWin unset;
  EXPECT_EQ(GetMediaFileKind(unset), 0u);
}

TEST(WorkerThreadCount, IsTheProcessorsTheProcessMayUse) {
  EXPECT_GE(GetWorkerThreadCount(), 1u);
  EXPECT_EQ(GetWorkerThreadCount(), hlx::sysinfo::CountUsableProcessors());
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown, and then there is no upper bound
  // to compare with.
  if (hardware != 0) {
    EXPECT_LE(GetWorkerThreadCount(), hardware);
  }
}

}  // namespace
