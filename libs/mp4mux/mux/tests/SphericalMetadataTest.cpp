// The stereoscopic boxes of the sample entry and the spherical uuid box by
// image type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/mp4mux/mux/MP4BoxBytes.h"
#include "libs/mp4mux/mux/MP4SphericalMetadata.h"

namespace {

// Writes the boxes for one image type into a fresh block and returns a copy of its bytes. The size
// the writer returns, the block's size and StereoscopicBoxesSize must all agree, so each test that
// calls this also checks the size prediction.
std::vector<uint8_t> Boxes(uint32_t imageType, uint32_t h, uint32_t v) {
  CDataBlock block(256);
  MP4BoxBytes out(block);
  const uint32_t size = WriteStereoscopicBoxes(out, imageType, h, v);
  EXPECT_EQ(size, block.Size());
  EXPECT_EQ(size, StereoscopicBoxesSize(imageType));
  return std::vector<uint8_t>(block.Data(), block.Data() + block.Size());
}

// A box starts with a 32-bit size and then its four-character type, hence the 4 to 8 range. There
// is no bounds check: the caller must know that at + 8 bytes exist.
std::string TypeAt(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at + 4, b.begin() + at + 8); }

// Box integers are big-endian: 00 00 00 0D reads as 13.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(StereoscopicBoxes, ByImageType) {
  struct Case {
    uint32_t imageType;
    uint32_t bytes;
    uint8_t stereoMode;
    const char* second;
  };
  // The byte counts are sums of whole boxes: st3d is 13 bytes, so 29 is st3d plus a 16-byte pasp
  // and 94 is st3d plus an 81-byte sv3d. Rows with 0 bytes expect nothing to be written.
  const Case cases[] = {
      {1, 94, 2, "sv3d"}, {4, 29, 2, "pasp"}, {5, 29, 2, "pasp"}, {6, 29, 2, "pasp"}, {100, 94, 0, "sv3d"},
      {2, 0, 0, nullptr}, {3, 0, 0, nullptr}, {101, 0, 0, nullptr}, {102, 0, 0, nullptr}, {0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageType);
    const std::vector<uint8_t> b = Boxes(c.imageType, 1, 1);
    // Has to be an ASSERT, because the checks below index into the vector and would read past the
    // end of a short one.
    ASSERT_EQ(b.size(), c.bytes);
    // Such a row has a null `second`, which must not reach the string comparison below.
    if (c.bytes == 0) continue;
    EXPECT_EQ(TypeAt(b, 0), "st3d");
    EXPECT_EQ(U32At(b, 0), 13u);
    // The mode is the last byte of st3d: 8 bytes of header, 4 of version and flags, then offset
    // 12.
    EXPECT_EQ(b[12], c.stereoMode);
    EXPECT_EQ(TypeAt(b, 13), c.second);
  }
}

TEST(StereoscopicBoxes, SphericalBoxTree) {
  // Each offset below follows from the sizes: the children of sv3d start 8 bytes into it at 21,
  // proj at 21 + 13 = 34, its first child at 34 + 8 = 42, equi at 42 + 24 = 66, and the end is 66
  // + 28 = 94.
  const std::vector<uint8_t> b = Boxes(1, 1, 1);
  // sv3d(81) { svhd(13), proj(60) { prhd(24), equi(28) } }
  EXPECT_EQ(U32At(b, 13), 81u);
  EXPECT_EQ(TypeAt(b, 21), "svhd");
  EXPECT_EQ(U32At(b, 21), 13u);
  EXPECT_EQ(TypeAt(b, 34), "proj");
  EXPECT_EQ(U32At(b, 34), 60u);
  EXPECT_EQ(TypeAt(b, 42), "prhd");
  EXPECT_EQ(TypeAt(b, 66), "equi");
  EXPECT_EQ(U32At(b, 66), 28u);
  // The bounds start after the header, version and flags of equi: 66 + 12 = 78. They are fractions
  // of 2^32, so 0x40000000 cuts a quarter from the left and from the right and leaves half the
  // width.
  EXPECT_EQ(U32At(b, 78), 0u);           // top
  EXPECT_EQ(U32At(b, 82), 0u);           // bottom
  EXPECT_EQ(U32At(b, 86), 0x40000000u);  // left
  EXPECT_EQ(U32At(b, 90), 0x40000000u);  // right
}

