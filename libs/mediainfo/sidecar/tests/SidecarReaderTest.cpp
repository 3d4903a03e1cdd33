// The stabilisation side-car: side-cars enciphered by the openssl command
// line tool read back their sections; short, cut, oversized and lying files
// are refused; the cipher pair can come from the settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "platform/debug/Debug.h"
#include "platform/registry/Registry.h"
#include "tests/support/gtest/TestFolderName.h"

namespace hm = hlx::mediainfo;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Appends the low byte first whatever the byte order of the machine: 0x10003 becomes 03 00 01 00.
void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One section: head and data.
void PutSection(Bytes& body, std::uint32_t id, std::uint32_t version, const Bytes& data) {
  PutU32(body, id);
  PutU32(body, version);
  // The size is taken from the data, so a head written here is always truthful; tests that need a
  // false size write the head by hand.
  PutU64(body, data.size());
  body.insert(body.end(), data.begin(), data.end());
}

// Stabilisation data: the count, then that many 48-byte records.
Bytes StabData(std::uint64_t count, std::uint64_t records) {
  // Count and records are separate so that a test can claim one number and supply another:
  // StabData(3, 2) says three but carries only 96 bytes of records.
  Bytes data;
  PutU64(data, count);
  // Since 7 is odd, i * 7 cut to a byte takes all 256 values before it repeats, so data read a few
  // bytes off would not compare equal.
  for (std::uint64_t i = 0; i < records * 48; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
  return data;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // High digit first and two digits for every byte, leading zero included, as the openssl
    // options for key and vector expect: 0x0A gives "0a".
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  // Truncation matters because tests write the same side-car path several times; a shorter file
  // must not keep the tail of a longer one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test its own folder with a stand-alone settings location, a dummy movie and the means
// to write a side-car for it. WriteSidecar replaces the one side-car of that movie, and Has then
// asks the question through the public function.
class Sidecar : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs of the test program out of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("mi_sidecar_" + std::to_string(::getpid()) + "_" +
            hlx::testsupport::CurrentTestFolderName());
    // The settings variables are pointed into this folder before a reader is built, because the
    // default constructor loads the cipher pair from the settings.
    fs::create_directories(dir_ / "config");
    ::setenv("HALVISTA_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("HALVISTA_SYSTEM_CONFIG", (dir_ / "system").c_str(), 1);
    movie_ = dir_ / "A001.MP4";
    // Only the name of the movie counts for the side-car, so its content is a mere filler; it must
    // be a regular file for the ENOTDIR case further down.
    WriteAll(movie_, Bytes(100, 0));
  }
  void TearDown() override {
    // A capture set by a test refers to a local variable of the test body, which is gone by now,
    // so it must be taken off before anything else prints.
    hlx::debug::SetCapture({});
    fs::remove_all(dir_);
  }

  // Enciphers the body with the openssl tool and writes the side-car of the
  // movie: header (code, version, minimum body size, 16 spare bytes), body.
  fs::path WriteSidecar(const Bytes& body, const hm::SidecarCipher& cipher, std::uint64_t minimumBody = 0,
                        std::uint32_t code = hm::kSidecarCode, std::uint32_t version = hm::kSidecarVersion) {
    const fs::path plain = dir_ / "plain.bin";
    const fs::path enciphered = dir_ / "cipher.bin";
    WriteAll(plain, body);
    // The tool pads by default, so the cipher text is 1 to 16 bytes longer than the body: 72 bytes
    // become 80, and 64 would also become 80. The quotes keep a folder name with blanks in one
    // piece.
    const std::string command = "openssl enc -aes-256-cbc -K " + Hex(cipher.key.data(), 32) + " -iv " +
                                Hex(cipher.iv.data(), 16) + " -in '" + plain.string() + "' -out '" +
                                enciphered.string() + "'";
    // An ASSERT cannot stand in a function that returns a value, so a failed command is reported
    // and the helper runs on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Bytes file;
    PutU32(file, code);
    PutU32(file, version);
    PutU64(file, minimumBody);
    // The fields so far take 16 bytes; this adds the 16 spare ones, filled with a value other than
    // zero to show that the reader does not look at them.
    file.resize(32, 0xEE);
    const Bytes cipherText = ReadAll(enciphered);
    file.insert(file.end(), cipherText.begin(), cipherText.end());
    const fs::path path = SidecarPath();
    WriteAll(path, file);
    return path;
  }
  fs::path SidecarPath() const { return fs::path(movie_.string() + ".HLXL"); }
  // Runs the whole way from path building to record count and reads the file again on each call.
  bool Has(int mode, std::uint32_t frames) const {
    return hm::HasStabParamSidecar(movie_.u16string().c_str(), mode, frames);
  }

  fs::path dir_;
  fs::path movie_;
};

}  // namespace

