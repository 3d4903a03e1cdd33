/*
 * Holds the support list, the image-size tables and the frame-rate size table, and answers whether
 * a model, a lens, a pair or a size is listed. An image-size query goes from the (model, lens)
 * pair through kSelections to one table, then down its rows. Model L skips that path and is
 * checked against kFrameRateSizes with the class from GetFrameRateClass; the AOV lookups in turn
 * read their rows through SelectImageSizeTable and FrameRateSizeTable. Searches are linear and the
 * first match wins, so row order matters if two rows share a key.
 */
#include "libs/mediainfo/tables/CameraLensTables.h"

#include <array>

#include "libs/mediainfo/tables/AOVSize.h"

namespace hlx::mediainfo {

namespace {

using T = HLXCameraLensInfo;

// Pairs are grouped by lens: 15 for lens 1, 6 for lens 2, 7 for lens 3 and 9 for lens 101. A model
// or lens counts as known only through a row here, so a new enum value alone changes nothing.
constexpr ModelLensPair kSupport[] = {
    {kModelA, kLens1}, {kModelB, kLens1}, {kModelC, kLens1}, {kModelD, kLens1}, {kModelE, kLens1},
    {kModelF, kLens1}, {kModelG, kLens1}, {kModelH, kLens1}, {kModelI, kLens1}, {kModelJ, kLens1},
    {kModelK, kLens1}, {kModelL, kLens1}, {kModelM, kLens1}, {kModelN, kLens1}, {kModelO, kLens1},
    {kModelP, kLens2}, {kModelQ, kLens2}, {kModelR, kLens2}, {kModelS, kLens2}, {kModelN, kLens2},
    {kModelO, kLens2},
    {kModelP, kLens3}, {kModelQ, kLens3}, {kModelR, kLens3}, {kModelS, kLens3}, {kModelB, kLens3},
    {kModelN, kLens3}, {kModelO, kLens3},
    {kModelA, kLens101}, {kModelB, kLens101}, {kModelG, kLens101}, {kModelD, kLens101}, {kModelK, kLens101},
    {kModelL, kLens101}, {kModelM, kLens101}, {kModelN, kLens101}, {kModelO, kLens101},
};
// Adding or removing a pair fails to compile until this count is updated. Nothing ties the count
// to kSelections, which needs its own row for the new pair.
static_assert(std::size(kSupport) == 37);

// Sensor sizes in nanometres.
constexpr ImageSizeRow kTable1[] = {
    {8192, 4320, T::kImageTypeMovie, 36'044'800, 19'008'000},
    {4096, 2160, T::kImageTypeMovie, 36'044'800, 19'008'000},
    {7680, 4320, T::kImageTypeMovie, 33'792'000, 19'008'000},
    {3840, 2160, T::kImageTypeMovie, 33'792'000, 19'008'000},
    {7680, 4320, T::kImageTypeMovieReadout2, 36'044'800, 20'275'200},
    {3840, 2160, T::kImageTypeMovieReadout2, 36'044'800, 20'275'200},
    {8192, 4320, T::kImageTypeRawMovie, 36'044'800, 19'008'000},
    {8192, 5464, T::kImageTypeStill, 36'044'800, 24'041'600},
    {5808, 3872, T::kImageTypeStill, 36'044'800, 24'041'600},
    {4176, 2784, T::kImageTypeStill, 36'044'800, 24'041'600},
    {8192, 4320, T::kImageTypeStill, 36'044'800, 19'008'000},
    {7680, 4320, T::kImageTypeStill, 33'792'000, 19'008'000},
    {4096, 2160, T::kImageTypeStill, 36'044'800, 19'008'000},
    {3840, 2160, T::kImageTypeStill, 33'792'000, 19'008'000},
};

constexpr ImageSizeRow kTable2[] = {
    {3840, 2160, T::kImageTypeMovie, 36'000'000, 20'244'000},
    {3840, 2160, T::kImageTypeMovieReadout2, 36'000'000, 20'250'000},
    {6000, 4000, T::kImageTypeStill, 36'000'000, 24'000'000},
    {3984, 2656, T::kImageTypeStill, 35'856'000, 23'904'000},
};

// Both movie sizes share the height of 3164 sensor rows (3164 x 6000 = 18,984,000); the 3840 width
// is cropped to 5624 columns to keep 16:9, while the 4096 width uses all 6000.
constexpr ImageSizeRow kTable3[] = {
    {4096, 2160, T::kImageTypeMovie, 36'000'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovie, 33'744'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovieReadout2, 36'000'000, 20'250'000},
    {6000, 3164, T::kImageTypeRawMovie, 36'000'000, 18'984'000},
    {6000, 4000, T::kImageTypeStill, 36'000'000, 24'000'000},
    {3984, 2656, T::kImageTypeStill, 35'856'000, 23'904'000},
};

// One sensor pixel is 6560 nm here: 5472 x 6560 = 35,896,320. The type-1 movie is cropped to 5130
// columns, while type 2 uses the full width, so the two types must stay separate rows.
constexpr ImageSizeRow kTable4[] = {
    {3840, 2160, T::kImageTypeMovie, 33'652'800, 18'932'160},
    {3840, 2160, T::kImageTypeMovieReadout2, 35'896'320, 20'191'680},
    {5472, 3648, T::kImageTypeStill, 35'896'320, 23'930'880},
};

// At 4400 nm per pixel, 8192 columns give 36,044,800. The 16384x10928 still has twice the pixels
// each way over the same area, so its area equals that of 8192x5464. The 6000x4000 and 4176x2784
// stills share a slightly smaller area of 8184 by 5456 sensor pixels.
constexpr ImageSizeRow kTable5[] = {
    {8192, 4320, T::kImageTypeMovie, 36'044'800, 19'008'000},
    {4096, 2160, T::kImageTypeMovie, 36'044'800, 19'008'000},
    {7680, 4320, T::kImageTypeMovie, 33'792'000, 19'008'000},
    {3840, 2160, T::kImageTypeMovie, 33'528'000, 19'008'000},
    {7680, 4320, T::kImageTypeMovieReadout2, 36'044'800, 20'275'200},
    {3840, 2160, T::kImageTypeMovieReadout2, 36'044'800, 20'275'200},
    {8192, 4320, T::kImageTypeRawMovie, 36'044'800, 19'008'000},
    {4096, 2160, T::kImageTypeRawMovie, 36'044'800, 19'008'000},
    {8192, 5464, T::kImageTypeStill, 36'044'800, 24'041'600},
    {6000, 4000, T::kImageTypeStill, 36'009'600, 24'006'400},
    {4176, 2784, T::kImageTypeStill, 36'009'600, 24'006'400},
    {16384, 10928, T::kImageTypeStill, 36'044'800, 24'041'600},
};

// The type-5 rows repeat the type-1 areas, so a shared movie is answered directly, without the
// fallback. The 12000x8000 still covers the same 36 by 24 mm as 6000x4000.
constexpr ImageSizeRow kTable6[] = {
    {4096, 2160, T::kImageTypeMovie, 36'000'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovie, 33'744'000, 18'984'000},
    {4096, 2160, T::kImageTypeMovieShared, 36'000'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovieShared, 33'744'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovieReadout2, 36'000'000, 20'250'000},
    {6000, 3164, T::kImageTypeRawMovie, 36'000'000, 18'984'000},
    {6000, 4000, T::kImageTypeStill, 36'000'000, 24'000'000},
    {3984, 2656, T::kImageTypeStill, 35'856'000, 23'904'000},
    {12000, 8000, T::kImageTypeStill, 36'000'000, 24'000'000},
};

// There are no type-2 or type-5 rows: a type-2 query finds nothing, while a type-5 query is
// answered by the type-1 row of the same size.
constexpr ImageSizeRow kTable7[] = {
    {4096, 2160, T::kImageTypeMovie, 36'000'000, 18'984'000},
    {3840, 2160, T::kImageTypeMovie, 33'744'000, 18'984'000},
    {6000, 3164, T::kImageTypeRawMovie, 36'000'000, 18'984'000},
    {6000, 4000, T::kImageTypeRawMovie, 36'000'000, 24'000'000},
    {4096, 2160, T::kImageTypeStill, 36'000'000, 18'984'000},
    {3840, 2160, T::kImageTypeStill, 33'744'000, 18'984'000},
};

// At 5160 nm per pixel, 6960 columns give 35,913,600. For 3840x2160 the type-5 area is narrower
// than the type-1 area (33,684,480 against 33,767,040), so the asked type has to be searched
// before the fallback to type 1.
constexpr ImageSizeRow kTable8[] = {
    {4096, 2160, T::kImageTypeMovie, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeMovie, 33'767'040, 18'947'520},
    {4096, 2160, T::kImageTypeMovieShared, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeMovieShared, 33'684'480, 18'947'520},
    {3840, 2160, T::kImageTypeMovieReadout2, 35'913'600, 20'201'400},
    {6960, 3672, T::kImageTypeRawMovie, 35'913'600, 18'947'520},
    {6960, 4640, T::kImageTypeRawMovie, 35'913'600, 23'942'400},
    {6912, 4608, T::kImageTypeMovie, 35'665'920, 23'777'280},
    {6960, 4640, T::kImageTypeStill, 35'913'600, 23'942'400},
    {4800, 3200, T::kImageTypeStill, 35'913'600, 23'942'400},
};

// 6960 columns of 3200 nm give 22,272,000. Movie types 1 and 2 share that width and differ in
// height only: 3904 rows against 3915.
constexpr ImageSizeRow kTable9[] = {
    {3840, 2160, T::kImageTypeMovie, 22'272'000, 12'492'800},
    {3840, 2160, T::kImageTypeMovieShared, 22'272'000, 12'492'800},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'272'000, 12'528'000},
    {6960, 4640, T::kImageTypeStill, 22'272'000, 14'848'000},
    {4800, 3200, T::kImageTypeStill, 22'272'000, 14'848'000},
};

// 6000 columns of 3720 nm give 22,320,000; the 3984x2656 still uses 5976 of them, which makes
// 22,230,720.
constexpr ImageSizeRow kTable10[] = {
    {3840, 2160, T::kImageTypeMovie, 22'320'000, 12'551'280},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'320'000, 12'555'000},
    {6000, 4000, T::kImageTypeStill, 22'320'000, 14'880'000},
    {3984, 2656, T::kImageTypeStill, 22'230'720, 14'820'480},
};

