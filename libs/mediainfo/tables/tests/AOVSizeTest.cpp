// The frame-rate class, the AOV lookups (frame-rate rows, image-size rows,
// the exchanged portrait size of lens 101) and identification by digest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/mediainfo/tables/AOVSize.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mediainfo/tables/InformationHelpers.h"

namespace hm = hlx::mediainfo;
using T = HLXCameraLensInfo;

// Checks that a model, lens, picture size, image type and frame rate lead to the right sensor
// size, and that names are identified through their digests. Most cases are table driven:
// ClassCase records are looped over, while AovCase records feed a parameterised suite. Expected
// sensor sizes are literals there, but the row sweep takes both its input and its expected answer
// from the library's own tables. The tests share no mutable state, so they can run in any order.
struct ClassCase {
  EModelID model;
  T::EImageType type;
  hm::FrameRatePair rate;
  std::uint32_t expected;
};

// Pairs are written scale first, so frames per second is the second number divided by the first:
// {1001, 60000} is 59.94 and class 4. Since 30.99 must give class 3 and 31 class 4, rounding to
// the nearest whole rate before comparing would break a case.
TEST(FrameRateClass, FollowsTheRateBands) {
  // A still gets class 1 even with the pair {0, 0}, while a movie with a zero on either side gets
  // 0, so the image type has to decide before the pair does.
  const ClassCase cases[] = {
      {kModelK, T::kImageTypeMovie, {1, 30}, 0},          // only model L has classes
      {kModelL, T::kImageTypeNone, {1, 30}, 0},
      {kModelL, T::kImageTypeStill, {0, 0}, 1},
      {kModelL, T::kImageTypeMovie, {1001, 24000}, 3},
      {kModelL, T::kImageTypeMovie, {1, 30}, 3},
      {kModelL, T::kImageTypeMovie, {100, 3099}, 3},      // 30.99
      {kModelL, T::kImageTypeMovie, {1, 31}, 4},
      {kModelL, T::kImageTypeMovie, {1001, 60000}, 4},
      {kModelL, T::kImageTypeMovie, {1, 61}, 5},
      {kModelL, T::kImageTypeMovie, {1001, 120000}, 5},   // 119.88
      {kModelL, T::kImageTypeMovie, {1, 121}, 0},
      {kModelL, T::kImageTypeMovie, {1, 150}, 0},
      {kModelL, T::kImageTypeMovie, {0, 30}, 0},          // no scale
      {kModelL, T::kImageTypeMovie, {1, 0}, 0},           // rate 0
      {kModelL, T::kImageTypeRawMovie, {1, 60}, 4},
      {kModelL, T::kImageTypeMovieShared, {1, 100}, 5},
  };
  // The message prints rate before scale, the reverse of the initialisers: a failing {1001, 24000}
  // reads 24000/1001.
  for (const ClassCase& c : cases)
    EXPECT_EQ(hm::GetFrameRateClass(c.model, c.type, c.rate), c.expected)
        << std::hex << c.model << std::dec << " type " << c.type << " " << c.rate.rate << "/" << c.rate.scale;
}

struct AovCase {
  // Becomes part of the test name, so it must be unique in the list and hold just letters, digits
  // and underscores, as GoogleTest demands.
  const char* name;
  EModelID model;
  ELensID lens;
  std::uint32_t width, height;
  T::EImageType type;
  hm::FrameRatePair rate;
  bool found;
  // A case that finds nothing expects 0 in both.
  double aovWidth, aovHeight;
};

class AovLookup : public ::testing::TestWithParam<AovCase> {};

TEST_P(AovLookup, GivesTheRowsSensorSize) {
  const AovCase& c = GetParam();
  // No case expects -1, so a failed lookup that left its outputs untouched would show up; the
  // lookup has to write 0 itself.
  double w = -1.0, h = -1.0;
  EXPECT_EQ(hm::LookUpAOVSize(c.model, c.lens, c.width, c.height, c.type, c.rate, w, h), c.found);
  // Exact comparison works because the sizes are whole numbers far below 2^53, which a double
  // holds without rounding.
  EXPECT_EQ(w, c.aovWidth);
  EXPECT_EQ(h, c.aovHeight);
}

