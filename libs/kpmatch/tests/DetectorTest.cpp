/*
 * Takes the detector from its parameter text to finished descriptors and checks each stage on the
 * way. The early cases read small sections and look at the values derived from them, or at whether
 * the section is refused. The later ones go through Engine, which reads the detector first, then a
 * grid whose margin depends on the patch size, then sizes the keypoint set from that grid. After
 * that, detect fills the set and describe writes one row per keypoint from the level images that
 * detect left behind. Reading a section can also write a table to a relative path, so the last
 * case runs in a folder of its own.
 */
#include "libs/kpmatch/Veka.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/kpmatch/Filters.h"
#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/ThreadSetting.h"
#include "libs/kpmatch/tests/KpTestFolder.h"
#include "libs/kpmatch/tests/KpTestImages.h"

namespace {

using fpu::VEKA_Impl;

// The detector section the system's parameter texts carry.
const char* const kSystemVeka =
    "VEKA:\n  det_type: 6\n  no_extrema_suppression: 0\n  refining: 0\n  patchSize: 25\n  res_th: 0\n"
    "  filter_types: [14, -1, -1]\n  fastThresholds: [0, 0, 0]\n  nlevels: 1\n  lpf_bit: 0\n  shift_abd: 3\n"
    "  shift_det: 14\n  shift_res: 3\n  mul_subpixel: 32\n  desc_bits: 64\n  desc_gaus_size: 5\n  rnd_mode: 1\n"
    "  rSigma: 68\n  weightDist: 2\n  posLimit: 7\n  rndSeedMake: \"2520318559576078924\"\n"
    "  rndSeedSelect: \"8247538000375353181\"\n";

// The system's section with one key set to another value (a key given
// twice would read as its first value).
std::string SystemVekaWith(const std::string& key, const std::string& value) {
  // The search text includes the indent and the colon, so a key that is only part of a longer name
  // does not match. For det_type and 0, the line "  det_type: 6" becomes "  det_type: 0" and its
  // newline stays. A key that is absent is appended, which still lands in the section because the
  // base text ends with a newline.
  std::string text = kSystemVeka;
  const std::string start = "  " + key + ": ";
  const size_t at = text.find(start);
  if (at == std::string::npos) return text + start + value + "\n";
  const size_t end = text.find('\n', at);
  return text.replace(at, end - at, start + value);
}

// The parse is checked apart from the returned value. Without that, a case expecting a refusal
// could pass merely because its text was malformed. The check is an EXPECT because the fatal
// ASSERT forms need a function returning void.
bool ReadVeka(VEKA_Impl& v, const std::string& section) {
  fpu::ParamDocument doc;
  EXPECT_TRUE(doc.loadParameters(("VEKA:\n" + section).c_str())) << section;
  return v.read(doc.section("VEKA"));
}

TEST(DetectorParameters, DescriptorLength) {
  struct Case {
    const char* keys;
    int bytes;
  };
  // A length given in desc_bytes comes out halved: 16 gives 8 and 32 gives 16. One given in
  // desc_bits is divided by 8 and rounded down, so 128 gives 16 and 70 gives 8. With neither key
  // the length is 8.
  const Case cases[] = {{"  nlevels: 1\n", 8}, {"  desc_bytes: 16\n", 8}, {"  desc_bits: 128\n", 16},
                        {"  desc_bytes: 32\n", 16}, {"  desc_bits: 70\n", 8}};
  for (const Case& c : cases) {
    VEKA_Impl v;
    ASSERT_TRUE(ReadVeka(v, c.keys)) << c.keys;
    EXPECT_EQ(v.descBytes(), c.bytes) << c.keys;
  }
}

TEST(DetectorParameters, ThresholdKeys) {
  struct Case {
    const char* keys;
    std::vector<float> levels;
  };
  // Two layers decide a level's threshold. The base is res_th if present, then the fastThresholds
  // list, then the single fastThreshold. The res_ths list then replaces levels from the front, and
  // levels it does not reach keep the base: [9, 8] over a base of 2 gives 9, 8, 2.
  const Case cases[] = {
      {"  nlevels: 3\n  res_th: 5\n  fastThresholds: [1, 2, 3]\n", {5, 5, 5}},
      {"  nlevels: 3\n  res_th: 5\n  fastThresholds: [1, 2, 3]\n  res_ths: [7]\n", {7, 5, 5}},
      {"  nlevels: 3\n  fastThreshold: 2\n  fastThresholds: [1, 2, 3]\n", {1, 2, 3}},
      {"  nlevels: 3\n  fastThreshold: 2\n  res_ths: [9, 8]\n", {9, 8, 2}},
  };
  for (const Case& c : cases) {
    VEKA_Impl v;
    ASSERT_TRUE(ReadVeka(v, c.keys)) << c.keys;
    EXPECT_EQ(std::vector<float>(v.thresholds, v.thresholds + 3), c.levels) << c.keys;
  }
  VEKA_Impl filters;
  ASSERT_TRUE(ReadVeka(filters, "  nlevels: 1\n  filter_types: [14, -1, -1]\n"));
  EXPECT_EQ(filters.filterTypes[0], 14);
  // With one level, the -1 listed for the second level is not taken over and that entry reads 0.
  EXPECT_EQ(filters.filterTypes[1], 0);
}

TEST(DetectorParameters, Border) {
  VEKA_Impl rotating;
  ASSERT_TRUE(ReadVeka(rotating, "  patchSize: 25\n  edgeThreshold: 15\n  rotating: true\n"));
  // Patch and edge threshold are the same in both halves of this case; turning rotation on alone
  // widens the border from 16 to 18.
  EXPECT_EQ(rotating.border(), 18);
  VEKA_Impl plain;
  ASSERT_TRUE(ReadVeka(plain, "  patchSize: 25\n  edgeThreshold: 15\n"));
  EXPECT_EQ(plain.border(), 16);
}

TEST(DetectorParameters, TheSystemsSection) {
  fpu::ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(kSystemVeka));
  VEKA_Impl v;
  ASSERT_TRUE(v.read(doc.section("VEKA")));
  EXPECT_EQ(v.patchSize(), 25);
  EXPECT_EQ(v.weightDist(), 2);
  EXPECT_EQ(v.detType, 6);
  EXPECT_EQ(v.refining, 0);
  EXPECT_EQ(v.descBytes(), 8);
  EXPECT_EQ(v.thresholds[0], 0.0f);
  // The seed has to arrive with all its digits. Read through a double, which holds 53 significant
  // bits, this number would change.
  EXPECT_EQ(v.rndSeedMake, 2520318559576078924ull);
  // 8 bytes are 64 bits, and with weightDist 2 the chain needs 2 * 64 + 1 = 129 offsets. A patch
  // of 25 by 25 has 625 to choose from.
  EXPECT_EQ(v.chain().size(), 129u);
  EXPECT_EQ(v.shiftDet, 14);
  EXPECT_EQ(v.mulSubpixel, 32);
}