// Models N and O appear in kTable2 with 36,000,000 nm of width; with lens 2 they use 3744 columns
// of the same 6000 nm pixels, 22,464,000 in all. The lens therefore has to be part of the table
// choice.
constexpr ImageSizeRow kTable11[] = {
    {3840, 2160, T::kImageTypeMovie, 22'464'000, 12'636'000},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'464'000, 12'636'000},
    {3744, 2496, T::kImageTypeStill, 22'464'000, 14'976'000},
};

// Contains the rows of kTable9 and adds smaller sizes. The 3472x2320 still is exactly half of 6944
// by 4640 sensor pixels, so its width is 6944 x 3200 = 22,220,800 and not the full 22,272,000.
constexpr ImageSizeRow kTable12[] = {
    {3840, 2160, T::kImageTypeMovie, 22'272'000, 12'492'800},
    {1920, 1080, T::kImageTypeMovie, 22'272'000, 12'492'800},
    {3840, 2160, T::kImageTypeMovieShared, 22'272'000, 12'492'800},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'272'000, 12'528'000},
    {1920, 1080, T::kImageTypeMovieReadout2, 22'272'000, 12'528'000},
    {6960, 4640, T::kImageTypeStill, 22'272'000, 14'848'000},
    {4800, 3200, T::kImageTypeStill, 22'272'000, 14'848'000},
    {3472, 2320, T::kImageTypeStill, 22'220'800, 14'848'000},
    {2400, 1600, T::kImageTypeStill, 22'272'000, 14'848'000},
};

