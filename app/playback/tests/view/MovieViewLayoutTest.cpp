// The movie view's arithmetic: nominal sizes, fit rectangles, actual-size
// placement and dragging, the MP4 decode division and the picker's mapping.
#include <gtest/gtest.h>

#include "app/playback/CMovieViewLayout.h"

namespace {

VRViewOutputFormat Format(bool output, bool trimming, bool output2D = false, std::int32_t trimming2D = 0) {
  VRViewOutputFormat format;
  format.formatOutput = output;
  format.trimming = trimming;
  format.formatOutput2D = output2D;
  format.trimming2D = trimming2D;
  return format;
}

TEST(MovieViewLayout, StillExportWidthStepsUpAtEachBound) {
  const std::pair<int, int> cases[] = {{4000, 4096},  {4800, 4096},   {4801, 5760},  {5808, 5760},
                                       {5809, 6144},  {6000, 6144},   {6960, 6144},  {6961, 8192},
                                       {8192, 8192},  {12000, 12288}, {12001, 16384}};
  for (const auto& [source, width] : cases) EXPECT_EQ(StillExportWidth(source), width) << source;
}

TEST(MovieViewLayout, NominalSizeFollowsModeCategoryAndOutputFormat) {
  struct Row {
    const char* what;
    VRViewSize source;
    std::int32_t category;
    bool image;
    VRViewOutputFormat format;
    VRViewSize expected;
  };
  const VRViewSize previous{1, 777};
  const Row rows[] = {
      {"6000-pixel still", {6000, 3000}, 1, true, Format(false, true), {6144, 3072}},
      {"movie, half the width", {3840, 1920}, 1, false, Format(false, true), {3840, 1920}},
      {"side by side trimmed", {3840, 1920}, 2, false, Format(true, true), {3840, 2160}},
      {"side by side untrimmed", {3840, 1920}, 2, false, Format(true, false), {3840, 1080}},
      {"2D lens without format", {3840, 2160}, 3, false, Format(false, true), {1920, 1920}},
      {"2D 16:9", {3840, 2160}, 3, false, Format(false, true, true, 0), {3840, 2160}},
      {"2D 4:3", {3840, 2160}, 3, false, Format(false, true, true, 1), {3840, 2880}},
      // 2160 * 0.5625 = 1215 -> 1024 wide; 1024 / 0.5625 = 1820.4.
      {"2D 9:16", {3840, 2160}, 3, false, Format(false, true, true, 2), {1024, 1820}},
      // 2160 * 0.75 = 1620 -> 1536 wide; 1536 / 0.75 = 2048.
      {"2D 3:4", {3840, 2160}, 3, false, Format(false, true, true, 3), {1536, 2048}},
      {"2D unknown kind keeps the height", {3840, 2160}, 3, false, Format(false, true, true, 9), {3840, 777}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NominalPictureSize(row.source, row.category, row.image, row.format, previous), row.expected) << row.what;
}

TEST(MovieViewLayout, FitRectangleIsTheLargestCentredOneOfEachAspectRule) {
  struct Row {
    const char* what;
    std::int32_t category;
    VRViewOutputFormat format;
    VRViewRect expected;  // in a 980 x 580 frame
  };
  const Row rows[] = {
      {"equirectangular 2:1", 1, Format(false, true), {0, 45, 980, 490}},
      {"side by side 16:9", 2, Format(true, true), {0, 14, 980, 551}},
      {"side by side 32:9", 2, Format(true, false), {0, 152, 980, 276}},
      {"2D lens square", 3, Format(false, true), {200, 0, 580, 580}},
      {"2D 16:9", 3, Format(false, true, true, 0), {0, 14, 980, 551}},
      {"2D 4:3", 3, Format(false, true, true, 1), {103, 0, 773, 580}},
      {"2D 9:16", 3, Format(false, true, true, 2), {327, 0, 326, 580}},
      {"2D 3:4", 3, Format(false, true, true, 3), {272, 0, 435, 580}},
      {"2D unknown kind square", 3, Format(false, true, true, 6), {200, 0, 580, 580}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(FitRectangle({980, 580}, FitAspectRatio(row.category, row.format)), row.expected) << row.what;
  EXPECT_EQ(FitRectangle({0, 580}, 2.0), VRViewRect{});
}

TEST(MovieViewLayout, MiniMapHeightOfTheWholePicture) {
  EXPECT_EQ(FitMiniMapHeight(1, Format(false, true)), 100);
  EXPECT_EQ(FitMiniMapHeight(2, Format(true, true)), 112);
  EXPECT_EQ(FitMiniMapHeight(2, Format(true, false)), 56);
  EXPECT_EQ(FitMiniMapHeight(3, Format(false, true)), 100);
  const int heights[] = {112, 150, 355, 266, 100};
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(FitMiniMapHeight(3, Format(false, true, true, kind)), heights[kind]);
}

TEST(MovieViewLayout, ActualSizeShowsTheCentrePointWithoutGaps) {
  // frame, picture, centre -> offset
  const std::array<int, 4> rows[] = {
      {980, 3840, 1920, -1430},  // the middle of the picture at the frame's middle
      {980, 3840, 100, 0},       // near the start: no gap on the left
      {980, 3840, 3800, -2860},  // near the end: no gap on the right
      {980, 400, 0, 290},        // smaller: centred whatever the centre point
  };
  for (const auto& [frame, picture, centre, offset] : rows)
    EXPECT_EQ(ActualSizeOffset(frame, picture, centre), offset) << frame << " " << picture << " " << centre;
  EXPECT_EQ(CentringOffset(980, 400), 290);
  EXPECT_EQ(CentringOffset(980, 3840), 0);
}

TEST(MovieViewLayout, ActualSizeOpensOnTheLeftEyeOfASideBySidePicture) {
  struct Case {
    const char* name;
    VRViewSize picture;
    std::int32_t category;
    VRViewPoint centre;
  };
  const Case cases[] = {
      {"3D 180 both eyes", {3840, 1920}, 1, {960, 960}},
      {"3D theater both eyes", {3840, 2160}, 1, {960, 1080}},
      {"still both eyes", {6144, 3072}, 2, {1536, 1536}},
      {"2D lens one picture", {3840, 2160}, 3, {1920, 1080}},
  };
  for (const Case& c : cases) EXPECT_EQ(OpeningCentre(c.picture, c.category), c.centre) << c.name;
}

TEST(MovieViewLayout, DraggingIsClampedAndASmallPictureStaysCentred) {
  const int largeMost = CentringOffset(980, 3840);  // 0
  EXPECT_EQ(DraggedOffset(-1330, 980, 3840, largeMost), -1330);
  EXPECT_EQ(DraggedOffset(250, 980, 3840, largeMost), 0);
  EXPECT_EQ(DraggedOffset(-9000, 980, 3840, largeMost), 980 - 3840);
  const int smallMost = CentringOffset(980, 400);  // 290
  for (int wanted : {-500, 0, 290, 400, 2000}) EXPECT_EQ(DraggedOffset(wanted, 980, 400, smallMost), 290) << wanted;
}

TEST(MovieViewLayout, Mp4DivisionByViewWidth) {
  // nominal 3840: a quarter is 960, half is 1920.
  const std::array<int, 3> rows[] = {{960, 1, 4}, {961, 1, 2}, {1920, 1, 2}, {1921, 1, 1},
                                     {1921, 2, 2}, {3000, 4, 4}, {500, 2, 4}};
  for (const auto& [width, current, expected] : rows)
    EXPECT_EQ(Mp4DivisionForWidth(width, 3840, static_cast<std::uint32_t>(current)),
              static_cast<std::uint32_t>(expected))
        << width << " from " << current;
  EXPECT_EQ(Mp4DivisionForWidth(100, 0, 1), 1u) << "no clip, no change";
}

TEST(MovieViewLayout, AffineInverseUndoesTheMatrix) {
  VRAffine matrix{0.5, 0.25, -1.5, 2.0, 30.0, -7.0};
  const VRAffine original = matrix;
  ASSERT_TRUE(InvertAffine(matrix));
  double x = 12.5;
  double y = -3.0;
  ApplyAffine(original, x, y);
  ApplyAffine(matrix, x, y);
  EXPECT_NEAR(x, 12.5, 1e-9);
  EXPECT_NEAR(y, -3.0, 1e-9);
  VRAffine singular{1.0, 2.0, 2.0, 4.0, 5.0, 6.0};
  EXPECT_FALSE(InvertAffine(singular));
  EXPECT_EQ(singular.dx, 5.0) << "left unchanged";
}

TEST(MovieViewLayout, ClickedPointMapsIntoTransformedPixels) {
  const VRViewRect picture{10, 55, 980, 490};
  double x = 10 + 490;
  double y = 55 + 245;
  MapViewPointToImage(picture, {3840, 1920}, x, y);
  EXPECT_NEAR(x, 1920.0, 1e-9);
  EXPECT_NEAR(y, 960.0, 1e-9);
  x = 600;
  y = 300;
  MapViewPointToImage(picture, {0, 0}, x, y);
  EXPECT_EQ(x, 600.0) << "no size: unchanged";
  MapViewPointToImage({10, 55, 0, 490}, {3840, 1920}, x, y);
  EXPECT_EQ(x, 600.0) << "no inverse: unchanged";
  EXPECT_EQ(y, 300.0);
}

}  // namespace