TEST(DetectorParameters, ValuesTheFlowCannotRunAreRefused) {
  // Several entries sit just past a limit. desc_bits 7 leaves no whole byte, filter type 25 is one
  // above the last accepted, and the second seed is 2^64, one more than 64 bits can hold. In [1,
  // 30] the first entry is valid, so the check must reach the second level. The last entry needs
  // 32 * 2 + 1 = 65 offsets, but a patch of 5 has 25.
  const char* refused[] = {
      "  nlevels: 0\n",           "  nlevels: 21\n",          "  wta_k: 2\n",
      "  refining: 5\n",          "  refining: -1\n",         "  desc_image_mode: 1\n",
      "  det_type: 8\n",          "  filter_type: 25\n",      "  nlevels: 2\n  filter_types: [1, 30]\n",
      "  patchSize: 0\n",         "  desc_bits: 7\n",         "  rnd_mode: 2\n",
      "  rndSeedMake: \"12x\"\n", "  rndSeedSelect: \"18446744073709551616\"\n", "  rndSeedMake: \"-1\"\n",
      "  lpf_bit: 1\n  nlevels: 2\n", "  lpf_bit: 1\n  firstLevel: 1\n",
      "  patchSize: 3\n",         // 9 offsets cannot make a 65-entry chain
      "  patchSize: 5\n  weightDist: 2\n  desc_bits: 32\n",
  };
  for (const char* keys : refused) {
    VEKA_Impl v;
    EXPECT_FALSE(ReadVeka(v, keys)) << keys;
  }
  // These mark the accepted side of the same limits: filter types -1 and 24, the largest 64-bit
  // seed, and lpf_bit with a single level.
  const char* taken[] = {"  det_type: 0\n", "  det_type: 3\n", "  filter_type: -1\n", "  filter_type: 24\n",
                         "  lpf_bit: 1\n", "  rndSeedMake: \"18446744073709551615\"\n", "  rndSeedMake: \"\"\n"};
  for (const char* keys : taken) {
    VEKA_Impl v;
    EXPECT_TRUE(ReadVeka(v, keys)) << keys;
  }
}

