#pragma once
// Small helpers of the stabilisation data tests: byte building, whole-file
// reads and writes, a private folder per test and the openssl tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/mediainfo/sidecar/SidecarCipher.h"
#include "tests/support/gtest/TestFolderName.h"

namespace stab_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutU64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutF64(Bytes& b, double v) { PutU64(b, std::bit_cast<std::uint64_t>(v)); }
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
inline std::uint64_t GetU64(const Bytes& b, std::size_t at) {
  return GetU32(b, at) | std::uint64_t{GetU32(b, at + 4)} << 32;
}

inline void PutSection(Bytes& body, std::uint32_t id, std::uint32_t version, const Bytes& data) {
  PutU32(body, id);
  PutU32(body, version);
  PutU64(body, data.size());
  body.insert(body.end(), data.begin(), data.end());
}

// Stabilisation data: the count, then the records of six values each; the
// values of record i are i * 10 + k / 10 for k = 0 .. 5 unless given.
inline Bytes StabData(std::uint64_t count, std::uint64_t records) {
  Bytes data;
  PutU64(data, count);
  for (std::uint64_t i = 0; i < records; ++i)
    for (int k = 0; k < 6; ++k) PutF64(data, double(i) * 10 + k / 10.0);
  return data;
}

inline Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// openssl enc with the pair, "-d" to decipher; false when the tool fails.
inline bool Openssl(const std::string& direction, const hlx::mediainfo::SidecarCipher& cipher, const fs::path& in,
                    const fs::path& out) {
  const std::string command = "openssl enc " + direction + " -aes-256-cbc -K " + Hex(cipher.key.data(), 32) +
                              " -iv " + Hex(cipher.iv.data(), 16) + " -in '" + in.string() + "' -out '" +
                              out.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// A side-car assembled by hand: the header and the body openssl enciphered.
inline Bytes AssembleSidecar(const fs::path& work, const Bytes& plain, const hlx::mediainfo::SidecarCipher& cipher) {
  WriteAll(work / "plain.in", plain);
  EXPECT_TRUE(Openssl("-e", cipher, work / "plain.in", work / "cipher.out"));
  const Bytes body = ReadAll(work / "cipher.out");
  Bytes file = {'L', 'X', 'L', 'H', 0, 0, 1, 0};
  PutU64(file, body.size());
  file.resize(32, 0);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A folder of its own for the running test, with no settings that replace
// the side-car's cipher pair.
class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stabdata_" + std::to_string(::getpid()) + "_" +
                                        hlx::testsupport::CurrentTestFolderName());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("HALVISTA_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("HALVISTA_SYSTEM_CONFIG", (dir_ / "system").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace stab_test