// Contains the rows of kTable10 and adds smaller sizes. The 2976x1984 still maps to 5952 by 3968
// sensor pixels of 3720 nm, giving 22,141,440 by 14,760,960.
constexpr ImageSizeRow kTable13[] = {
    {3840, 2160, T::kImageTypeMovie, 22'320'000, 12'551'280},
    {1920, 1080, T::kImageTypeMovie, 22'320'000, 12'543'840},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'320'000, 12'555'000},
    {1920, 1080, T::kImageTypeMovieReadout2, 22'320'000, 12'555'000},
    {6000, 4000, T::kImageTypeStill, 22'320'000, 14'880'000},
    {3984, 2656, T::kImageTypeStill, 22'230'720, 14'820'480},
    {2976, 1984, T::kImageTypeStill, 22'141'440, 14'760'960},
    {2400, 1600, T::kImageTypeStill, 22'320'000, 14'880'000},
};

// The 4096 and raw movies are wider than the 5088x3392 still: 5952 columns of 4400 nm make
// 26,188,800, against 22,387,200 for the still's 5088.
constexpr ImageSizeRow kTable14[] = {
    {4096, 2160, T::kImageTypeMovie, 26'188'800, 13'816'000},
    {2048, 1080, T::kImageTypeMovie, 26'188'800, 13'816'000},
    {3840, 2160, T::kImageTypeMovie, 24'552'000, 13'816'000},
    {1920, 1080, T::kImageTypeMovie, 24'552'000, 13'816'000},
    {5952, 3140, T::kImageTypeRawMovie, 26'188'800, 13'816'000},
    {5088, 3392, T::kImageTypeStill, 22'387'200, 14'924'800},
    {2400, 1600, T::kImageTypeStill, 22'387'200, 14'924'800},
    {4096, 2160, T::kImageTypeStill, 26'188'800, 13'816'000},
    {3840, 2160, T::kImageTypeStill, 24'552'000, 13'816'000},
};