TEST(StereoscopicBoxes, PixelAspectPair) {
  struct Case {
    uint32_t h, v;
    const char* type;
    uint32_t wantH, wantV;
  };
  // A 0:0 ratio still takes 16 bytes, as a free box holding 1 and 1. The total thus does not
  // depend on the ratio, which StereoscopicBoxesSize relies on since it is given only the image
  // type.
  const Case cases[] = {{1, 1, "pasp", 1, 1}, {1, 2, "pasp", 1, 2}, {2, 1, "pasp", 2, 1}, {0, 0, "free", 1, 1}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = Boxes(5, c.h, c.v);
    EXPECT_EQ(TypeAt(b, 13), c.type);
    EXPECT_EQ(U32At(b, 13), 16u);
    EXPECT_EQ(U32At(b, 21), c.wantH);
    EXPECT_EQ(U32At(b, 25), c.wantV);
  }
}

// Returns the text between the opening tag and the next '<'. A value read this way cannot contain
// '<', so "<missing>" cannot be mistaken for one.
std::string Element(const std::string& xml, const std::string& name) {
  const std::string open = "<GSpherical:" + name + ">";
  const size_t at = xml.find(open);
  if (at == std::string::npos) return "<missing>";
  const size_t end = xml.find('<', at + open.size());
  return xml.substr(at + open.size(), end - at - open.size());
}

TEST(SphericalUuidBox, ValuesByImageType) {
  struct Case {
    uint32_t imageType, w, h;
    const char* mode;
    const char *fullW, *fullH, *cropW, *cropH, *left;
  };
  // Type 2 doubles the height, 2048 to 4096. Type 101 places the picture in the middle of a
  // panorama twice as wide: 2 x 3840 = 7680, and (7680 - 3840) / 2 = 1920 pixels are left free on
  // the left.
  const Case cases[] = {
      {2, 4096, 2048, "top-bottom", "4096", "4096", "4096", "4096", "0"},
      {3, 4096, 2048, "top-bottom", "4096", "2048", "4096", "2048", "0"},
      {101, 3840, 3840, "mono", "7680", "3840", "3840", "3840", "1920"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageType);
    const std::string box = MakeSphericalUuidBox(c.imageType, c.w, c.h);
    // 24 bytes are the 8-byte header and the 16-byte identifier; the XML is what follows.
    ASSERT_GT(box.size(), 24u);
    const std::vector<uint8_t> b(box.begin(), box.end());
    EXPECT_EQ(U32At(b, 0), box.size());
    EXPECT_EQ(TypeAt(b, 0), "uuid");
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 24),
              std::vector<uint8_t>(kSphericalUuid, kSphericalUuid + 16));
    const std::string xml = box.substr(24);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?><rdf:SphericalVideo", 0), 0u);
    EXPECT_EQ(xml.find_first_of("\n\r\t"), std::string::npos);
    EXPECT_EQ(xml.find('\0'), std::string::npos);
    EXPECT_EQ(Element(xml, "Spherical"), "true");
    EXPECT_EQ(Element(xml, "Stitched"), "true");
    EXPECT_EQ(Element(xml, "StitchingSoftware"), "Halvista");
    EXPECT_EQ(Element(xml, "ProjectionType"), "equirectangular");
    EXPECT_EQ(Element(xml, "StereoMode"), c.mode);
    EXPECT_EQ(Element(xml, "FullPanoWidthPixels"), c.fullW);
    EXPECT_EQ(Element(xml, "FullPanoHeightPixels"), c.fullH);
    EXPECT_EQ(Element(xml, "CroppedAreaImageWidthPixels"), c.cropW);
    EXPECT_EQ(Element(xml, "CroppedAreaImageHeightPixels"), c.cropH);
    EXPECT_EQ(Element(xml, "CroppedAreaLeftPixels"), c.left);
    EXPECT_EQ(Element(xml, "CroppedAreaTopPixels"), "0");
  }
}

TEST(SphericalUuidBox, OtherTypesHaveNone) {
  // Types 1, 4, 5, 6 and 100 get the stereoscopic boxes instead, while 102 and 0 get neither kind.
  for (uint32_t type : {1u, 4u, 5u, 6u, 100u, 102u, 0u}) EXPECT_TRUE(MakeSphericalUuidBox(type, 64, 64).empty());
}

}  // namespace
