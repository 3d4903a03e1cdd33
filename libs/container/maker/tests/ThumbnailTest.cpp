/*
 * Builds small JPEGs with an Exif segment, in both byte orders, and checks which tags VppTHM
 * answers from them. A sample goes from ExifBuilder to a TIFF stream, then through AssembleJpeg
 * into the bytes that Parse takes. The first tests cover lookup over IFD0, the Exif directory and
 * the maker note, then refused layouts, missing or looping directories, and opening by path. The
 * last one lets exiftool read the same file and compares type, count and bytes tag by tag, and it
 * is skipped where the tool is not installed.
 */
#include "libs/container/maker/VppTHM.h"
#include "libs/container/maker/tests/MakerTestUtil.h"
#include "platform/text/Text.h"
#include "tests/support/tools/OutsideTools.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

using namespace makertest;
using hlx::testjpeg::AssembleJpeg;

namespace {

// A minimal image after the Exif segment: the reader looks no further.
const Bytes kImageTail = {0xFF, 0xD8, 0xFF, 0xD9};

// No tag number occurs in two directories, because GetProperty takes a bare number and a duplicate
// would leave open which directory answered. The four IFD0 tags and five Exif tags are also what
// the exiftool comparison counts on, so removing one breaks its minimum of nine.
ExifBuilder SampleExif(bool bigEndian) {
  ExifBuilder b(bigEndian);
  b.Ascii(Ifd::Ifd0, 0x010F, "Tovin")
      .Ascii(Ifd::Ifd0, 0x0110, "Model Q")
      .Shorts(Ifd::Ifd0, 0x0112, {1})
      .Rationals(Ifd::Ifd0, 0x011A, {{300, 1}})
      .Shorts(Ifd::Exif, 0x8827, {400})
      .Rationals(Ifd::Exif, 0x829A, {{1, 250}})
      .SRationals(Ifd::Exif, 0x9204, {{-1, 3}})
      .Longs(Ifd::Exif, 0xA002, {4000})
      .Undefined(Ifd::Exif, 0x9000, {'0', '2', '3', '2'})
      .Shorts(Ifd::MakerNote, 0x0002, {3, 4, 5})
      .Longs(Ifd::MakerNote, 0x0010, {0x12345678});
  return b;
}

Bytes SampleJpeg(bool bigEndian) {
  const Bytes tiff = SampleExif(bigEndian).Tiff();
  return AssembleJpeg(kImageTail, &tiff);
}

bool Parse(VppTHM& thm, const Bytes& b) { return thm.Parse(b.data(), static_cast<uint32_t>(b.size())); }

}  // namespace

TEST(VppTHM, AnswersTagsFromAllThreeDirectories) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    VppTHM thm;
    ASSERT_TRUE(Parse(thm, SampleJpeg(big)));
    EXPECT_TRUE(thm.HasExifDirectory());
    EXPECT_TRUE(thm.HasMakerNoteDirectory());
    YbxVAR model;
    ASSERT_TRUE(thm.GetProperty(0x0110, model, 0, nullptr));
    // The length 8 takes in the literal's terminating zero after the seven letters, as the stored
    // ASCII value includes it.
    EXPECT_EQ(TextOf(model), std::string("Model Q", 8));
    YbxVAR iso;
    // With an index the answer is a single number that GetUInt32 can read; with nullptr, as for
    // the lens tag below, it is the whole array.
    const YbxVAR zero = Index(0);
    ASSERT_TRUE(thm.GetProperty(0x8827, iso, 0, &zero));
    EXPECT_EQ(iso.GetUInt32(), 400u);
    YbxVAR lens;
    ASSERT_TRUE(thm.GetProperty(0x0002, lens, 0, nullptr));
    EXPECT_EQ(ElementsOf<uint16_t>(lens), (std::vector<uint16_t>{3, 4, 5}));
    YbxVAR code;
    ASSERT_TRUE(thm.GetProperty(0x0010, code, 0, &zero));
    EXPECT_EQ(code.GetUInt32(), 0x12345678u);
  }
}

