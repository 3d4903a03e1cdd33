// The side-car writer: the bytes it writes decipher with the openssl tool
// into the plain section stream; writing keeps the sections of others and
// replaces its own; damaged files are replaced, unreadable ones left alone,
// and a failed write keeps the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/tests/StabTestSupport.h"
#include "platform/debug/Debug.h"

namespace hlx::optra {
namespace {

using namespace stab_test;
namespace fs = std::filesystem;
namespace hm = hlx::mediainfo;

// The tests write side-cars through the library's writer and check them with its reader, with the
// openssl tool or byte by byte. The fixture names a side-car beside a clip in a test folder; Write
// queues one section and commits it, while Ids and Section load the file afresh. Where a test
// needs a given starting file, it lays out a plain section stream with PutSection and has
// AssembleSidecar make the file from it. A file is a 32-byte header followed by the enciphered
// body, and the damage cases rely on those offsets.
constexpr std::uint32_t kExtra = 0x58747261;  // 'Xtra': a section of someone else

class SidecarWriter : public TestFolder {
 protected:
  void SetUp() override {
    // The base comes first because both paths are built from its dir_.
    TestFolder::SetUp();
    clip_ = dir_ / "clip.MP4";
    sidecar_ = dir_ / "clip.MP4.HLXL";
  }
  // Every call uses a new writer, so what an earlier call stored survives only if Commit takes it
  // over from the file. A refused SetData skips the Commit.
  bool Write(std::uint32_t id, const Bytes& data, std::uint32_t version = 0x10003) {
    HLXLibCryptedFileWriter writer(sidecar_.u16string().c_str());
    return writer.SetData(id, version, data) && writer.Commit();
  }
  // The ids in the file, or none when it does not load.
  std::vector<std::uint32_t> Ids() {
    HLXLibCryptedFileReader reader(sidecar_.u16string().c_str());
    return reader.Load() ? reader.GetIds() : std::vector<std::uint32_t>{};
  }
  // An empty result means either that the file didn't load or that it has no such section, so the
  // tests compare with data that isn't empty.
  Bytes Section(std::uint32_t id) {
    HLXLibCryptedFileReader reader(sidecar_.u16string().c_str());
    std::uint32_t version = 0;
    Bytes data;
    if (!reader.Load() || !reader.GetData(id, version, data)) return {};
    return data;
  }
  fs::path clip_, sidecar_;
};

TEST_F(SidecarWriter, TheFileDeciphersWithOpensslIntoSectionsInIdOrder) {
  const Bytes stab = StabData(2, 2), hybrid = StabData(3, 3);
  // The section with the larger id is written first, so the order expected below can't come from
  // the order of writing.
  ASSERT_TRUE(Write(hm::kSectionStab, stab));
  ASSERT_TRUE(Write(hm::kSectionStH0, hybrid));

  const Bytes file = ReadAll(sidecar_);
  // The 32 bytes of header and at least 16 of body. It is an ASSERT because the lines below index
  // into the file.
  ASSERT_GE(file.size(), 48u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'L', 'X', 'L', 'H', 0x00, 0x00, 0x01, 0x00}));
  // The size field counts the body as enciphered, without the header, and is stored low byte
  // first.
  EXPECT_EQ(GetU64(file, 8), file.size() - 32);
  EXPECT_TRUE(std::all_of(file.begin() + 16, file.begin() + 32, [](std::uint8_t b) { return b == 0; }));

  // The tool gets the body alone, without the header. This checks the file independently of the
  // library's own reader, which could share a mistake with the writer.
  WriteAll(dir_ / "body", Bytes(file.begin() + 32, file.end()));
  ASSERT_TRUE(Openssl("-d", hm::BuiltInSidecarCipher(), dir_ / "body", dir_ / "plain"));
  Bytes expected;
  PutSection(expected, hm::kSectionStH0, 0x10003, hybrid);  // 0x53744830 < 0x53746162
  PutSection(expected, hm::kSectionStab, 0x10003, stab);
  const Bytes plain = ReadAll(dir_ / "plain");
  EXPECT_EQ(plain, expected);
  // Ids are stored low byte first: 0x53744830 becomes 30 48 74 53, which reads "0HtS".
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{'0', 'H', 't', 'S'}));
}