// An engine-like set-up: a grid read for the image size and a keypoint set.
struct Engine {
  fpu::Grid grid;
  VEKA_Impl veka;
  fpu::KeypointSet set;

  // The order matters. The grid margin is computed from the patch size, 25 / 2 + 8 = 20, so the
  // detector section is read first; the image size is set before the grid is read, and the set is
  // sized from the finished grid. The two texts are joined as they are, so the detector text must
  // end with a newline.
  Engine(int width, int height, const std::string& veka, const std::string& gridText = "grid: {}\n") {
    fpu::ParamDocument doc;
    EXPECT_TRUE(doc.loadParameters((veka + gridText).c_str()));
    EXPECT_TRUE(this->veka.read(doc.section("VEKA")));
    grid.imageWidth = width;
    grid.imageHeight = height;
    EXPECT_TRUE(grid.read(doc, this->veka.patchSize() / 2 + 8, false));
    EXPECT_TRUE(set.reset(grid));
  }
};

using fpu::test::Texture;

TEST(DetectionFlow, WorkAreaAndFilteredRegion) {
  Engine e(1920, 1080, kSystemVeka, "grid: {horz_cell_size: 120, vert_cell_size: 120}\n");
  // Patch 25: the smallest grid margin is 20; the work area adds 20 more.
  EXPECT_EQ(e.grid.areaLeft(), 20);
  const VEKA_Impl::Area work = e.veka.workArea(e.grid, 1920, 1080);
  EXPECT_EQ(work.x, 0);
  // The work area begins at column 0, so its width equals its right edge: the grid's right side
  // plus 20.
  EXPECT_EQ(work.width, e.grid.right + 20);
  fpu::Grid inner = e.grid;
  inner.left = 200;
  inner.top = 100;
  inner.right = 1700;
  inner.bottom = 900;
  const VEKA_Impl::Area w = e.veka.workArea(inner, 1920, 1080);
  // A margin of 20 on each side: 200 - 20 = 180 and 100 - 20 = 80, while the sizes grow by 40,
  // from 1500 to 1540 and from 800 to 840.
  EXPECT_EQ(w.x, 180);
  EXPECT_EQ(w.y, 80);
  EXPECT_EQ(w.width, 1540);
  EXPECT_EQ(w.height, 840);
  // Kernel 14 has five taps (r = 4): mode 7 filters the grid area widened by 17.
  const VEKA_Impl::Area f = e.veka.filterRegion(7, w, fpu::lowPassRadius(14), 1920, 1080);
  EXPECT_EQ(f.x, 200 - 17);
  EXPECT_EQ(f.y, 100 - 17);
  EXPECT_EQ(f.width, 1500 + 34);
  EXPECT_EQ(f.height, 800 + 34);
  // At the image edge the inner form's reads stay inside the image.
  const VEKA_Impl::Area edge = e.veka.filterRegion(3, VEKA_Impl::Area{0, 0, 1920, 1080}, 10, 1920, 1080);
  // With radius 10 the first filtered column is 10 and the last is 1909. The furthest read to the
  // right is then column 1919, the last one in the image.
  EXPECT_EQ(edge.x, 10);
  EXPECT_EQ(edge.x + edge.width, 1910);
  // A mode with no filtered region yields an empty area, seen here as width 0.
  EXPECT_EQ(e.veka.filterRegion(9, w, 4, 1920, 1080).width, 0);
}

