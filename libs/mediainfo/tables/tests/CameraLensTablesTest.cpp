// The support table, the table selection and every row of every image-size
// and frame-rate size table.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "libs/mediainfo/tables/CameraLensTables.h"

namespace hm = hlx::mediainfo;
using T = HLXCameraLensInfo;

namespace {

// Compares the support table, the image-size tables and the frame-rate size table with separate
// copies written out here. ExpectedTables feeds both the parameterised suite, which checks rows
// field by field and queries each size, and the selection test, which checks which pairs have a
// table. Model L has no image-size table and is answered from the frame-rate table, so its cases
// come at the end. A changed library row must be changed here as well, and a new model has to join
// this list, since the loops over models visit nothing else.
constexpr EModelID kAllModels[] = {kModelA, kModelB, kModelC, kModelD, kModelE, kModelF, kModelG,
                                   kModelH, kModelI, kModelJ, kModelK, kModelL, kModelM, kModelN,
                                   kModelO, kModelP, kModelQ, kModelR, kModelS};

}  // namespace

// The order counts, as rows are grouped by lens and compared by index. The groups add up to 15 + 6
// + 7 + 9 = 37 rows.
TEST(SupportTable, HoldsTheThirtySevenPairsInOrder) {
  const std::vector<std::pair<ELensID, std::vector<EModelID>>> expected = {
      {kLens1, {kModelA, kModelB, kModelC, kModelD, kModelE, kModelF, kModelG, kModelH, kModelI, kModelJ, kModelK,
                kModelL, kModelM, kModelN, kModelO}},
      {kLens2, {kModelP, kModelQ, kModelR, kModelS, kModelN, kModelO}},
      {kLens3, {kModelP, kModelQ, kModelR, kModelS, kModelB, kModelN, kModelO}},
      {kLens101, {kModelA, kModelB, kModelG, kModelD, kModelK, kModelL, kModelM, kModelN, kModelO}},
  };
  // Flattened in the same order as the nested list, lens by lens, so that index i means the same
  // row on both sides.
  std::vector<hm::ModelLensPair> flat;
  for (const auto& [lens, models] : expected)
    for (EModelID model : models) flat.push_back({model, lens});
  const auto table = hm::ModelLensSupportTable();
  // Must stop the test on a mismatch, because the loop below runs over the 37 expected rows and
  // would read past the end of a shorter table.
  ASSERT_EQ(table.size(), 37u);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    EXPECT_EQ(table[i].model, flat[i].model) << "row " << i;
    EXPECT_EQ(table[i].lens, flat[i].lens) << "row " << i;
  }
}

TEST(SupportTable, ModelCodesAreDistinctAndOnlyBHJLCarryBit30) {
  std::set<std::uint32_t> codes;
  for (EModelID model : kAllModels) {
    // insert reports false for a code that is already in the set, which is how two models sharing
    // a code are caught.
    EXPECT_TRUE(codes.insert(model).second);
    const bool bit30 = (model & 0x40000000u) != 0;
    // Compares both ways: the four named models must have the bit and the other fifteen must not.
    EXPECT_EQ(bit30, model == kModelB || model == kModelH || model == kModelJ || model == kModelL) << std::hex << model;
    EXPECT_TRUE(hm::IsSupportedModel(model));
  }
  // The none value and a code that belongs to no listed model must both be refused.
  EXPECT_FALSE(hm::IsSupportedModel(kModelNone));
  EXPECT_FALSE(hm::IsSupportedModel(static_cast<EModelID>(0x12345678)));
}