// A new side-car beside the clip gets the mode an ordinary new file gets;
// a rewritten one keeps its own.
TEST_F(SidecarWriter, ModesOfNewAndRewrittenSideCars) {
  // The umask belongs to the whole process and varies between users, so it is fixed for this
  // write: 0666 without the bits of 022 is 0644.
  const mode_t before = ::umask(022);
  ASSERT_TRUE(Write(hm::kSectionStab, StabData(1, 1)));
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(sidecar_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::chmod(sidecar_.c_str(), 0640);
  ASSERT_TRUE(Write(hm::kSectionStH0, StabData(2, 2)));
  ASSERT_EQ(::stat(sidecar_.c_str(), &st), 0);
  // 0640 differs from the 0644 seen above, so a rewrite that gave the file a fresh default mode
  // would show.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SidecarWriter, WritingReplacesItsOwnSectionAndKeepsEveryOther) {
  Bytes plain;
  PutSection(plain, hm::kSectionStab, 0x10001, StabData(1, 1));
  // These three bytes are no stabilisation data and the version is 7, so the writer has to carry
  // the section over without understanding it.
  PutSection(plain, kExtra, 7, Bytes{1, 2, 3});
  WriteAll(sidecar_, AssembleSidecar(dir_, plain, hm::BuiltInSidecarCipher()));

  const Bytes replacement = StabData(4, 4);
  ASSERT_TRUE(Write(hm::kSectionStab, replacement));
  EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{hm::kSectionStab, kExtra}));
  EXPECT_EQ(Section(hm::kSectionStab), replacement);
  EXPECT_EQ(Section(kExtra), (Bytes{1, 2, 3}));
  HLXLibCryptedFileReader reader(sidecar_.u16string().c_str());
  std::uint32_t version = 0;
  Bytes data;
  ASSERT_TRUE(reader.Load() && reader.GetData(hm::kSectionStab, version, data));
  // The version is replaced along with the data; the old section had 0x10001.
  EXPECT_EQ(version, 0x10003u);
}

TEST_F(SidecarWriter, ASidecarWhoseNameIsAsLongAsTheFolderAllowsIsWritten) {
  // 250 bytes and ".HLXL": the longest name a folder takes; the second of
  // two-byte characters, which a cut must not split.
  std::string accented = "bb";
  // Two letters and 124 characters of two bytes make 250 bytes, and ".HLXL" brings the name to
  // 255. A temporary name made by adding to it would be too long, so it has to be shortened.
  for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
  for (const std::string& name : {std::string(250, 'a'), accented}) {
    SCOPED_TRACE(name.size());
    sidecar_ = dir_ / (name + ".HLXL");
    ASSERT_TRUE(Write(hm::kSectionStab, StabData(2, 2)));
    EXPECT_EQ(Section(hm::kSectionStab), StabData(2, 2));
    std::size_t files = 0;
    // The side-car of the first round is still in the folder, so files are counted by extension
    // and not in total.
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u);
  }
}