TEST(DetectionFlow, DetectsAndDescribesATexturedFrame) {
  Engine e(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 10}\n");
  const zve::XMatM frame = Texture(256, 192);
  ASSERT_TRUE(e.veka.detect(1, frame.header(), e.set));
  EXPECT_GT(e.set.total, 0);
  EXPECT_LE(e.set.total, e.grid.maxNumKpsInFrame());
  // Records are stored in blocks of cellCapacity per cell, with the used slots at the front of
  // each block. The index ignores the gaps: it runs on from cell to cell, so it can serve as the
  // row number in the descriptor matrix.
  int expected = 0;
  for (int cell = 0; cell < e.grid.numCells(); ++cell) {
    for (int s = 0; s < e.set.cellCounts[cell]; ++s) {
      const fpu::KeypointRecord& k = e.set.records[cell * e.set.cellCapacity + s];
      EXPECT_EQ(k.index, expected++);
      EXPECT_EQ(k.tag, cell);
      int inCell = -1;
      EXPECT_TRUE(e.grid.cellOfPoint(static_cast<int>(k.x), static_cast<int>(k.y), &inCell));
      EXPECT_EQ(inCell, cell);
    }
  }
  EXPECT_EQ(e.set.total, expected);
  // The response is kept under the number handed to detect. Slot 0 was not used in this run and
  // stays empty.
  EXPECT_NE(e.veka.response(1).data(), nullptr);
  EXPECT_EQ(e.veka.response(0).data(), nullptr);
  e.veka.describe(1, e.set, e.set.descriptors);
  EXPECT_EQ(e.set.descriptors.rows(), e.set.total);
  EXPECT_EQ(e.set.descriptors.cols(), 8);
}

TEST(DetectionFlow, OtherDetectorKindsKeepTheKeypointsAndStillDescribeThem) {
  Engine six(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 4}\n");
  const zve::XMatM frame = Texture(256, 192);
  ASSERT_TRUE(six.veka.detect(1, frame.header(), six.set));
  const int total = six.set.total;
  ASSERT_GT(total, 0);
  Engine zero(256, 192, SystemVekaWith("det_type", "0"),
              "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 4}\n");
  // The copied set still points at the grid of the engine it came from, so the pointer is moved to
  // the grid of the engine that now uses it.
  zero.set = six.set;
  zero.set.grid = &zero.grid;
  // The new frame differs from the one the keypoints came from. Unchanged keypoints together with
  // descriptors of a flat image show that detect replaced the level images and left the set alone.
  const zve::XMatM flat(192, 256, zve::kDepthU8);
  std::memset(flat.mem()->data, 90, flat.mem()->size);
  ASSERT_TRUE(zero.veka.detect(1, flat.header(), zero.set));
  EXPECT_EQ(zero.set.total, total);
  zero.veka.describe(1, zero.set, zero.set.descriptors);
  ASSERT_EQ(zero.set.descriptors.rows(), total);
  // A flat level image: every comparison holds.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zve::rowPtr<uint8_t>(zero.set.descriptors.header(), 0)[i], 255);
}