TEST(SupportTable, LensQueries) {
  for (ELensID lens : {kLens1, kLens2, kLens3, kLens101}) EXPECT_TRUE(hm::IsKnownLens(lens));
  EXPECT_FALSE(hm::IsKnownLens(kLensNone));
  // The cast makes a value that is none of the four lenses, to check that the query does not
  // accept an arbitrary number.
  EXPECT_FALSE(hm::IsKnownLens(static_cast<ELensID>(4)));
  for (EModelID model : kAllModels) {
    // The numeric comparison relies on the order of the model codes. Models B, H, J and L carry
    // bit 30, so they are accepted through that bit and not by their place in the order.
    const bool lens1 = model <= kModelO || (model & 0x40000000u) != 0;  // models A to O
    // Models N and O are listed under lens 1 and lens 2 in the support table, so both queries are
    // true for them; one answer cannot be derived by negating the other.
    const bool lens2 = model == kModelP || model == kModelQ || model == kModelR || model == kModelS ||
                       model == kModelN || model == kModelO;
    EXPECT_EQ(hm::IsLens1SupportedByModel(model), lens1) << std::hex << model;
    EXPECT_EQ(hm::IsLens2SupportedByModel(model), lens2) << std::hex << model;
  }
}

// One table as written out: each row's size, type and sensor size.
struct ExpectedTable {
  // Appears just in test names and failure traces, to say which table went wrong; the library is
  // not asked for it.
  int number;
  // All these pairs must select a table with the same rows.
  std::vector<std::pair<EModelID, ELensID>> pairs;
  // Kept in the library's order, because the comparison goes by index.
  std::vector<hm::ImageSizeRow> rows;
};

