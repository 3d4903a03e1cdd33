// calib through libHLXAutoCalib.so on a side-by-side frame rendered in the
// test through the calibration's own lens model from a textured sphere
// around the camera, with known corrections of the lens file's pair.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "libs/autocalib/CalibEntry.h"
#include "libs/autocalib/tests/CalibTestFrames.h"
#include "libs/kpmatch/tests/KpSystemText.h"
#include "platform/fs/WorkFolder.h"

namespace {

using namespace hlx::autocalib;

using CalibFn = int32_t (*)(const CalibImage*, const char*, const char*, const char*, int32_t, double*);

// The keypoint sections of the system's text, every match checked in, and
// a two-level search of the right lens's pan and the left lens's offset_y.
std::string ParameterText(const std::string& calib) {
  std::string text = fpu::test::SystemText();
  text = fpu::test::WithSection(text, "vdet",
                                "vdet:\n  enabled: 1\n  check_params:\n    - [1, 0, 0]\n  long_mv_th_ratio0: 0\n");
  return text + calib;
}

// The first level steps pan by 0.004 and offset_y by 2, the second by 0.002 and 1 around the first
// one's winner. Axes not named here are not searched, so their corrections are expected to stay 0.
const char* const kCalib =
    "calib:\n  mode: 28\n  unit: 0\n  num_levels: 2\n  knn: 1\n  rank: 10000\n  sigma: [6, 3]\n"
    "  score_weight_mode: 1\n  sigma_org_last: 3\n  detection_ratio_th: 0.05\n  failure_score_th: 0.01\n"
    "  num_of_using_feat: 400\n  pan_max: 0.05\n  offset_y_max: 20\n"
    "  right:\n    pan: {max: 0.02, div: 11}\n  left:\n    offset_y: {max: 8, div: 9}\n"
    "  right1:\n    pan: {max: 0.004, div: 5}\n  left1:\n    offset_y: {max: 2, div: 5}\n";

class CalibRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two threads are enough here; the thread tests are the search's own.
    omp_set_num_threads(2);
    ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
    lensPath = Write("calib-lens.txt", test::LensSection(1024, 512, 225.0));
    library = ::dlopen((std::string(HLX_BIN_DIR) + "/libHLXAutoCalib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // The cast checks nothing: CalibFn has to be kept in step with the exported signature by hand.
    calib = reinterpret_cast<CalibFn>(::dlsym(library, "calib"));
    ASSERT_NE(calib, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, so the library may still be null here.
    // Removing a file that was never created just fails, and that result is ignored.
    for (const std::string& p : made) std::remove(p.c_str());
    if (library != nullptr) ::dlclose(library);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = folder + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    made.push_back(p);
    return p;
  }
  // Names a file that calib is to write and registers it for removal without creating it.
  std::string Path(const std::string& name) {
    made.push_back(folder + "/" + name);
    return made.back();
  }
  // The frame as the lens pair with the corrections added sees the scene.
  std::vector<uint8_t> Render(const double (&corrections)[kCalibValues]) {
    // Starts from the same lens file that calib is given, so the corrections drawn into the frame
    // are the ones the search should find.
    CalibLensRecord record;
    EXPECT_TRUE(LoadCalibLens(lensPath.c_str(), record));
    return test::RenderPair(record, corrections, 1024, 512, 8.0);
  }
  static CalibImage ImageOf(const std::vector<uint8_t>& rgb, int width = 1024) {
    // Borrows the pixels, so the vector must outlive the image. The stride stays that of a
    // 1024-pixel row, which makes a smaller width a crop of the same frame.
    return CalibImage{width, 512, 1024 * 3, 0, rgb.data(), 0};
  }

  std::string folder;
  std::string lensPath;
  std::vector<std::string> made;
  void* library = nullptr;
  CalibFn calib = nullptr;
};

TEST_F(CalibRun, RecoversTheCorrectionsAndWritesThem) {
  // The pan is 0.4 degrees, about 0.00698 radians, which lies between grid values: 0.006 and 0.008
  // are both within the 0.002 allowed below. The offset of -3 is missed by the first level's steps
  // of 2 but can be hit by the second level's steps of 1.
  const double truth[kCalibValues] = {0.4 * 3.14159265358979323846 / 180.0, 0, 0, 0, 0, 0, 0, 0, 0, -3.0};
  const std::vector<uint8_t> frame = Render(truth);
  const CalibImage image = ImageOf(frame);
  const std::string text = ParameterText(kCalib);
  const std::string out = Path("calib-out.txt");
  double values[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1};
  ASSERT_EQ(calib(&image, lensPath.c_str(), text.c_str(), out.c_str(), 0, values), 0);
  EXPECT_NEAR(values[0], truth[0], 0.002);  // the finest pan step
  EXPECT_NEAR(values[9], -3.0, 1.0);        // the finest offset step
  // Left pan is not swept, so it must be exactly 0 rather than close to it.
  EXPECT_EQ(values[5], 0.0);
  EXPECT_GT(values[12], 0.05);
  EXPECT_LT(values[13], 3.0);

  CalibLensRecord written;
  ASSERT_TRUE(LoadCalibLens(out.c_str(), written));
  // Reading the file back shows that each correction reached the right eye and field: value 0 the
  // right lens's pan, value 9 the left lens's vertical offset.
  EXPECT_NEAR(written.pair.right.pan, values[0], 1e-6);
  EXPECT_NEAR(written.pair.left.offsetY, values[9], 1e-4);
  EXPECT_NEAR(written.pair.left.pan, 0.0, 1e-9);
}

// A solution whose corrected lens file cannot be written (its folder is
// missing) is reported as a failure, not as a usable result.
TEST_F(CalibRun, ACorrectedLensFileThatCannotBeWrittenFails) {
  const double truth[kCalibValues] = {0.4 * 3.14159265358979323846 / 180.0, 0, 0, 0, 0, 0, 0, 0, 0, -3.0};
  const std::vector<uint8_t> frame = Render(truth);
  const CalibImage image = ImageOf(frame);
  const std::string text = ParameterText(kCalib);
  double values[14] = {};
  EXPECT_EQ(calib(&image, lensPath.c_str(), text.c_str(), Path("missing/calib-out.txt").c_str(), 0, values), -1);
}

TEST_F(CalibRun, EveryResultCode) {
  const double none[kCalibValues] = {};
  const std::vector<uint8_t> frame = Render(none);
  // One even grey has no texture, so there is nothing for the detector to find.
  const std::vector<uint8_t> flat(1024 * 512 * 3, 90);
  const CalibImage image = ImageOf(frame);
  const CalibImage grey = ImageOf(flat);
  const std::string text = ParameterText(kCalib);
  const std::string noOptra = Write("calib-other.txt", "[OTHER]\nversion = 2.31;\n");
  const std::string fineTable =
      Write("calib-bits.txt", test::LensSection(1024, 512, 225.0) + "ideal_height_precision_bit = 25;\n");
  // A cell 1000 pixels high does not fit into 512 rows, so the grid ends up without cells.
  const std::string noRows = fpu::test::WithSection(text, "grid", "grid:\n  horz_cell_size: 100\n  vert_cell_size: 1000\n");
  const std::string outWritten = Path("calib-written.txt");
  struct Case {
    const char* what;
    const CalibImage* image;
    std::string lens;
    std::string text;
    int force;
    int32_t code;
    bool reset;
  };
  const CalibImage narrow = ImageOf(frame, 1000);
  CalibImage bad = image;
  // A row needs 3 * 1024 = 3072 bytes, so the converter refuses this stride before any pixel is
  // read.
  bad.stride = 100;
  // The last column says whether the output must come back with its defaults. The forced case sets
  // it to false because the solver does run there and fills in values of its own; only its code is
  // checked.
  const Case cases[] = {
      {"no lens file", &image, folder + "/none.txt", text, 0, -996, true},
      {"no OPTRA section", &image, noOptra, text, 0, -996, true},
      {"a distortion table of 2^25 steps a unit", &image, fineTable, text, 0, -996, true},
      {"an image that cannot be converted", &bad, lensPath, text, 0, -1, false},
      {"a grid without cells", &image, lensPath, noRows, 0, -1, true},
      {"a frame narrower than the lens file's", &narrow, lensPath, text, 0, -1, true},
      {"a parameter text the engine cannot use", &image, lensPath, "calib: [\n", 0, -1, true},
      {"a missing retry block", &image, lensPath, ParameterText(std::string(kCalib) + "  retry_count: 1\n"), 0, -1,
       true},
      {"a mode the solver does not run", &image, lensPath, ParameterText("calib:\n  sigma: 3\n  score_weight_mode: 1\n"),
       0, -1, true},
      {"nothing to detect", &grey, lensPath, text, 0, -999, true},
      {"nothing to detect, forced: no matches", &grey, lensPath, text, 1, -997, false},
  };
  for (const Case& c : cases) {
    // Filled with 9, a value no default uses, so an output that was reset can be told from one
    // left untouched.
    double values[14] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(calib(c.image, c.lens.c_str(), c.text.c_str(), "", c.force, values), c.code) << c.what;
    if (c.reset) {
      EXPECT_EQ(values[0], 0.0) << c.what;
      EXPECT_EQ(values[10], -1.0) << c.what;
      EXPECT_EQ(values[13], -1.0) << c.what;
    } else if (c.code == -1) {
      EXPECT_EQ(values[0], 9.0) << c.what;  // untouched
    }
  }
  // The solver's own refusal: no match lies close enough to the centre. The
  // file is still written, with the lens file's values.
  double values[14] = {};
  // A ratio of 0 admits only a match exactly at the centre. The solver then returns before the
  // search: the detection ratio is stored as 0, while the quality ratio keeps its default of -1.
  const std::string tight = ParameterText(std::string(kCalib) + "  removing_outer_feat_rratio: 0\n");
  EXPECT_EQ(calib(&image, lensPath.c_str(), tight.c_str(), outWritten.c_str(), 0, values), -999);
  EXPECT_EQ(values[12], 0.0);
  EXPECT_EQ(values[11], -1.0);
  CalibLensRecord written;
  EXPECT_TRUE(LoadCalibLens(outWritten.c_str(), written));
  // A null output array and an empty output path are both accepted, and a successful run still
  // returns 0.
  EXPECT_EQ(calib(&image, lensPath.c_str(), text.c_str(), "", 0, nullptr), 0);
}

}  // namespace