TEST_F(Sidecar, SectionsReadBackAndTheCountsDecide) {
  Bytes body;
  PutSection(body, hm::kSectionStab, 0x10001, StabData(100, 100));
  PutSection(body, hm::kSectionStH0, 0x10001, StabData(100, 100));  // mode 2 wants 0x10003
  PutSection(body, hm::kSectionStH1, 0x10003, StabData(5, 5));
  PutSection(body, hm::kSectionStab, 0x10003, StabData(7, 7));  // a later section of an id is ignored
  // The four sections come to 10272 bytes and are padded to 10288, so a minimum equal to the plain
  // size is met.
  const fs::path path = WriteSidecar(body, hm::BuiltInSidecarCipher(), body.size());

  HLXLibCryptedFileReader reader(path.u16string().c_str());
  ASSERT_TRUE(reader.Load());
  std::uint32_t version = 0;
  Bytes data;
  ASSERT_TRUE(reader.GetData(hm::kSectionStab, version, data));
  EXPECT_EQ(version, 0x10001u);
  EXPECT_EQ(data, StabData(100, 100));
  // 8 bytes of count and 100 records of 48 bytes.
  EXPECT_EQ(data.size(), 4808u);
  EXPECT_FALSE(reader.GetData(0x41424344, version, data));

  EXPECT_TRUE(Has(1, 100));
  // A frame count of 0 takes whatever count the section states.
  EXPECT_TRUE(Has(1, 0));
  EXPECT_FALSE(Has(1, 99));
  EXPECT_FALSE(Has(2, 100));  // version 0x10001 answers mode 1 only
  EXPECT_TRUE(Has(3, 5));
  // Modes without a section of their own are refused even when any count would do.
  EXPECT_FALSE(Has(4, 0));
  EXPECT_FALSE(Has(0, 0));
}

TEST_F(Sidecar, VersionsByMode) {
  // The path is never opened, since the version rule does not depend on a loaded file.
  HLXLibCryptedFileReader reader(u"unused");
  struct Case {
    int mode;
    std::uint32_t version;
    bool accepted;
  } cases[] = {{1, 0x10001, true},  {1, 0x10003, true},  {1, 0x10002, false}, {2, 0x10003, true},
               {2, 0x10001, false}, {3, 0x10003, true},  {3, 0x10001, false}, {4, 0x10003, false},
               {0, 0x10001, false}, {-1, 0x10003, false}};
  for (const Case& c : cases) EXPECT_EQ(reader.IsVersionSupported(c.mode, c.version), c.accepted) << c.mode;
}

TEST_F(Sidecar, RecordCountsThatDoNotMatchTheDataAreRefused) {
  struct Case {
    const char* name;
    Bytes data;
    bool expected;
  } cases[] = {
      {"exact", StabData(3, 3), true},
      {"one record short", StabData(3, 2), false},
      {"one byte extra", [] { Bytes d = StabData(3, 3); d.push_back(0); return d; }(), false},
      // 8 + 48 * (2^60 + 1) wraps around to 56, the real data size.
      {"count whose size wraps", StabData((std::uint64_t{1} << 60) + 1, 1), false},
      {"count of all ones", StabData(~std::uint64_t{0}, 1), false},
      {"shorter than 32 bytes", StabData(0, 0), false},
  };
  for (const Case& c : cases) {
    Bytes body;
    PutSection(body, hm::kSectionStab, 0x10003, c.data);
    WriteSidecar(body, hm::BuiltInSidecarCipher());
    // Asked with 0 frames, so that only the stated count and the size of the data decide. In the
    // wrapping case 56 bytes leave 48 after the count, which is one record and not 2^60 + 1.
    EXPECT_EQ(Has(1, 0), c.expected) << c.name;
  }
}