// Contains the rows of kTable11 and adds 1920x1080 and 2400x1600, which cover the same areas as
// the larger sizes of their type.
constexpr ImageSizeRow kTable15[] = {
    {3840, 2160, T::kImageTypeMovie, 22'464'000, 12'636'000},
    {1920, 1080, T::kImageTypeMovie, 22'464'000, 12'636'000},
    {3840, 2160, T::kImageTypeMovieReadout2, 22'464'000, 12'636'000},
    {1920, 1080, T::kImageTypeMovieReadout2, 22'464'000, 12'636'000},
    {3744, 2496, T::kImageTypeStill, 22'464'000, 14'976'000},
    {2400, 1600, T::kImageTypeStill, 22'464'000, 14'976'000},
};

// Model L's sizes depend on the frame rate.
constexpr FrameRateSizeRow kFrameRateSizes[] = {
    {6960, 4640, T::kImageTypeRawMovie, kFrameRateClassAny, 35'913'600, 23'942'400},
    {6912, 4608, T::kImageTypeMovie, kFrameRateClassAny, 35'665'920, 23'777'280},
    {4096, 2160, T::kImageTypeMovie, kFrameRateClassUpTo30, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeMovie, kFrameRateClassUpTo30, 33'684'480, 18'947'520},
    {6960, 3672, T::kImageTypeRawMovie, kFrameRateClassUpTo30, 35'913'600, 18'947'520},
    {4096, 2160, T::kImageTypeMovie, kFrameRateClassUpTo60, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeMovie, kFrameRateClassUpTo60, 33'787'680, 18'947'520},
    {6960, 3672, T::kImageTypeRawMovie, kFrameRateClassUpTo60, 35'913'600, 18'947'520},
    {4096, 2160, T::kImageTypeMovie, kFrameRateClassUpTo120, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeMovie, kFrameRateClassUpTo120, 33'767'040, 18'947'520},
    {6960, 4640, T::kImageTypeStill, kFrameRateClassStill, 35'913'600, 23'942'400},
    {4800, 3200, T::kImageTypeStill, kFrameRateClassStill, 35'913'600, 23'942'400},
    {6912, 4608, T::kImageTypeStill, kFrameRateClassStill, 35'913'600, 23'942'400},
    {4096, 2160, T::kImageTypeStill, kFrameRateClassStill, 35'913'600, 18'947'520},
    {3840, 2160, T::kImageTypeStill, kFrameRateClassStill, 33'684'480, 18'947'520},
};

// Which image-size table each (model, lens) pair records. Model L is absent
// on purpose: it has the frame-rate size table.
struct TableSelection {
  EModelID model;
  ELensID lens;
  // A view of one of the constant arrays above, which live as long as the process, so it can be
  // handed to callers without a copy.
  std::span<const ImageSizeRow> table;
};

// Has 35 rows: the 37 supported pairs less model L with lenses 1 and 101. A pair left out here
// gets an empty table and so no sizes, even when kSupport lists it.
constexpr TableSelection kSelections[] = {
    {kModelA, kLens1, kTable1},   {kModelB, kLens1, kTable1},   {kModelA, kLens101, kTable1},
    {kModelB, kLens101, kTable1}, {kModelD, kLens1, kTable2},   {kModelF, kLens1, kTable2},
    {kModelN, kLens1, kTable2},   {kModelO, kLens1, kTable2},   {kModelD, kLens101, kTable2},
    {kModelN, kLens101, kTable2}, {kModelO, kLens101, kTable2}, {kModelC, kLens1, kTable3},
    {kModelE, kLens1, kTable4},   {kModelG, kLens1, kTable5},   {kModelG, kLens101, kTable5},
    {kModelI, kLens1, kTable6},   {kModelH, kLens1, kTable7},   {kModelJ, kLens1, kTable7},
    {kModelK, kLens1, kTable8},   {kModelM, kLens1, kTable8},   {kModelK, kLens101, kTable8},
    {kModelM, kLens101, kTable8}, {kModelP, kLens2, kTable9},   {kModelQ, kLens2, kTable10},
    {kModelR, kLens2, kTable10},  {kModelS, kLens2, kTable10},  {kModelN, kLens2, kTable11},
    {kModelO, kLens2, kTable11},  {kModelP, kLens3, kTable12},  {kModelQ, kLens3, kTable13},
    {kModelR, kLens3, kTable13},  {kModelS, kLens3, kTable13},  {kModelB, kLens3, kTable14},
    {kModelN, kLens3, kTable15},  {kModelO, kLens3, kTable15},
};