TEST(DetectionFlow, EachDescribeSmoothsTheLevelImagesAgain) {
  Engine e(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 4}\n");
  const zve::XMatM frame = Texture(256, 192);
  ASSERT_TRUE(e.veka.detect(1, frame.header(), e.set));
  // Holding on to each image keeps its buffer alive. A later buffer therefore cannot reuse the
  // address, and the pointer comparisons below do prove that describe wrote to new memory.
  const zve::XMat_<uint8_t> before = e.veka.levelImages().level8(0);
  e.veka.describe(1, e.set, e.set.descriptors);
  const zve::XMat_<uint8_t> once = e.veka.levelImages().images8[0];
  e.veka.describe(1, e.set, e.set.descriptors);
  const zve::XMat_<uint8_t> twice = e.veka.levelImages().images8[0];
  ASSERT_NE(once.data(), before.data());
  ASSERT_NE(twice.data(), once.data());
  // Smoothing with kernel 20 by hand, twice, gives the same pixels.
  auto smooth = [](const zve::XMatM& in) {
    zve::XMatM linear(in.rows(), in.cols(), zve::kDepthF32);
    for (int r = 0; r < in.rows(); ++r) {
      for (int c = 0; c < in.cols(); ++c) {
        // Plain scaling to the unit range, with no power curve here, unlike the conversion of an
        // input frame.
        zve::rowPtr<float>(linear, r)[c] = zve::rowPtr<uint8_t>(in.header(), r)[c] * 0.003921569f;
      }
    }
    const zve::XMat_<float> blurred = fpu::lowPassToFloat(linear, 20);
    zve::XMatM out(in.rows(), in.cols(), zve::kDepthU8);
    for (int r = 0; r < in.rows(); ++r) {
      for (int c = 0; c < in.cols(); ++c) {
        // The cast truncates: 0.5 gives 127.5 and is stored as 127. Rounding instead would break
        // the byte comparison.
        const int v = static_cast<int>(255.0f * zve::rowPtr<float>(blurred.header(), r)[c]);
        zve::rowPtr<uint8_t>(out, r)[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    }
    return out;
  };
  const zve::XMatM want1 = smooth(before);
  // The second round starts from the 8-bit result of the first, so the truncation of the first
  // round carries over.
  const zve::XMatM want2 = smooth(want1);
  for (int r = 0; r < 192; r += 7) {
    ASSERT_EQ(std::memcmp(zve::rowPtr<uint8_t>(once.header(), r), zve::rowPtr<uint8_t>(want1.header(), r), 256), 0);
    ASSERT_EQ(std::memcmp(zve::rowPtr<uint8_t>(twice.header(), r), zve::rowPtr<uint8_t>(want2.header(), r), 256), 0);
  }
}

TEST(DetectionFlow, ImagesTheDetectorCannotTakeLeaveTheSetAsItWas) {
  Engine e(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 4}\n");
  const zve::XMatM frame = Texture(256, 192);
  ASSERT_TRUE(e.veka.detect(1, frame.header(), e.set));
  const int total = e.set.total;
  // Only the header is copied and spoiled. It is taken afresh from the frame before each attempt,
  // so each refusal has a single cause.
  zve::XMat bad = frame.header();
  bad.data = nullptr;
  EXPECT_FALSE(e.veka.detect(1, bad, e.set));
  bad = frame.header();
  bad.type = 16;
  EXPECT_FALSE(e.veka.detect(1, bad, e.set));
  bad = frame.header();
  bad.step = 100;  // shorter than a row
  EXPECT_FALSE(e.veka.detect(1, bad, e.set));
  // Three refusals later the set still holds the result of the first, successful call.
  EXPECT_EQ(e.set.total, total);
  Engine low(256, 192, SystemVekaWith("lpf_bit", "1"),
             "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 4}\n");
  // With lpf_bit set a float image is refused, while the 8-bit frame of the same size is accepted
  // by the same engine.
  const zve::XMatM floats(192, 256, zve::kDepthF32);
  std::memset(floats.mem()->data, 0, floats.mem()->size);
  EXPECT_FALSE(low.veka.detect(1, floats.header(), low.set));
  EXPECT_TRUE(low.veka.detect(1, frame.header(), low.set));
  EXPECT_GT(low.set.total, 0);
}

TEST(DetectionFlow, FloatInputMatchesTheLinearisedEightBitInput) {
  Engine a(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 6}\n");
  Engine b(256, 192, kSystemVeka, "grid: {horz_cell_size: 64, vert_cell_size: 64, num_kps_in_cell: 6}\n");
  const zve::XMatM frame = Texture(256, 192);
  zve::XMatM linear(192, 256, zve::kDepthF32);
  for (int r = 0; r < 192; ++r) {
    for (int c = 0; c < 256; ++c) {
      // This repeats the conversion detect applies to 8-bit input: scale to the unit range, then
      // raise to 2.2. A pixel of 128 becomes about 0.50, then about 0.22.
      zve::rowPtr<float>(linear, r)[c] = std::pow(zve::rowPtr<uint8_t>(frame, r)[c] * 0.003921569f, 2.2f);
    }
  }
  ASSERT_TRUE(a.veka.detect(1, frame.header(), a.set));
  ASSERT_TRUE(b.veka.detect(1, linear.header(), b.set));
  ASSERT_EQ(a.set.total, b.set.total);
  // The comparison covers the full storage, so unused slots must match as well as the keypoints.
  EXPECT_EQ(std::memcmp(a.set.records.data(), b.set.records.data(), a.set.records.size() * sizeof(fpu::KeypointRecord)),
            0);
}

TEST(DetectionFlow, KeypointsAndDescriptorsAreTheSameAtAnyThreadCount) {
  const zve::XMatM frame = Texture(1024, 1024);
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::vector<uint8_t>> descriptors;
  for (int threads : {1, 2, 4}) {
    // The count is set before the engine is built, and each count gets a new engine, so nothing
    // carries over from the run before.
    paral::setThreadSetting(threads);
    Engine e(1024, 1024, SystemVekaWith("refining", "3"),
             "grid: {horz_cell_size: 96, vert_cell_size: 96, num_kps_in_cell: 20}\n");
    ASSERT_TRUE(e.veka.detect(1, frame.header(), e.set));
    e.veka.describe(1, e.set, e.set.descriptors);
    // Guards against a hollow pass: equal but nearly empty results would say little about how work
    // is divided.
    ASSERT_GT(e.set.total, 1000);
    const auto* r = reinterpret_cast<const uint8_t*>(e.set.records.data());
    records.emplace_back(r, r + e.set.records.size() * sizeof(fpu::KeypointRecord));
    const auto* d = static_cast<const uint8_t*>(e.set.descriptors.data());
    descriptors.emplace_back(d, d + static_cast<size_t>(e.set.descriptors.rows()) * e.set.descriptors.step(true));
  }
  // The setting outlives the loop, so it is put back to one thread for the tests that follow.
  paral::setThreadSetting(1);
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(records[2], records[0]);
  EXPECT_EQ(descriptors[1], descriptors[0]);
  EXPECT_EQ(descriptors[2], descriptors[0]);
}

class ChainFile : public ::testing::Test {
 protected:
  // The chain table goes to a path relative to the working directory. The old directory is
  // remembered before moving, since it belongs to the process and other tests depend on it.
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    previous = buffer;
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  }
  // Runs before the folder member is destroyed, so the process is no longer inside it by then.
  void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }
  fpu::test::TestFolder folder;
  std::string previous;
};

TEST_F(ChainFile, ReadingTheSystemsSectionWritesTheChainTable) {
  // The directory is made before the section is read, so that the table has a place to go.
  ASSERT_EQ(::mkdir("histgram", 0700), 0);
  fpu::ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(kSystemVeka));
  VEKA_Impl v;
  ASSERT_TRUE(v.read(doc.section("VEKA")));
  std::ifstream in("histgram/hist_0.csv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One heading and 64 rows, one for each descriptor bit.
  ASSERT_EQ(lines.size(), 65u);
  EXPECT_EQ(lines[0], "No, lengthX, lengthY");
  EXPECT_EQ(lines[1].substr(0, 2), "1,");
  EXPECT_EQ(lines[64].substr(0, 3), "64,");
  // Row n holds the absolute distance in x and y between chain points n - 1 and n, so row 64 is
  // the step from entry 63 to entry 64.
  const fpu::Offset a = v.chain()[63], b = v.chain()[64];
  EXPECT_EQ(lines[64], "64," + std::to_string(std::abs(b.x - a.x)) + "," + std::to_string(std::abs(b.y - a.y)));
}

}  // namespace