// A row reads width, height, image type, sensor width, sensor height. The same size can stand
// under several types with different sensor sizes: in table 1, 3840 by 2160 has sensor width
// 33792000 for type 1 and 36044800 for type 2. Size alone is therefore no key; the type is part of
// it.
std::vector<ExpectedTable> ExpectedTables() {
  // Sensor sizes are data and cannot be worked out from the pixel size. In the first row of table
  // 1 both sides give 4400 per pixel (36044800 / 8192 and 19008000 / 4320), but the 3840 by 2160
  // type 1 row of table 5 gives 8731.25 across and 8800 down. An uneven ratio is thus no sign of a
  // typing error.
  return {
      {1,
       {{kModelA, kLens1}, {kModelB, kLens1}, {kModelA, kLens101}, {kModelB, kLens101}},
       {{8192, 4320, 1, 36044800, 19008000}, {4096, 2160, 1, 36044800, 19008000},
        {7680, 4320, 1, 33792000, 19008000}, {3840, 2160, 1, 33792000, 19008000},
        {7680, 4320, 2, 36044800, 20275200}, {3840, 2160, 2, 36044800, 20275200},
        {8192, 4320, 3, 36044800, 19008000}, {8192, 5464, 4, 36044800, 24041600},
        {5808, 3872, 4, 36044800, 24041600}, {4176, 2784, 4, 36044800, 24041600},
        {8192, 4320, 4, 36044800, 19008000}, {7680, 4320, 4, 33792000, 19008000},
        {4096, 2160, 4, 36044800, 19008000}, {3840, 2160, 4, 33792000, 19008000}}},
      {2,
       {{kModelD, kLens1}, {kModelF, kLens1}, {kModelN, kLens1}, {kModelO, kLens1}, {kModelD, kLens101},
        {kModelN, kLens101}, {kModelO, kLens101}},
       {{3840, 2160, 1, 36000000, 20244000}, {3840, 2160, 2, 36000000, 20250000},
        {6000, 4000, 4, 36000000, 24000000}, {3984, 2656, 4, 35856000, 23904000}}},
      {3,
       {{kModelC, kLens1}},
       {{4096, 2160, 1, 36000000, 18984000}, {3840, 2160, 1, 33744000, 18984000},
        {3840, 2160, 2, 36000000, 20250000}, {6000, 3164, 3, 36000000, 18984000},
        {6000, 4000, 4, 36000000, 24000000}, {3984, 2656, 4, 35856000, 23904000}}},
      {4,
       {{kModelE, kLens1}},
       {{3840, 2160, 1, 33652800, 18932160}, {3840, 2160, 2, 35896320, 20191680},
        {5472, 3648, 4, 35896320, 23930880}}},
      {5,
       {{kModelG, kLens1}, {kModelG, kLens101}},
       {{8192, 4320, 1, 36044800, 19008000}, {4096, 2160, 1, 36044800, 19008000},
        {7680, 4320, 1, 33792000, 19008000}, {3840, 2160, 1, 33528000, 19008000},
        {7680, 4320, 2, 36044800, 20275200}, {3840, 2160, 2, 36044800, 20275200},
        {8192, 4320, 3, 36044800, 19008000}, {4096, 2160, 3, 36044800, 19008000},
        {8192, 5464, 4, 36044800, 24041600}, {6000, 4000, 4, 36009600, 24006400},
        {4176, 2784, 4, 36009600, 24006400}, {16384, 10928, 4, 36044800, 24041600}}},
      {6,
       {{kModelI, kLens1}},
       {{4096, 2160, 1, 36000000, 18984000}, {3840, 2160, 1, 33744000, 18984000},
        {4096, 2160, 5, 36000000, 18984000}, {3840, 2160, 5, 33744000, 18984000},
        {3840, 2160, 2, 36000000, 20250000}, {6000, 3164, 3, 36000000, 18984000},
        {6000, 4000, 4, 36000000, 24000000}, {3984, 2656, 4, 35856000, 23904000},
        {12000, 8000, 4, 36000000, 24000000}}},
      {7,
       {{kModelH, kLens1}, {kModelJ, kLens1}},
       {{4096, 2160, 1, 36000000, 18984000}, {3840, 2160, 1, 33744000, 18984000},
        {6000, 3164, 3, 36000000, 18984000}, {6000, 4000, 3, 36000000, 24000000},
        {4096, 2160, 4, 36000000, 18984000}, {3840, 2160, 4, 33744000, 18984000}}},
      {8,
       {{kModelK, kLens1}, {kModelM, kLens1}, {kModelK, kLens101}, {kModelM, kLens101}},
       {{4096, 2160, 1, 35913600, 18947520}, {3840, 2160, 1, 33767040, 18947520},
        {4096, 2160, 5, 35913600, 18947520}, {3840, 2160, 5, 33684480, 18947520},
        {3840, 2160, 2, 35913600, 20201400}, {6960, 3672, 3, 35913600, 18947520},
        {6960, 4640, 3, 35913600, 23942400}, {6912, 4608, 1, 35665920, 23777280},
        {6960, 4640, 4, 35913600, 23942400}, {4800, 3200, 4, 35913600, 23942400}}},
      {9,
       {{kModelP, kLens2}},
       {{3840, 2160, 1, 22272000, 12492800}, {3840, 2160, 5, 22272000, 12492800},
        {3840, 2160, 2, 22272000, 12528000}, {6960, 4640, 4, 22272000, 14848000},
        {4800, 3200, 4, 22272000, 14848000}}},
      {10,
       {{kModelQ, kLens2}, {kModelR, kLens2}, {kModelS, kLens2}},
       {{3840, 2160, 1, 22320000, 12551280}, {3840, 2160, 2, 22320000, 12555000},
        {6000, 4000, 4, 22320000, 14880000}, {3984, 2656, 4, 22230720, 14820480}}},
      {11,
       {{kModelN, kLens2}, {kModelO, kLens2}},
       {{3840, 2160, 1, 22464000, 12636000}, {3840, 2160, 2, 22464000, 12636000},
        {3744, 2496, 4, 22464000, 14976000}}},
      {12,
       {{kModelP, kLens3}},
       {{3840, 2160, 1, 22272000, 12492800}, {1920, 1080, 1, 22272000, 12492800},
        {3840, 2160, 5, 22272000, 12492800}, {3840, 2160, 2, 22272000, 12528000},
        {1920, 1080, 2, 22272000, 12528000}, {6960, 4640, 4, 22272000, 14848000},
        {4800, 3200, 4, 22272000, 14848000}, {3472, 2320, 4, 22220800, 14848000},
        {2400, 1600, 4, 22272000, 14848000}}},
      {13,
       {{kModelQ, kLens3}, {kModelR, kLens3}, {kModelS, kLens3}},
       {{3840, 2160, 1, 22320000, 12551280}, {1920, 1080, 1, 22320000, 12543840},
        {3840, 2160, 2, 22320000, 12555000}, {1920, 1080, 2, 22320000, 12555000},
        {6000, 4000, 4, 22320000, 14880000}, {3984, 2656, 4, 22230720, 14820480},
        {2976, 1984, 4, 22141440, 14760960}, {2400, 1600, 4, 22320000, 14880000}}},
      {14,
       {{kModelB, kLens3}},
       {{4096, 2160, 1, 26188800, 13816000}, {2048, 1080, 1, 26188800, 13816000},
        {3840, 2160, 1, 24552000, 13816000}, {1920, 1080, 1, 24552000, 13816000},
        {5952, 3140, 3, 26188800, 13816000}, {5088, 3392, 4, 22387200, 14924800},
        {2400, 1600, 4, 22387200, 14924800}, {4096, 2160, 4, 26188800, 13816000},
        {3840, 2160, 4, 24552000, 13816000}}},
      {15,
       {{kModelN, kLens3}, {kModelO, kLens3}},
       {{3840, 2160, 1, 22464000, 12636000}, {1920, 1080, 1, 22464000, 12636000},
        {3840, 2160, 2, 22464000, 12636000}, {1920, 1080, 2, 22464000, 12636000},
        {3744, 2496, 4, 22464000, 14976000}, {2400, 1600, 4, 22464000, 14976000}}},
  };
}