TEST_F(Sidecar, DamagedFilesAreRefusedAsAWhole) {
  Bytes good;
  PutSection(good, hm::kSectionStab, 0x10003, StabData(2, 2));
  const fs::path path = WriteSidecar(good, hm::BuiltInSidecarCipher());
  const Bytes file = ReadAll(path);
  // The undamaged file must pass first; otherwise the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(Has(1, 2));

  // The good file has 32 bytes of header and 128 of cipher text: 120 plain bytes and 8 of padding.
  // Without the last block the plain text ends in a record byte, 87 * 7 cut to 0x61, which is no
  // padding length. The two 0xFF bytes in the size field ask for 65535 bytes where 128 exist, and
  // byte 6 turns the version into 0x00020000.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"shorter than the header", Bytes(file.begin(), file.begin() + 20)},
      {"header only", Bytes(file.begin(), file.begin() + 32)},
      {"body cut inside a block", Bytes(file.begin(), file.end() - 5)},
      {"last block missing", Bytes(file.begin(), file.end() - 16)},
      {"wrong code", [&] { Bytes b = file; b[0] ^= 1; return b; }()},
      {"wrong version", [&] { Bytes b = file; b[6] = 2; return b; }()},
      {"body shorter than the header says", [&] { Bytes b = file; b[8] = 0xFF; b[9] = 0xFF; return b; }()},
      {"minimum body size of all ones", [&] { Bytes b = file; std::fill(b.begin() + 8, b.begin() + 16, 0xFF); return b; }()},
      {"flipped cipher byte", [&] { Bytes b = file; b.back() ^= 0x5A; return b; }()},
  };
  for (const Case& c : cases) {
    WriteAll(path, c.bytes);
    HLXLibCryptedFileReader reader(path.u16string().c_str());
    // The reader is asked directly as well, because Has alone could be false for a file that had
    // loaded but held no matching section.
    EXPECT_FALSE(reader.Load()) << c.name;
    EXPECT_FALSE(Has(1, 0)) << c.name;
  }
}

TEST_F(Sidecar, ASectionLongerThanTheRestFailsTheLoad) {
  Bytes body;
  PutSection(body, hm::kSectionStab, 0x10003, StabData(1, 1));
  Bytes lying;
  PutU32(lying, hm::kSectionStH0);
  PutU32(lying, 0x10003);
  PutU64(lying, 17);  // one byte more than follows
  // Sixteen bytes follow the head that promises 17, so the walk fails at the second section, after
  // the first has been entered.
  lying.resize(lying.size() + 16, 0);
  body.insert(body.end(), lying.begin(), lying.end());
  const fs::path path = WriteSidecar(body, hm::BuiltInSidecarCipher());
  HLXLibCryptedFileReader reader(path.u16string().c_str());
  EXPECT_FALSE(reader.Load());
  std::uint32_t version = 0;
  Bytes data;
  EXPECT_FALSE(reader.GetData(hm::kSectionStab, version, data));  // nothing is kept

  Bytes huge;
  PutU32(huge, hm::kSectionStab);
  PutU32(huge, 0x10003);
  PutU64(huge, ~std::uint64_t{0} - 8);  // would wrap an offset + size sum
  WriteSidecar(huge, hm::BuiltInSidecarCipher());
  // Added to the offset of 16, that size would come out as 7 and seem to lie within the 16 plain
  // bytes. Compared with the 0 bytes left after the head, it is refused.
  EXPECT_FALSE(reader.Load());

  // A tail of fewer than 16 bytes ends the walk.
  Bytes tail;
  PutSection(tail, hm::kSectionStab, 0x10003, StabData(1, 1));
  tail.resize(tail.size() + 15, 0xAB);
  WriteSidecar(tail, hm::BuiltInSidecarCipher());
  // The same reader has failed twice by now, which shows that a failed load does not hinder the
  // next one.
  EXPECT_TRUE(reader.Load());
  EXPECT_TRUE(Has(1, 1));
}

TEST_F(Sidecar, AFileBeyondTheSizeLimitIsNotRead) {
  const fs::path path = SidecarPath();
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // The size is set without writing data, so the file passes the limit of 1 GiB by 64 bytes while
  // taking hardly any disk space.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(hm::kSidecarMaximumSize + 64)), 0);  // sparse
  ::close(fd);
  HLXLibCryptedFileReader reader(path.u16string().c_str());
  EXPECT_FALSE(reader.Load());
}