// On lens 101 a 4320 by 8192 request is answered by the 8192 by 4320 row, 36044800 by 19008000,
// with the sensor sides exchanged as well; lens 1 finds nothing for it. Model L depends on the
// rate too: 3840 by 2160 has sensor width 33684480 at 29.97, 33787680 at 59.94 and 33767040 at
// 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, AovLookup,
    ::testing::Values(
        AovCase{"ModelDStill", kModelD, kLens1, 6000, 4000, T::kImageTypeStill, {0, 0}, true, 36e6, 24e6},
        AovCase{"Lens101PortraitUsesLandscapeRow", kModelA, kLens101, 4320, 8192, T::kImageTypeMovie, {1, 30},
                true, 19008000, 36044800},
        AovCase{"Lens1DoesNotExchange", kModelA, kLens1, 4320, 8192, T::kImageTypeMovie, {1, 30}, false, 0, 0},
        // Type 5 asks type 1 first, and that lookup already tries the
        // exchanged size, so the type-1 landscape row answers.
        AovCase{"Lens101PortraitTypeFiveFallsToTypeOne", kModelK, kLens101, 2160, 3840, T::kImageTypeMovieShared,
                {1, 30}, true, 18947520, 33767040},
        AovCase{"Lens101PortraitRawFallsToMovieRow", kModelA, kLens101, 4320, 7680, T::kImageTypeRawMovie,
                {1, 30}, true, 19008000, 33792000},
        AovCase{"ModelLAt5994Row7", kModelL, kLens1, 3840, 2160, T::kImageTypeMovie, {1001, 60000}, true, 33787680,
                18947520},
        AovCase{"ModelLTypeFiveAt100Row10", kModelL, kLens1, 3840, 2160, T::kImageTypeMovieShared, {1, 100}, true,
                33767040, 18947520},
        AovCase{"ModelLAt2997Row4", kModelL, kLens101, 3840, 2160, T::kImageTypeMovie, {1001, 30000}, true,
                33684480, 18947520},
        AovCase{"ModelLAt150NothingForUhd", kModelL, kLens1, 3840, 2160, T::kImageTypeMovie, {1, 150}, false, 0, 0},
        AovCase{"ModelLStill", kModelL, kLens1, 6912, 4608, T::kImageTypeStill, {0, 0}, true, 35913600, 23942400},
        AovCase{"ModelLLens3UsesNoTable", kModelL, kLens3, 3840, 2160, T::kImageTypeMovie, {1, 30}, false, 0, 0},
        AovCase{"TypeFiveOwnRowFirst", kModelK, kLens1, 3840, 2160, T::kImageTypeMovieShared, {1, 30}, true,
                33684480, 18947520},
        AovCase{"TypeFiveFallsToTypeOne", kModelA, kLens1, 8192, 4320, T::kImageTypeMovieShared, {1, 30}, true,
                36044800, 19008000},
        AovCase{"ZeroWidth", kModelA, kLens1, 0, 4320, T::kImageTypeMovie, {1, 30}, false, 0, 0},
        AovCase{"ZeroHeight", kModelL, kLens1, 3840, 0, T::kImageTypeMovie, {1, 30}, false, 0, 0},
        AovCase{"UnknownPair", kModelP, kLens1, 3840, 2160, T::kImageTypeMovie, {1, 30}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A pair whose table is empty adds no checks here, so model L is covered by the explicit cases
// above.
TEST(AovLookup, EveryImageSizeRowAnswersItsOwnSize) {
  for (const hm::ModelLensPair& pair : hm::ModelLensSupportTable()) {
    for (const hm::ImageSizeRow& row : hm::SelectImageSizeTable(pair.model, pair.lens)) {
      double w = 0, h = 0;
      ASSERT_TRUE(hm::LookUpAOVSize(pair.model, pair.lens, row.width, row.height,
                                    static_cast<T::EImageType>(row.imageType), {1, 30}, w, h));
      // The first row of the size and type answers; duplicates of a size
      // and type do not occur in the tables.
      EXPECT_EQ(w, static_cast<double>(row.sensorWidth));
      EXPECT_EQ(h, static_cast<double>(row.sensorHeight));
    }
  }
}

TEST(Identification, EveryNameGivesItsIdAndTheDigestsAreTheNames) {
  // The name tables end with a row of id 0, which stops the walk; a real entry with id 0 would
  // hide the rows after it.
  for (const hm::CameraLensName* row = hm::kCameraLensNames; row->id != 0; ++row) {
    std::uint8_t digest[32];
    // The digest array starts uninitialised, so a failed hash must leave the test before the
    // comparison reads it.
    ASSERT_TRUE(hm::ComputeSha256(row->name, digest));
    EXPECT_EQ(std::memcmp(digest, row->digest, 32), 0) << row->name;
    EXPECT_EQ(hm::LookUpLensID(row->name), row->id) << row->name;
  }
  std::size_t models = 0;
  for (const hm::CameraModelName* row = hm::kCameraModelNames; row->id != 0; ++row, ++models) {
    std::uint8_t digest[32];
    ASSERT_TRUE(hm::ComputeSha256(row->name, digest));
    EXPECT_EQ(std::memcmp(digest, row->digest, 32), 0) << row->name;
    EXPECT_EQ(hm::LookUpModelID(row->name), row->id) << row->name;
  }
  EXPECT_EQ(models, 27u);
  // std::size counts the closing zero row too, unlike the model counter above, so 5 leaves room
  // for at most four named lenses.
  EXPECT_EQ(std::size(hm::kCameraLensNames), 5u);
}

// A trailing space or a change of case must give no match, and a null pointer is an accepted
// argument that gives the none value.
TEST(Identification, UnknownEmptyAndNullNamesGiveZero) {
  EXPECT_EQ(hm::LookUpLensID(""), kLensNone);
  EXPECT_EQ(hm::LookUpLensID(nullptr), kLensNone);
  EXPECT_EQ(hm::LookUpLensID("TV Dual Fisheye 5.2mm "), kLensNone);  // exact bytes only
  EXPECT_EQ(hm::LookUpLensID("tv dual fisheye 5.2mm"), kLensNone);
  EXPECT_EQ(hm::LookUpModelID(""), kModelNone);
  EXPECT_EQ(hm::LookUpModelID("TV Alder2"), kModelNone);
}