// Has no members of its own; it ties the parameter type to the suite, so that each expected table
// is run and reported as a separate test.
class ImageSizeTables : public ::testing::TestWithParam<ExpectedTable> {};

TEST_P(ImageSizeTables, EachPairSelectsTheTableAndEveryRowAnswersItsSize) {
  const ExpectedTable& expected = GetParam();
  // Each pair is checked in full, so a pair that selects a neighbouring table with similar rows
  // fails on the first field that differs.
  for (const auto& [model, lens] : expected.pairs) {
    const auto table = hm::SelectImageSizeTable(model, lens);
    // Equal lengths are required before the loop, since one index walks both the library's table
    // and the expected rows.
    ASSERT_EQ(table.size(), expected.rows.size()) << std::hex << model << " lens " << std::dec << lens;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const hm::ImageSizeRow& want = expected.rows[i];
      // Adds the table number and row to every failure in this pass of the loop; without it the
      // plain number comparisons would not say where they failed.
      SCOPED_TRACE(testing::Message() << "table " << expected.number << " row " << i);
      EXPECT_EQ(table[i].width, want.width);
      EXPECT_EQ(table[i].height, want.height);
      EXPECT_EQ(table[i].imageType, want.imageType);
      EXPECT_EQ(table[i].sensorWidth, want.sensorWidth);
      EXPECT_EQ(table[i].sensorHeight, want.sensorHeight);
      // Rows hold the type as a plain number, while the query takes the enumeration.
      const auto type = static_cast<T::EImageType>(want.imageType);
      // Goes through the public query as well, so the search is tested along with the stored rows.
      EXPECT_TRUE(hm::HasImageSize(model, lens, want.width, want.height, type));
      // A size that no table holds is never answered.
      EXPECT_FALSE(hm::HasImageSize(model, lens, want.width + 1, want.height, type));
    }
  }
}

// The number in each record names its test, Table1 to Table15, and must stay distinct because
// GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(AllFifteen, ImageSizeTables, ::testing::ValuesIn(ExpectedTables()),
                         [](const auto& info) { return "Table" + std::to_string(info.param.number); });