TEST(VppTHM, RefusesOtherLayouts) {
  Bytes good = SampleJpeg(false);
  // Damages one byte in a fresh copy, so a refusal can be put down to that byte alone. The offsets
  // follow the JPEG layout: marker at 2, length at 4, Exif name at 6, TIFF stream at 12 with its
  // magic at 14 and the IFD0 offset at 16 to 19. Byte 19 is the top byte of that little-endian
  // offset, so 0x40 there moves IFD0 beyond 0x40000000.
  auto with = [&good](std::size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // The length counts its own two bytes and the six of the Exif name, so 15 leaves 7 bytes for a
  // TIFF header that takes 8.
  Bytes app1Length15 = good;
  app1Length15[4] = 0;
  app1Length15[5] = 15;
  Bytes segmentPastTheData = good;
  // The TIFF stream starts at 12 and is the segment length minus 8 bytes long; the last 1 cuts the
  // data one byte short of it. With a length of 100 the segment ends at 104 and 103 bytes remain.
  segmentPastTheData.resize(12 + (good[4] << 8 | good[5]) - 8 - 1);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"APP0 first", with(3, 0xE0)},
      {"APP1 length 15", app1Length15},
      {"no Exif name", with(6, 'e')},
      {"no zero after Exif", with(10, 1)},
      {"bad byte order", with(12, 'X')},
      {"bad magic", with(14, 43)},
      {"IFD0 past the segment", with(19, 0x40)},
      {"segment running past the data", segmentPastTheData},
      {"five bytes", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VppTHM thm;
    EXPECT_FALSE(Parse(thm, c.bytes));
    YbxVAR out;
    EXPECT_FALSE(thm.GetProperty(0x0110, out, 0, nullptr));
  }
  // An object that has parsed nothing has no bytes to fall back on, so null fails here, unlike in
  // the reparse test below.
  VppTHM empty;
  EXPECT_FALSE(empty.Parse(nullptr, 0));
}

TEST(VppTHM, MissingDirectoriesLeaveTheirTagsUnanswered) {
  ExifBuilder ifd0Only(false);
  ifd0Only.Ascii(Ifd::Ifd0, 0x0110, "M");
  Bytes tiff = ifd0Only.Tiff();
  VppTHM a;
  ASSERT_TRUE(Parse(a, AssembleJpeg(kImageTail, &tiff)));
  EXPECT_FALSE(a.HasExifDirectory());
  YbxVAR out;
  EXPECT_FALSE(a.GetProperty(0x8827, out, 0, nullptr));

  // A maker note of four bytes is held inline and is no directory.
  ExifBuilder shortNote(false);
  // Read as a little-endian offset, the bytes 1, 2, 3, 4 would be 0x04030201, far outside the
  // stream.
  shortNote.Shorts(Ifd::Exif, 0x8827, {100}).Undefined(Ifd::Exif, 0x927C, {1, 2, 3, 4});
  tiff = shortNote.Tiff();
  VppTHM b;
  ASSERT_TRUE(Parse(b, AssembleJpeg(kImageTail, &tiff)));
  EXPECT_TRUE(b.HasExifDirectory());
  EXPECT_FALSE(b.HasMakerNoteDirectory());
}

TEST(VppTHM, SelfReferencingExifPointerEnds) {
  // IFD0's Exif pointer names IFD0 itself: read once, nothing loops.
  Bytes s = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0};
  // The next-IFD field after the single entry is 8 as well, so both links in this stream lead back
  // to IFD0.
  VppTHM thm;
  ASSERT_TRUE(Parse(thm, AssembleJpeg(kImageTail, &s)));
  EXPECT_TRUE(thm.HasExifDirectory());
  YbxVAR out;
  EXPECT_FALSE(thm.GetProperty(0x0110, out, 0, nullptr));
}

TEST(VppTHM, ReparsesItsOwnCopyAndOpensFiles) {
  VppTHM thm;
  const Bytes jpeg = SampleJpeg(true);
  ASSERT_TRUE(Parse(thm, jpeg));
  // Null input after a successful parse reads the held bytes again and keeps the tags available.
  EXPECT_TRUE(thm.Parse(nullptr, 0));
  YbxVAR out;
  EXPECT_TRUE(thm.GetProperty(0x010F, out, 0, nullptr));

  // The process id keeps test processes that run at the same time from sharing a file.
  const std::string path = ::testing::TempDir() + "/maker_thm_" + std::to_string(::getpid()) + ".jpg";
  ASSERT_TRUE(hlx::testjpeg::WriteFile(path, jpeg));
  VppTHM fromFile;
  EXPECT_TRUE(fromFile.Open(hlx::text::Utf8ToUtf16(path)));
  YbxVAR make;
  EXPECT_TRUE(fromFile.GetProperty(0x010F, make, 0, nullptr));
  EXPECT_FALSE(fromFile.Open(hlx::text::Utf8ToUtf16(path + ".missing")));
  EXPECT_FALSE(fromFile.Open(u""));
  std::remove(path.c_str());
}

// ---- agreement with exiftool ----

namespace {

// One tag as exiftool reports it; count is in elements, so three int16u values have count 3 and
// six bytes.
struct ToolTag {
  std::string directory;
  std::string type;
  uint32_t count = 0;
  Bytes bytes;  // as stored in the file
};

// The tags exiftool -v3 lists per directory, keyed by tag number: each tag
// line "- Tag 0x0110 (8 bytes, string[8]):" followed by its hex dump.
std::map<uint32_t, ToolTag> ExiftoolTags(const std::string& path) {
  std::map<uint32_t, ToolTag> tags;
  const std::string command = "exiftool -v3 '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened gives an empty map, as does a run without output, and the caller
  // asserts that the map is not empty.
  if (pipe == nullptr) return tags;
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);

