// The side-car encipher step: AES-256-CBC with block padding, judged by
// OpenSSL's command-line tool, and read back by the side-car readers'
// decipher step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/mediainfo/sidecar/HLXCrypt.h"
#include "libs/optra/dll/HLXCrypt.h"

namespace hlx::optra::test {
namespace {

// Writes two lower-case digits per byte, high half first, so 0xA0 becomes "a0". This is the form
// the tool's -K and -iv options read.
std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// What `openssl enc -aes-256-cbc` makes of the bytes; empty when the tool
// cannot be run.
std::vector<std::uint8_t> OpenSSLCipher(const HLXCrypt& crypt, const std::vector<std::uint8_t>& plain) {
  // mkstemp replaces the six X's in place, so afterwards `in` names the file that was created, and
  // `out` is built from that name.
  std::string in = (std::filesystem::temp_directory_path() / "optra-crypt-in-XXXXXX").string();
  const int fd = ::mkstemp(in.data());
  if (fd < 0) return {};
  if (::write(fd, plain.data(), plain.size()) != ssize_t(plain.size())) return {};
  ::close(fd);
  const std::string out = std::string(in) + ".enc";
  // Key and vector are given raw rather than through a password, so the tool derives nothing and
  // puts no salt header before the cipher. The two results can therefore be compared byte for
  // byte.
  const std::string command = "openssl enc -aes-256-cbc -K " + Hex(crypt.key.data(), crypt.key.size()) + " -iv " +
                              Hex(crypt.iv.data(), crypt.iv.size()) + " -in " + in + " -out " + out +
                              " 2>/dev/null";
  const int status = std::system(command.c_str());
  std::ifstream file(out, std::ios::binary);
  std::vector<std::uint8_t> cipher((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ::unlink(in.c_str());
  ::unlink(out.c_str());
  // An empty answer can't be mistaken for a cipher, because block padding makes even one byte of
  // input a full block.
  return status == 0 ? cipher : std::vector<std::uint8_t>{};
}

// Key bytes run 1, 8, 15 and so on, and vector bytes run up from 0xA0. No two neighbours are
// alike, so exchanged or dropped bytes change the cipher.
HLXCrypt TestCrypt() {
  HLXCrypt crypt;
  for (std::size_t i = 0; i < crypt.key.size(); ++i) crypt.key[i] = std::uint8_t(7 * i + 1);
  for (std::size_t i = 0; i < crypt.iv.size(); ++i) crypt.iv[i] = std::uint8_t(0xA0 + i);
  return crypt;
}

TEST(HLXCrypt, MatchesOpenSSL) {
  const HLXCrypt crypt = TestCrypt();
  // The sizes lie around the block boundary: 1 and 15 give 16 bytes, 16 and 17 give 32, and 1000
  // gives 63 blocks, 1008 bytes.
  for (std::size_t size : {1, 15, 16, 17, 1000}) {
    std::vector<std::uint8_t> plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = std::uint8_t(i * 31 + 3);
    std::vector<std::uint8_t> cipher;
    ASSERT_TRUE(crypt.Encrypt(plain.data(), plain.size(), cipher));
    EXPECT_EQ(cipher.size(), (size / 16 + 1) * 16) << size;  // a whole block of padding after 16
    const auto expected = OpenSSLCipher(crypt, plain);
    // The skip leaves the whole test at the first size, after its length has been checked.
    if (expected.empty()) GTEST_SKIP() << "openssl cannot be run";
    EXPECT_EQ(cipher, expected) << size;
  }
}

TEST(HLXCrypt, ReadBackByTheSidecarReadersStep) {
  // The default pair is the side-car format's.
  const HLXCrypt writer;
  // The leading :: picks the class of the global namespace; the plain name would find
  // hlx::optra::HLXCrypt here.
  const ::HLXCrypt reader;
  const std::vector<std::uint8_t> plain = {'H', 'L', 'X', 'L', 1, 2, 3, 4, 5};
  std::vector<std::uint8_t> cipher, back;
  ASSERT_TRUE(writer.Encrypt(plain.data(), plain.size(), cipher));
  ASSERT_TRUE(reader.Decrypt(cipher.data(), cipher.size(), back));
  EXPECT_EQ(back, plain);
}

TEST(HLXCrypt, NothingToEncipher) {
  const HLXCrypt crypt = TestCrypt();
  // Two known bytes make it visible if a refused call clears or resizes the output.
  std::vector<std::uint8_t> out = {9, 9};
  const std::uint8_t byte = 1;
  EXPECT_FALSE(crypt.Encrypt(&byte, 0, out));
  EXPECT_FALSE(crypt.Encrypt(nullptr, 4, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 9}));
  // The object's vector is not changed by the chaining.
  const auto iv = crypt.iv;
  // Three whole blocks make the chaining run from block to block, where a working copy of the
  // vector is overwritten.
  std::vector<std::uint8_t> plain(48, 5);
  ASSERT_TRUE(crypt.Encrypt(plain.data(), plain.size(), out));
  EXPECT_EQ(crypt.iv, iv);
}

}  // namespace
}  // namespace hlx::optra::test