TEST_F(SidecarWriter, ASectionIsQueuedOnceAndAnEmptyCommitWritesNothing) {
  std::string messages;
  // The capture refers to the local string, so it is taken off again before the test ends.
  hlx::debug::SetCapture([&](std::string_view text) { messages += text; });
  HLXLibCryptedFileWriter writer(sidecar_.u16string().c_str());
  EXPECT_TRUE(writer.SetData(hm::kSectionStH1, 0x10003, StabData(1, 1)));
  EXPECT_FALSE(writer.SetData(hm::kSectionStH1, 0x10003, Bytes(56)));
  HLXLibCryptedFileWriter empty(sidecar_.u16string().c_str());
  EXPECT_FALSE(empty.Commit());
  hlx::debug::SetCapture({});
  EXPECT_NE(messages.find("SetData Error : dataID=StH1, dataVersion=0x00010003, data size=56"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("Error : dataMap is empty"), std::string::npos);
  // The first writer has a section queued but was never committed; queueing alone must not create
  // the file.
  EXPECT_FALSE(fs::exists(sidecar_));
}

TEST_F(SidecarWriter, ADamagedSidecarHasNoSectionsAndIsReplacedByTheNewOne) {
  const hm::SidecarCipher cipher = hm::BuiltInSidecarCipher();
  hm::SidecarCipher other = cipher;
  // One changed key byte is enough to make the body decipher into garbage under the built-in key.
  other.key[0] ^= 0x5A;
  Bytes good;
  PutSection(good, hm::kSectionStab, 0x10003, StabData(2, 2));
  // The first section stays sound and the second claims 1000 bytes where 8 follow. The whole file
  // must count as damaged, with not even the sound section listed.
  Bytes overrun = good;
  PutU32(overrun, kExtra);
  PutU32(overrun, 1);
  PutU64(overrun, 1000);  // more data than follows
  overrun.resize(overrun.size() + 8, 0);

  const Bytes valid = AssembleSidecar(dir_, good, cipher);
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  Bytes badMagic = valid;
  badMagic[0] = 'X';
  cases.push_back({"bad magic", badMagic});
  Bytes badVersion = valid;
  // Bytes 4 to 7 hold the format version low byte first, so this turns 0x00010000 into 0x00020000.
  badVersion[6] = 2;
  cases.push_back({"bad format version", badVersion});
  cases.push_back({"short", Bytes(valid.begin(), valid.begin() + 40)});
  Bytes hugeBody = valid;
  // Byte 15 is the top byte of the 64-bit body size at offset 8, so the size becomes enormous. A
  // reader that allocated it before comparing it with the file would fail here.
  hugeBody[15] = 0x7F;  // the header says far more body than there is
  cases.push_back({"huge body size", hugeBody});
  cases.push_back({"section overrun", AssembleSidecar(dir_, overrun, cipher)});
  cases.push_back({"bad padding", AssembleSidecar(dir_, good, other)});
  cases.push_back({"short body", Bytes(valid.begin(), valid.end() - 5)});

  const Bytes fresh = StabData(1, 1);
  for (const Case& c : cases) {
    WriteAll(sidecar_, c.file);
    EXPECT_TRUE(Ids().empty()) << c.name;
    EXPECT_FALSE(HasStabParamSidecar(clip_.u16string().c_str(), 1)) << c.name;
    ASSERT_TRUE(Write(hm::kSectionStH1, fresh)) << c.name;
    // Nothing is salvaged from the damaged file: the list holds the new section alone, even where
    // the old one was readable.
    EXPECT_EQ(Ids(), std::vector<std::uint32_t>{hm::kSectionStH1}) << c.name;
    EXPECT_EQ(Section(hm::kSectionStH1), fresh) << c.name;
  }
}

TEST_F(SidecarWriter, ASidecarThatCannotBeReadIsLeftAlone) {
  // Running as any user, a folder in the side-car's place cannot be read.
  fs::create_directory(sidecar_);
  WriteAll(sidecar_ / "inside", Bytes{9});
  // Here the write must fail, unlike for a damaged file: what can't be read may still hold
  // someone's data.
  EXPECT_FALSE(Write(hm::kSectionStab, StabData(1, 1)));
  EXPECT_TRUE(fs::is_directory(sidecar_));
  EXPECT_EQ(ReadAll(sidecar_ / "inside"), Bytes{9});
}

// Fails the body's write, after the header went out.
class FailingWriter : public HLXLibCryptedFileWriter {
 public:
  using HLXLibCryptedFileWriter::HLXLibCryptedFileWriter;
  int chunks = 0;

 protected:
  bool WriteChunk(int fd, std::span<const std::uint8_t> bytes) override {
    // The counter goes up before the test, so the first chunk, the header, is really written and
    // the second is refused.
    if (++chunks == 2) return false;
    return HLXLibCryptedFileWriter::WriteChunk(fd, bytes);
  }
};

TEST_F(SidecarWriter, AFailureHalfWayThroughTheWriteKeepsTheOldFile) {
  ASSERT_TRUE(Write(hm::kSectionStab, StabData(2, 2)));
  const Bytes before = ReadAll(sidecar_);
  FailingWriter writer(sidecar_.u16string().c_str());
  ASSERT_TRUE(writer.SetData(hm::kSectionStH0, 0x10003, StabData(5, 5)));
  EXPECT_FALSE(writer.Commit());
  // Exactly two: the writer stops at the failed chunk and doesn't try again.
  EXPECT_EQ(writer.chunks, 2);
  EXPECT_EQ(ReadAll(sidecar_), before);
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  // The fixture only names the clip and never creates it, so the side-car is the one entry
  // expected.
  EXPECT_EQ(names, std::vector<fs::path>{"clip.MP4.HLXL"}) << "no temporary file stays";
}

TEST_F(SidecarWriter, ASidecarAssembledWithOpensslAnswersByVersionAndSize) {
  // The mode picks the section: 1 goes with kSectionStab, 2 with kSectionStH0 and 3 with
  // kSectionStH1.
  struct Case {
    const char* name;
    std::uint32_t id, version;
    Bytes data;
    std::int32_t mode;
    bool valid;
  };
  Bytes countZero;
  PutU64(countZero, 0);
  // The count has to agree with the bytes that follow it. The huge count is chosen for overflow:
  // 2^60 records of 48 bytes are 3 x 2^64, which wraps to 0 in 64 bits, so a plain multiplication
  // would find that no data is needed.
  const std::vector<Case> cases = {
      {"mode 1 takes 0x10001", hm::kSectionStab, 0x10001, StabData(1, 1), 1, true},
      {"mode 1 takes 0x10003", hm::kSectionStab, 0x10003, StabData(3, 3), 1, true},
      {"mode 3 refuses 0x10001", hm::kSectionStH1, 0x10001, StabData(1, 1), 3, false},
      {"mode 2 StH0", hm::kSectionStH0, 0x10003, StabData(2, 2), 2, true},
      {"count 0 in 8 bytes", hm::kSectionStH0, 0x10003, countZero, 2, false},
      {"count says 2 of 1", hm::kSectionStH0, 0x10003, StabData(2, 1), 2, false},
      {"huge count", hm::kSectionStH0, 0x10003, StabData(std::uint64_t{1} << 60, 1), 2, false},
  };
  for (const Case& c : cases) {
    Bytes plain;
    PutSection(plain, c.id, c.version, c.data);
    plain.insert(plain.end(), {1, 2, 3, 4, 5});  // fewer than 16 bytes at the end are ignored
    WriteAll(sidecar_, AssembleSidecar(dir_, plain, hm::BuiltInSidecarCipher()));
    EXPECT_EQ(HasStabParamSidecar(clip_.u16string().c_str(), c.mode), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace hlx::optra
