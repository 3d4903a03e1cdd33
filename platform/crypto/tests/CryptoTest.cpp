/*
 * Checks the crypto wrappers against published NIST vectors, against the openssl program where it
 * is installed, and at the edges of block padding. Keys, texts and expected results are written as
 * hex and turned into bytes by two helpers. The refusal checks also make sure that a failed call
 * does not touch the output.
 */
#include "platform/crypto/Crypto.h"
#include "tests/support/tools/OutsideTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace hlx::crypto;

namespace {

// Reads two digits per byte, so "0a0b" gives the bytes 10 and 11; an odd digit at the end is
// dropped.
std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The text must hold at most N bytes, because the copy is not bounded by the array; a shorter text
// leaves zeros at the end.
template <std::size_t N>
std::array<std::uint8_t, N> HexArray(const std::string& hex) {
  std::array<std::uint8_t, N> a{};
  const auto v = Hex(hex);
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

const std::string kKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string kIv = "000102030405060708090a0b0c0d0e0f";

TEST(Aes256Cbc, MatchesNistSp80038aVectors) {
  // F.2.5 CBC-AES256.Encrypt: four blocks; with padding one block more follows.
  const auto plain = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const auto expected = Hex(
      "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
      "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
  std::vector<std::uint8_t> cipher;
  ASSERT_TRUE(Aes256CbcEncrypt(HexArray<32>(kKey), HexArray<16>(kIv), plain, cipher));
  // 64 bytes of text are already whole blocks, so the padding adds a full block: 64 + 16 = 80.
  ASSERT_EQ(cipher.size(), 80u);
  // In CBC a block depends only on the blocks before it, so the padding at the end leaves the
  // first 64 bytes equal to the unpadded vector.
  EXPECT_EQ(std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 64), expected);

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(Aes256CbcDecrypt(HexArray<32>(kKey), HexArray<16>(kIv), cipher, back));
  EXPECT_EQ(back, plain);
}

TEST(Aes256Cbc, PaddingSizesAndRefusals) {
  const Aes256Key key = HexArray<32>(kKey);
  const AesIv iv = HexArray<16>(kIv);
  // The padded size is the next multiple of 16 above the length, never the length itself: 15 gives
  // 16, while 16 and 17 give 32.
  struct Case { std::size_t plain, cipher; } cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(Aes256CbcEncrypt(key, iv, std::vector<std::uint8_t>(c.plain, 0x41), out));
    EXPECT_EQ(out.size(), c.cipher) << c.plain;
  }
  std::vector<std::uint8_t> cipher, plain = {1, 2, 3};
  ASSERT_TRUE(Aes256CbcEncrypt(key, iv, plain, cipher));
  // A marker value that must survive the three failing calls below.
  std::vector<std::uint8_t> out = {9};
  EXPECT_FALSE(Aes256CbcDecrypt(key, iv, {}, out));
  // 15 of the 16 bytes, so not a whole block.
  EXPECT_FALSE(Aes256CbcDecrypt(key, iv, std::span(cipher).first(15), out));
  Aes256Key wrong = key;
  // One flipped key bit garbles the decrypted block, and its padding no longer checks out. All
  // inputs are fixed, so the result is the same on each run.
  wrong[0] ^= 1;
  EXPECT_FALSE(Aes256CbcDecrypt(wrong, iv, cipher, out));
  EXPECT_EQ(out, std::vector<std::uint8_t>{9});  // untouched on failure
}

TEST(Aes256Cbc, AgreesWithOpensslCommandLine) {
  if (!hlx::testtools::HaveTool("openssl")) GTEST_SKIP() << "no openssl program";
  const std::string dir = testing::TempDir();
  const std::string in = dir + "/hlx_crypto_in.bin", out = dir + "/hlx_crypto_out.bin";
  const std::string text = "side-car body of 37 bytes, unpadded.";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // openssl reads it.
  std::ofstream(in, std::ios::binary) << text;
  // Passing the key and IV directly with -K and -iv makes openssl write the bare cipher text, with
  // no salt header in front. It pads by default, as the wrapper does.
  const std::string cmd = "openssl enc -aes-256-cbc -K " + kKey + " -iv " + kIv + " -in " + in + " -out " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  const std::vector<std::uint8_t> theirs((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::uint8_t> ours;
  ASSERT_TRUE(Aes256CbcEncrypt(HexArray<32>(kKey), HexArray<16>(kIv),
                               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), ours));
  EXPECT_EQ(ours, theirs);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// The third message has 56 bytes. With the marker byte and the 8-byte length it needs 65, which no
// longer fits one 64-byte block, so this row covers hashing over two blocks.
TEST(Sha256, MatchesFips180Vectors) {
  struct Case { std::string message, digest; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    Sha256Digest d{};
    ASSERT_TRUE(Sha256(std::span(reinterpret_cast<const std::uint8_t*>(c.message.data()), c.message.size()), d));
    EXPECT_EQ(std::vector<std::uint8_t>(d.begin(), d.end()), Hex(c.digest)) << c.message;
  }
}

}  // namespace
