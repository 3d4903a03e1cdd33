// The library's helpers: bounded wide formatting, file sizes, SHA-256 of a
// name, and the path split.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "libs/mediainfo/tables/InformationHelpers.h"

namespace hm = hlx::mediainfo;
namespace fs = std::filesystem;

// Pins down the edge behaviour of four independent helpers: what a formatted buffer holds after
// truncation or refusal, which paths count as size zero, what a digest must be, and where a path
// is cut. Most tests work purely in memory. The file-size test writes to disk, in a temporary
// folder that it creates and removes itself.
TEST(FormatWide, ResultWordsOfTheBoundedPrintf) {
  char16_t buffer[8];
  EXPECT_EQ(hm::FormatWide(buffer, 8, u"%u:%s", 42u, u"ab"), hm::kFormatOk);
  EXPECT_EQ(std::u16string(buffer), u"42:ab");
  // A count of 4 leaves room for three characters and the terminator, so 123456 is cut to 123 and
  // still ends properly.
  EXPECT_EQ(hm::FormatWide(buffer, 4, u"%u", 123456u), hm::kFormatInsufficientBuffer);
  EXPECT_EQ(std::u16string(buffer), u"123");
  buffer[0] = u'x';
  EXPECT_EQ(hm::FormatWide(buffer, 0, u"%u", 1u), hm::kFormatInvalidArgument);
  EXPECT_EQ(buffer[0], u'x');  // a zero count touches nothing
  // An oversized count is refused too, but unlike a zero count it empties the string first.
  EXPECT_EQ(hm::FormatWide(buffer, 0x80000000ull, u"%u", 1u), hm::kFormatInvalidArgument);
  EXPECT_EQ(buffer[0], 0);
}

TEST(GetFileSizeOf, SizeOfRegularFilesAndZeroOtherwise) {
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("mi_helpers_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "clip.bin";
  // The unnamed stream is destroyed at the end of the statement, which closes the file, so all
  // 1234 bytes are written before the size is read.
  std::ofstream(file, std::ios::binary) << std::string(1234, 'x');
  const fs::path empty = dir / "empty.bin";
  std::ofstream(empty, std::ios::binary).flush();
  EXPECT_EQ(hm::GetFileSizeOf(file.u16string().c_str()), 1234u);
  // Zero is also the answer for a missing file, so a caller cannot tell the two apart from the
  // size.
  EXPECT_EQ(hm::GetFileSizeOf(empty.u16string().c_str()), 0u);
  EXPECT_EQ(hm::GetFileSizeOf((dir / "missing").u16string().c_str()), 0u);
  EXPECT_EQ(hm::GetFileSizeOf(dir.u16string().c_str()), 0u);  // a folder
  EXPECT_EQ(hm::GetFileSizeOf(nullptr), 0u);
  fs::remove_all(dir);
}

TEST(ComputeSha256, FipsVectors) {
  struct Case {
    const char* text;
    std::uint8_t digest[32];
  } cases[] = {
      {"abc", {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
               0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad}},
      {"", {0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14, 0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
            0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c, 0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55}},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       {0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26, 0x93, 0x0c, 0x3e, 0x60, 0x39,
        0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff, 0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1}},
  };
  // The 56-byte text needs a second 64-byte block, because the padding byte and the 8-byte length
  // no longer fit: 56 + 1 + 8 = 65.
  for (const Case& c : cases) {
    std::uint8_t digest[32] = {};
    ASSERT_TRUE(hm::ComputeSha256(c.text, digest));
    EXPECT_EQ(std::memcmp(digest, c.digest, 32), 0) << '"' << c.text << '"';
  }
  std::uint8_t digest[32];
  EXPECT_FALSE(hm::ComputeSha256(nullptr, digest));
}

TEST(SplitMediaPath, FolderNameAndExtension) {
  auto parts = hm::SplitMediaPath(u"/media/card/A001.MP4");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->folder, u"/media/card/");
  EXPECT_EQ(parts->name, u"A001");
  EXPECT_EQ(parts->extension, u".MP4");
  parts = hm::SplitMediaPath(u"clip");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->folder, u"");
  EXPECT_EQ(parts->name, u"clip");
  EXPECT_EQ(parts->extension, u"");
  // Just the last dot after the last slash starts the extension, so the dot in the folder and the
  // first dot of the name stay where they are.
  parts = hm::SplitMediaPath(u"/a.b/c.tar.gz");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->folder, u"/a.b/");
  EXPECT_EQ(parts->name, u"c.tar");
  EXPECT_EQ(parts->extension, u".gz");
  EXPECT_FALSE(hm::SplitMediaPath(u""));
  // A name of 255 characters is the longest accepted, not counting folder or extension.
  EXPECT_TRUE(hm::SplitMediaPath(u"/" + std::u16string(255, u'n') + u".mp4"));
  EXPECT_FALSE(hm::SplitMediaPath(u"/" + std::u16string(256, u'n') + u".mp4"));
  EXPECT_FALSE(hm::SplitMediaPath(u"/" + std::u16string(255, u'f') + u"/x.mp4"));  // folder of 256
}