bool PairsModelWithLens(EModelID model, ELensID lens) {
  for (const ModelLensPair& row : kSupport)
    if (row.model == model && row.lens == lens) return true;
  return false;
}

bool TableHasSize(std::span<const ImageSizeRow> table, std::uint32_t width, std::uint32_t height,
                  std::uint32_t type) {
  for (const ImageSizeRow& row : table)
    if (row.width == width && row.height == height && row.imageType == type) return true;
  return false;
}

// Does for the yes-or-no check what the row search of the AOV lookup does, but ignores the sensor
// sizes. A raw 6960x4640 movie matches at any rate, while raw 6960x3672 has rows for classes 3 and
// 4 only and fails at 120 frames per second.
bool FrameRateTableHasSize(std::uint32_t width, std::uint32_t height, std::uint32_t type,
                           std::uint32_t frameRateClass) {
  for (const FrameRateSizeRow& row : kFrameRateSizes)
    if (row.width == width && row.height == height && row.imageType == type &&
        (row.frameRateClass == kFrameRateClassAny || row.frameRateClass == frameRateClass))
      return true;
  return false;
}

// Must accept the same model and lenses as FindFrameRateSizeRow, or a size could pass the check
// and have no area, or the reverse.
bool UsesFrameRateTable(EModelID model, ELensID lens) {
  return model == kModelL && (lens == kLens1 || lens == kLens101);
}

}  // namespace

std::span<const ModelLensPair> ModelLensSupportTable() { return kSupport; }

bool IsSupportedModel(EModelID model) {
  for (const ModelLensPair& row : kSupport)
    if (row.model == model) return true;
  return false;
}

// Lens kind 0 has no row, so an unidentified lens is reported as unknown.
bool IsKnownLens(ELensID lens) {
  for (const ModelLensPair& row : kSupport)
    if (row.lens == lens) return true;
  return false;
}

bool IsLens1SupportedByModel(EModelID model) { return PairsModelWithLens(model, kLens1); }
bool IsLens2SupportedByModel(EModelID model) { return PairsModelWithLens(model, kLens2); }

std::span<const ImageSizeRow> SelectImageSizeTable(EModelID model, ELensID lens) {
  for (const TableSelection& selection : kSelections)
    if (selection.model == model && selection.lens == lens) return selection.table;
  // Reached by model L and by unsupported pairs alike; callers can't tell the two apart from the
  // empty span.
  return {};
}

std::span<const FrameRateSizeRow> FrameRateSizeTable() { return kFrameRateSizes; }

// Width and height are compared as given, with no exchange: for model D with lens 101, a 2160x3840
// movie is not listed here although FindImageSizeRow returns a row for it.
bool HasImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                  HLXCameraLensInfo::EImageType type) {
  const std::span<const ImageSizeRow> table = SelectImageSizeTable(model, lens);
  if (table.empty()) return false;
  if (TableHasSize(table, width, height, type)) return true;
  return type == T::kImageTypeMovieShared && TableHasSize(table, width, height, T::kImageTypeMovie);
}

bool HasFrameRateImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                           HLXCameraLensInfo::EImageType type, FrameRatePair frameRate) {
  if (!UsesFrameRateTable(model, lens)) return false;
  // A 3840x2160 movie at 60000/1001 gets class 4 and matches the "up to 60" row; at 240 frames per
  // second the class is 0 and no row of that size matches.
  if (FrameRateTableHasSize(width, height, type, GetFrameRateClass(model, type, frameRate))) return true;
  if (type != T::kImageTypeMovieShared) return false;
  // The class is worked out again for type 1 so that type and class passed to the search belong
  // together.
  return FrameRateTableHasSize(width, height, T::kImageTypeMovie,
                               GetFrameRateClass(model, T::kImageTypeMovie, frameRate));
}

}  // namespace hlx::mediainfo