TEST(ImageSizeTablesSelection, EverySupportedPairButModelLHasATableAndNoOtherPairDoes) {
  // A set drops repeats, so the count below would come out short if one pair were listed under two
  // tables.
  std::set<std::pair<std::uint32_t, std::uint32_t>> listed;
  for (const ExpectedTable& table : ExpectedTables())
    for (const auto& pair : table.pairs) listed.insert(pair);
  for (const hm::ModelLensPair& row : hm::ModelLensSupportTable()) {
    const bool hasTable = !hm::SelectImageSizeTable(row.model, row.lens).empty();
    // Model L is supported with lens 1 and lens 101, yet both pairs must come back empty.
    EXPECT_EQ(hasTable, row.model != kModelL) << std::hex << row.model << " lens " << std::dec << row.lens;
  }
  // The 37 supported pairs less the two of model L.
  EXPECT_EQ(listed.size(), 35u);
  EXPECT_TRUE(hm::SelectImageSizeTable(kModelL, kLens1).empty());
  // Model A has no lens 2 entry in the support table, and an unsupported pair must give an empty
  // table, not some default one.
  EXPECT_TRUE(hm::SelectImageSizeTable(kModelA, kLens2).empty());
  EXPECT_TRUE(hm::SelectImageSizeTable(kModelNone, kLensNone).empty());
}

TEST(HasImageSize, TypeFiveFallsBackToTypeOneAndNoTableMeansFalse) {
  EXPECT_TRUE(hm::HasImageSize(kModelA, kLens1, 8192, 4320, T::kImageTypeMovieShared));
  // In table 1, 8192 by 5464 stands under type 4 alone, so neither type 5 nor the fallback to type
  // 1 can find it.
  EXPECT_FALSE(hm::HasImageSize(kModelA, kLens1, 8192, 5464, T::kImageTypeMovieShared));  // a still size only
  // The size does exist for this pair, but no row carries the none type, so the type must not act
  // as a wildcard.
  EXPECT_FALSE(hm::HasImageSize(kModelA, kLens1, 8192, 4320, T::kImageTypeNone));
  // The frame-rate table does hold 6912 by 4608 for type 1. The query still answers false, because
  // it looks at the image-size tables and model L has none.
  EXPECT_FALSE(hm::HasImageSize(kModelL, kLens1, 6912, 4608, T::kImageTypeMovie));
  EXPECT_FALSE(hm::HasImageSize(kModelA, kLens3, 3840, 2160, T::kImageTypeMovie));
}

// Rows read width, height, image type, rate class, sensor width, sensor height. The 6912 by 4608
// type 1 row has class 2 and is expected below to answer at 150 frames per second, a rate whose
// own class is 0, so class 2 does not call for an equal class.
TEST(FrameRateSizeTable, HoldsItsFifteenRows) {
  // Size and type are not a unique key here: 3840 by 2160 type 1 appears for classes 3, 4 and 5
  // with sensor widths 33684480, 33787680 and 33767040. A lookup that ignored the class would
  // return the first of these for every rate.
  const hm::FrameRateSizeRow expected[] = {
      {6960, 4640, 3, 2, 35913600, 23942400}, {6912, 4608, 1, 2, 35665920, 23777280},
      {4096, 2160, 1, 3, 35913600, 18947520}, {3840, 2160, 1, 3, 33684480, 18947520},
      {6960, 3672, 3, 3, 35913600, 18947520}, {4096, 2160, 1, 4, 35913600, 18947520},
      {3840, 2160, 1, 4, 33787680, 18947520}, {6960, 3672, 3, 4, 35913600, 18947520},
      {4096, 2160, 1, 5, 35913600, 18947520}, {3840, 2160, 1, 5, 33767040, 18947520},
      {6960, 4640, 4, 1, 35913600, 23942400}, {4800, 3200, 4, 1, 35913600, 23942400},
      {6912, 4608, 4, 1, 35913600, 23942400}, {4096, 2160, 4, 1, 35913600, 18947520},
      {3840, 2160, 4, 1, 33684480, 18947520},
  };
  const auto table = hm::FrameRateSizeTable();
  // The expected length follows from the list above; a mismatch ends the test before the shared
  // index can run past either side.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].width, expected[i].width);
    EXPECT_EQ(table[i].height, expected[i].height);
    EXPECT_EQ(table[i].imageType, expected[i].imageType);
    EXPECT_EQ(table[i].frameRateClass, expected[i].frameRateClass);
    EXPECT_EQ(table[i].sensorWidth, expected[i].sensorWidth);
    EXPECT_EQ(table[i].sensorHeight, expected[i].sensorHeight);
  }
}