TEST_F(Sidecar, AMissingSidecarIsQuietAndOtherOpenFailuresAreReported) {
  std::vector<std::string> texts;
  hlx::debug::SetCapture([&](std::string_view text) { texts.emplace_back(text); });
  EXPECT_FALSE(Has(1, 0));
  EXPECT_TRUE(texts.empty());
  fs::create_directories(SidecarPath());  // a folder opens but cannot be read
  EXPECT_FALSE(Has(1, 0));
  // A movie "inside" a regular file: the open fails with ENOTDIR, which is
  // not the ordinary absence of a side-car and is reported.
  const fs::path notAFolder = movie_ / "B.MP4";
  // Drops anything the folder case has printed, as only the next call is to be counted.
  texts.clear();
  EXPECT_FALSE(hm::HasStabParamSidecar(notAFolder.u16string().c_str(), 1, 0));
  ASSERT_EQ(texts.size(), 1u);
  // 20 is the value of ENOTDIR on Linux.
  EXPECT_EQ(texts[0], "fopen Error : 20 \n");
}

// A FIFO of the side-car's name (on a card anything may carry it) is passed
// over at once instead of holding the caller until someone writes to it.
TEST_F(Sidecar, AFifoOfTheSidecarsNameIsPassedOverAtOnce) {
  ASSERT_EQ(::mkfifo(SidecarPath().c_str(), 0600), 0);
  // After a while, lets a reader waiting in its open go on: a wait then
  // shows as a failure, not as a hung test.
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    // The three seconds are longer than the one second allowed at the end, so an open that had to
    // be released always fails the time check.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (!done) {
      // Without O_NONBLOCK this open would itself wait for a reader. With it the open fails at
      // once while nobody reads, and when a reader is waiting it succeeds and lets that reader go
      // on.
      const int fd = ::open(SidecarPath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Has(1, 0));
  // Has stops at its own probe and never gets to Load, so the open inside Load needs a check of
  // its own.
  HLXLibCryptedFileReader reader(SidecarPath().u16string().c_str());
  EXPECT_FALSE(reader.Load());
  // Taken before the join, so that the time the helper thread sleeps is not counted.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Must be set before the join: the thread loops until it sees this flag.
  done = true;
  releaser.join();
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST_F(Sidecar, TheCipherPairComesFromTheSettingsWhenSet) {
  hm::SidecarCipher other = hm::BuiltInSidecarCipher();
  // Exclusive or with a constant other than zero changes every byte, so neither half agrees with
  // the built-in pair.
  for (auto& b : other.key) b ^= 0x33;
  for (auto& b : other.iv) b ^= 0x44;
  Bytes body;
  PutSection(body, hm::kSectionStab, 0x10003, StabData(4, 4));
  WriteSidecar(body, other);
  EXPECT_FALSE(Has(1, 4));  // the built-in pair cannot read it

  using hlx::registry::Hive;
  ASSERT_TRUE(hlx::registry::SetBinary(Hive::CurrentUser, hm::kSidecarCipherKeyPath, hm::kSidecarCipherKeyName,
                                       other.key.data(), other.key.size()));
  ASSERT_TRUE(hlx::registry::SetBinary(Hive::CurrentUser, hm::kSidecarCipherKeyPath, hm::kSidecarCipherIvName,
                                       other.iv.data(), other.iv.size()));
  // Loaded directly as well, so that a mistake in one half shows up by itself and not only as a
  // side-car that cannot be read.
  const hm::SidecarCipher loaded = hm::LoadSidecarCipher();
  EXPECT_EQ(loaded.key, other.key);
  EXPECT_EQ(loaded.iv, other.iv);
  // The file is the one refused above. Has builds a new reader, whose constructor loads the pair
  // again, so the settings alone make the difference.
  EXPECT_TRUE(Has(1, 4));

  // A value of the wrong size leaves the built-in half in force.
  ASSERT_TRUE(hlx::registry::SetBinary(Hive::CurrentUser, hm::kSidecarCipherKeyPath, hm::kSidecarCipherIvName,
                                       other.iv.data(), 15));
  EXPECT_EQ(hm::LoadSidecarCipher().iv, hm::BuiltInSidecarCipher().iv);
  // The key setting still holds although the vector was turned down, since the halves are judged
  // separately.
  EXPECT_EQ(hm::LoadSidecarCipher().key, other.key);
}

TEST(SidecarPath, NameAndExtensionKeptAndLimitsHeld) {
  char16_t out[hm::kSidecarPathLength];
  ASSERT_NE(hm::MakeCryptedSidecarPath(u"/media/card/A001.MP4", out), nullptr);
  EXPECT_EQ(std::u16string(out), u"/media/card/A001.MP4.HLXL");
  ASSERT_NE(hm::MakeCryptedSidecarPath(u"clip", out), nullptr);
  EXPECT_EQ(std::u16string(out), u"clip.HLXL");
  // A bare file name of 254 units still fits with ".HLXL" and the terminator.
  EXPECT_NE(hm::MakeCryptedSidecarPath((std::u16string(250, u'n') + u".MP4").c_str(), out), nullptr);
  // 251 + 4 units of name, 5 of ".HLXL" and the terminator make 261, one more than the buffer
  // holds.
  EXPECT_EQ(hm::MakeCryptedSidecarPath((std::u16string(251, u'n') + u".MP4").c_str(), out), nullptr);
  // Here the name alone has 256 units and already fails the limit on names.
  EXPECT_EQ(hm::MakeCryptedSidecarPath((u"/" + std::u16string(252, u'n') + u".MP4").c_str(), out), nullptr);
  // The whole path must fit in 260 units with its terminator.
  const std::u16string folder = u"/" + std::u16string(200, u'f') + u"/";
  // The folder has 202 units, the name 52 and ".HLXL" 5; with the terminator that is exactly 260.
  // One more letter in the next check tips it over.
  EXPECT_NE(hm::MakeCryptedSidecarPath((folder + std::u16string(48, u'n') + u".MP4").c_str(), out), nullptr);
  EXPECT_EQ(hm::MakeCryptedSidecarPath((folder + std::u16string(49, u'n') + u".MP4").c_str(), out), nullptr);
  EXPECT_EQ(hm::MakeCryptedSidecarPath(u"", out), nullptr);
  EXPECT_EQ(hm::MakeCryptedSidecarPath(nullptr, out), nullptr);
}

namespace {

Bytes FromHex(const std::string& hex) {
  Bytes out;
  // Takes two digits at a time, so "0a10" gives 0x0A and 0x10; an odd digit at the end would be
  // dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

// NIST SP 800-38A F.2.5/F.2.6 (CBC-AES256) through the decipher step. The
// vector has no padding, so one padding block chained from the last cipher
// block is added; the plain text must come back exactly.
TEST(HLXCryptTest, NistCbcAes256Vector) {
  hm::SidecarCipher cipher{};
  const Bytes key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  std::copy(key.begin(), key.end(), cipher.key.begin());
  std::copy(iv.begin(), iv.end(), cipher.iv.begin());
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  Bytes cipherText = FromHex(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
  // In CBC each block is chained to the cipher block before it. With the last cipher block as its
  // vector, the extra block comes out as if the whole text had been enciphered in one go.
  hlx::crypto::AesIv chain{};
  std::copy(cipherText.end() - 16, cipherText.end(), chain.begin());
  Bytes padBlock;
  // A text that already fills its last block is padded with a whole block of sixteen bytes of
  // value 0x10.
  ASSERT_TRUE(hlx::crypto::Aes256CbcEncrypt(cipher.key, chain, Bytes(16, 0x10), padBlock));
  // Only the first block is the wanted padding; further output of the encipher step would put
  // extra bytes at the end of the plain text.
  cipherText.insert(cipherText.end(), padBlock.begin(), padBlock.begin() + 16);

  const HLXCrypt crypt(cipher);
  Bytes out;
  ASSERT_TRUE(crypt.Decrypt(cipherText.data(), cipherText.size(), out));
  EXPECT_EQ(out, plain);
  // 79 bytes are not a whole number of blocks. The output still holds the 64 bytes of the good
  // call, so finding it empty afterwards shows that a failure clears it.
  EXPECT_FALSE(crypt.Decrypt(cipherText.data(), cipherText.size() - 1, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(crypt.Decrypt(nullptr, 0, out));
}
