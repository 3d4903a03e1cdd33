// The cache of clips made from generated input, driven by a stand-in for
// ffmpeg that counts its starts and writes its first argument as the clip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/folder/TempFolder.h"
#include "tests/support/tools/GeneratedClips.h"

namespace {
namespace generated_clips_test {

namespace tt = hlx::testtools;

// Sets an environment variable while it lives, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) before_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, hidden ones included.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A folder with the stand-in ffmpeg first on PATH and the cache folder in
// HLX_CLIP_CACHE (none with `cached` false). The stand-in appends a line to
// "starts" each time it runs, writes "made <first argument>" to its last
// argument in two steps with a pause between them, and fails (a half-written
// file left behind) when its first argument is "fail"; given "-i <file>"
// first, it writes "made from " and the file's bytes.
struct FakeFfmpeg {
  hlx::testfolder::TempFolder temp{"generated-clips"};
  std::string bin = temp.file("bin");
  std::string cache = temp.file("cache");
  std::string starts = temp.file("starts");
  std::optional<ScopedVariable> path;
  std::optional<ScopedVariable> cacheVariable;

  explicit FakeFfmpeg(bool cached = true) {
    std::filesystem::create_directory(bin);
    WriteScript("");
    const char* old = std::getenv("PATH");
    path.emplace("PATH", bin + ":" + (old != nullptr ? old : "/usr/bin:/bin"));
    cacheVariable.emplace("HLX_CLIP_CACHE", cached ? std::optional<std::string>(cache) : std::nullopt);
  }
  // `extra`: more lines before the clip is written, which change the
  // program's size.
  void WriteScript(const std::string& extra) const {
    const std::string script = bin + "/ffmpeg";
    std::ofstream(script, std::ios::trunc) << "#!/bin/sh\n"
                                              "echo start >> '" + starts + "'\n" + extra +
                                                  "for last; do :; done\n"
                                                  "if [ \"$1\" = -i ]; then\n"
                                                  "  printf 'made from ' > \"$last\"; cat \"$2\" >> \"$last\"; exit 0\n"
                                                  "fi\n"
                                                  "printf 'made ' > \"$last\"\n"
                                                  "if [ \"$1\" = fail ]; then echo 'no such filter' >&2; exit 1; fi\n"
                                                  "sleep 0.2\n"
                                                  "printf '%s' \"$1\" >> \"$last\"\n";
    ::chmod(script.c_str(), 0755);
  }
  int Starts() const {
    const std::string text = ReadText(starts);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
};

TEST(GeneratedClip, ASecondRequestOfTheSameCommandIsCopiedFromTheCache) {
  FakeFfmpeg ffmpeg;
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  const std::string first = ffmpeg.temp.file("first.mp4"), second = ffmpeg.temp.file("second.mp4");
  std::string log;
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc -f mp4", first, &log)) << log;
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc -f mp4", second, &log)) << log;
  EXPECT_EQ(ffmpeg.Starts(), 1);
  EXPECT_EQ(ReadText(first), "made testsrc");
  EXPECT_EQ(ReadText(second), "made testsrc");

  // A test that changes its copy changes nothing of the cache's.
  std::ofstream(second, std::ios::app) << " changed";
  const std::string third = ffmpeg.temp.file("third.mp4");
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc -f mp4", third, &log)) << log;
  EXPECT_EQ(ReadText(third), "made testsrc");
  EXPECT_EQ(ffmpeg.Starts(), 1);
}

TEST(GeneratedClip, AnotherCommandExtensionOrFfmpegIsMadeAnew) {
  FakeFfmpeg ffmpeg;
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  const std::string out = ffmpeg.temp.file("clip.mp4");
  std::string log;
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc", out, &log)) << log;
  ASSERT_TRUE(tt::MakeGeneratedClip("sine", out, &log)) << log;
  EXPECT_EQ(ReadText(out), "made sine");
  EXPECT_EQ(ffmpeg.Starts(), 2);
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc", ffmpeg.temp.file("clip.mov"), &log)) << log;
  EXPECT_EQ(ffmpeg.Starts(), 3);
  ffmpeg.WriteScript("# another build\n");
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc", out, &log)) << log;
  EXPECT_EQ(ffmpeg.Starts(), 4);
  EXPECT_EQ(ReadText(out), "made testsrc");
}

TEST(GeneratedClip, AFailedMakeLeavesNothingInTheCache) {
  FakeFfmpeg ffmpeg;
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  const std::string out = ffmpeg.temp.file("clip.mp4");
  std::string log;
  EXPECT_FALSE(tt::MakeGeneratedClip("fail", out, &log));
  EXPECT_NE(log.find("no such filter"), std::string::npos) << log;
  EXPECT_EQ(Entries(ffmpeg.cache), std::vector<std::string>{});
  EXPECT_FALSE(tt::MakeGeneratedClip("fail", out, &log));
  EXPECT_EQ(ffmpeg.Starts(), 2);
}

TEST(GeneratedClip, TwoMakersOfTheSameClipAtOnceBothGetAWholeFile) {
  FakeFfmpeg ffmpeg;
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  const std::string a = ffmpeg.temp.file("a.mp4"), b = ffmpeg.temp.file("b.mp4");
  bool madeA = false, madeB = false;
  std::thread other([&] { madeA = tt::MakeGeneratedClip("testsrc", a); });
  // The second starts while the first one's clip is half written.
  while (ffmpeg.Starts() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  madeB = tt::MakeGeneratedClip("testsrc", b);
  other.join();
  EXPECT_TRUE(madeA);
  EXPECT_TRUE(madeB);
  EXPECT_EQ(ReadText(a), "made testsrc");
  EXPECT_EQ(ReadText(b), "made testsrc");
  EXPECT_EQ(Entries(ffmpeg.cache).size(), 1u);  // the clip, no temporary
}

TEST(GeneratedClip, AClipOfAFileIsKeptByTheFilesBytesNotItsPath) {
  FakeFfmpeg ffmpeg;
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  // Each test process writes its scene at a path of its own.
  const auto scene = [&](const std::string& name, const std::string& bytes) {
    const std::string path = ffmpeg.temp.file(name + " scene.rgb");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  const std::string red = scene("one", "red"), redAgain = scene("two", "red"), blue = scene("three", "blue");
  const std::string out = ffmpeg.temp.file("clip.mp4");
  std::string log;
  ASSERT_TRUE(tt::MakeClipFromFile("-i {input} -f mp4", red, out, &log)) << log;
  EXPECT_EQ(ReadText(out), "made from red");
  ASSERT_TRUE(tt::MakeClipFromFile("-i {input} -f mp4", redAgain, out, &log)) << log;
  EXPECT_EQ(ReadText(out), "made from red");
  EXPECT_EQ(ffmpeg.Starts(), 1);
  ASSERT_TRUE(tt::MakeClipFromFile("-i {input} -f mp4", blue, out, &log)) << log;
  EXPECT_EQ(ReadText(out), "made from blue");
  EXPECT_EQ(ffmpeg.Starts(), 2);
  // Without a place for the file the arguments are refused, ffmpeg not run.
  EXPECT_FALSE(tt::MakeClipFromFile("-i scene.rgb -f mp4", red, out, &log));
  EXPECT_NE(log.find("{input}"), std::string::npos) << log;
  EXPECT_EQ(ffmpeg.Starts(), 2);
}

TEST(GeneratedClip, WithoutACacheFolderEachRequestRunsFfmpeg) {
  FakeFfmpeg ffmpeg(/*cached=*/false);
  ASSERT_FALSE(ffmpeg.temp.path().empty());
  const std::string out = ffmpeg.temp.file("clip.mp4");
  std::string log;
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc", out, &log)) << log;
  ASSERT_TRUE(tt::MakeGeneratedClip("testsrc", out, &log)) << log;
  EXPECT_EQ(ffmpeg.Starts(), 2);
  EXPECT_EQ(ReadText(out), "made testsrc");
  EXPECT_FALSE(std::filesystem::exists(ffmpeg.cache));
}

}  // namespace generated_clips_test
}  // namespace