// One yes or no question to the frame-rate table. The sensor size is not part of the answer; the
// row comparison above covers it.
struct FrameRateSizeCase {
  const char* name;
  EModelID model;
  ELensID lens;
  std::uint32_t width, height;
  // A shared movie type is expected to be answered by the type 1 rows, as the table has no type 5
  // row.
  T::EImageType type;
  hm::FrameRatePair rate;
  bool expected;
};

class HasFrameRateImageSize : public ::testing::TestWithParam<FrameRateSizeCase> {};

TEST_P(HasFrameRateImageSize, Answers) {
  const FrameRateSizeCase& c = GetParam();
  EXPECT_EQ(hm::HasFrameRateImageSize(c.model, c.lens, c.width, c.height, c.type, c.rate), c.expected);
}

// The raw case at 100 frames per second fails because 6960 by 3672 has rows for classes 3 and 4
// but none for class 5. The lens 2 case asks for 6912 by 4608, the size that matches at any rate,
// so its refusal must come from the lens. A zero scale gives class 0, and 4096 by 2160 has no
// class 2 row to catch it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HasFrameRateImageSize,
    ::testing::Values(
        FrameRateSizeCase{"At2997Class3", kModelL, kLens1, 4096, 2160, T::kImageTypeMovie, {1001, 30000}, true},
        FrameRateSizeCase{"At11988Class5", kModelL, kLens1, 3840, 2160, T::kImageTypeMovie, {1001, 120000}, true},
        FrameRateSizeCase{"At150OnlyAnyClass", kModelL, kLens1, 3840, 2160, T::kImageTypeMovie, {1, 150}, false},
        FrameRateSizeCase{"At150AnyClassRow", kModelL, kLens101, 6912, 4608, T::kImageTypeMovie, {1, 150}, true},
        FrameRateSizeCase{"RawAt24", kModelL, kLens101, 6960, 3672, T::kImageTypeRawMovie, {1, 24}, true},
        FrameRateSizeCase{"RawAt100NoClass5Row", kModelL, kLens1, 6960, 3672, T::kImageTypeRawMovie, {1, 100}, false},
        FrameRateSizeCase{"Still", kModelL, kLens1, 4800, 3200, T::kImageTypeStill, {0, 0}, true},
        FrameRateSizeCase{"TypeFiveUsesTypeOne", kModelL, kLens1, 3840, 2160, T::kImageTypeMovieShared, {1, 100}, true},
        FrameRateSizeCase{"Lens2NeverAnswers", kModelL, kLens2, 6912, 4608, T::kImageTypeMovie, {1, 30}, false},
        FrameRateSizeCase{"Lens3NeverAnswers", kModelL, kLens3, 4096, 2160, T::kImageTypeMovie, {1, 30}, false},
        FrameRateSizeCase{"OtherModel", kModelK, kLens1, 4096, 2160, T::kImageTypeMovie, {1, 30}, false},
        FrameRateSizeCase{"ZeroScale", kModelL, kLens1, 4096, 2160, T::kImageTypeMovie, {0, 30}, false}),
    [](const auto& info) { return std::string(info.param.name); });