  const std::regex directoryLine(R"(\+ \[(\w+) directory with)");
  // The groups are tag, byte size, type and element count: the line quoted above gives 0110, 8,
  // string and 8.
  const std::regex tagLine(R"(- Tag 0x([0-9a-f]{4}) \((\d+) bytes?, (\w+)\[(\d+)\]\))");
  const std::regex dumpLine(R"(^[| ]*[0-9a-f]{4,}: ((?:[0-9a-f]{2} ?)+))");
  std::istringstream lines(text);
  std::string line, directory;
  // The tag whose dump is being collected. It points into the map, which is sound because
  // inserting into a std::map does not move its elements.
  ToolTag* open = nullptr;
  uint32_t wanted = 0;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, directoryLine)) {
      directory = m[1];
      open = nullptr;
    } else if (std::regex_search(line, m, tagLine)) {
      const uint32_t tag = std::stoul(m[1], nullptr, 16);
      // The first listing of a number wins. Clearing open keeps the dump of the repeated tag from
      // being added to the first one.
      if (tags.count(tag)) {
        open = nullptr;
        continue;
      }
      ToolTag& t = tags[tag];
      t.directory = directory;
      t.type = m[3];
      t.count = std::stoul(m[4]);
      wanted = std::stoul(m[2]);
      open = &t;
    } else if (open != nullptr && std::regex_search(line, m, dumpLine)) {
      std::istringstream hex(m[1]);
      std::string byte;
      while (hex >> byte && open->bytes.size() < wanted) open->bytes.push_back(std::stoul(byte, nullptr, 16));
    } else {
      // A line of another kind ends the dump, so later hex lines are not taken for this tag's
      // bytes.
      open = nullptr;
    }
  }
  return tags;
}

// Our answer turned back into file byte order.
Bytes FileOrder(const YbxVAR& v, bool bigEndian) {
  Bytes b = BytesOf(v);
  const uint32_t code = v.Cell()->extra;
  // Rationals (9 and 14) are swapped as two 4-byte halves, not as 8 bytes, or numerator and
  // denominator would change places. Big-endian 1/250 comes back as 00 00 00 01 00 00 00 FA.
  // Reversing only for big-endian files presumes a little-endian host.
  const std::size_t width = (code == 3 || code == 11) ? 2 : (code == 4 || code == 12 || code == 9 || code == 14) ? 4 : 1;
  if (bigEndian && width > 1)
    for (std::size_t i = 0; i + width <= b.size(); i += width) std::reverse(b.begin() + i, b.begin() + i + width);
  return b;
}

bool HaveExiftool() { return hlx::testtools::HaveTool("exiftool"); }

}  // namespace

TEST(VppTHM, TagsAgreeWithExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  // Both int8u and undef map to 2, so the code in extra does not tell these two types apart.
  const std::map<std::string, uint32_t> codes = {{"int8u", 2},  {"string", 8},    {"int16u", 3}, {"int32u", 4},
                                                 {"rational64u", 9}, {"int8s", 10}, {"undef", 2},  {"int16s", 11},
                                                 {"int32s", 12}, {"rational64s", 14}};
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    const Bytes jpeg = SampleJpeg(big);
    const std::string path =
        ::testing::TempDir() + "/maker_exif_" + std::to_string(::getpid()) + (big ? "_mm" : "_ii") + ".jpg";
    ASSERT_TRUE(hlx::testjpeg::WriteFile(path, jpeg));
    const auto tags = ExiftoolTags(path);
    // Removed before the assertions, so a failing one leaves no file behind.
    std::remove(path.c_str());
    ASSERT_FALSE(tags.empty()) << "exiftool listed no tags";

    VppTHM thm;
    ASSERT_TRUE(Parse(thm, jpeg));
    int compared = 0;
    for (const auto& [tag, t] : tags) {
      if (t.directory != "IFD0" && t.directory != "ExifIFD") continue;
      if (tag == kVppTagExifDirectory) continue;  // a pointer, not a value
      SCOPED_TRACE(testing::Message() << t.directory << " 0x" << std::hex << tag);
      YbxVAR ours;
      ASSERT_TRUE(thm.GetProperty(tag, ours, 0, nullptr));
      EXPECT_EQ(ours.Cell()->count, t.count);
      const auto code = codes.find(t.type);
      // A type name missing from the table fails the test instead of passing uncompared.
      ASSERT_NE(code, codes.end()) << t.type;
      EXPECT_EQ(ours.Cell()->extra, code->second);
      EXPECT_EQ(FileOrder(ours, big), t.bytes);
      ++compared;
    }
    // Four tags from IFD0 and five from the Exif directory; without this minimum, a listing whose
    // directory names no longer matched would pass with nothing compared.
    EXPECT_GE(compared, 9);
  }
}
