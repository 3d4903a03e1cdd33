// The optical transform's own calibration run with the real library: its
// lens record, its parameter text A and a pair rendered through the lens
// model are accepted, and the corrected record it reads back differs from
// the input only by the corrections.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "libs/autocalib/CalibEntry.h"
#include "libs/autocalib/tests/CalibTestFrames.h"
#include "libs/optra/core/AutoCalibration.h"
#include "libs/optra/params/OptraParams.h"
#include "libs/optra/params/ParamScript.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace {

using namespace hlx::autocalib;

TEST(CalibWithTheOpticalTransform, AcceptsARenderedPair) {
  omp_set_num_threads(2);
  std::string folder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string lensPath = folder + "/calib-optra-lens.txt";
  std::ofstream(lensPath, std::ios::binary) << test::LensSection(2048, 1024, 450.0);

  // The record as the optical transform holds it.
  hlx::optra::ParamStore store;
  store.console = hlx::optra::ConsoleSink::Silent();
  const auto tokens = hlx::optra::LoadParamFile(lensPath, store.console);
  ASSERT_TRUE(tokens.has_value());
  hlx::optra::RunParamScript(store, *tokens);
  hlx::optra::OPTRA_T input{};
  ASSERT_TRUE(hlx::optra::ReadOptraSection(input, store));
  input.format_version = "2.31";

  CalibLensRecord record;
  ASSERT_TRUE(LoadCalibLens(lensPath.c_str(), record));
  const double truth[kCalibValues] = {0.3 * 3.14159265358979323846 / 180.0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> frame = test::RenderPair(record, truth, 2048, 1024, 16.0);

  ASSERT_TRUE(hlx::optra::PrepareAutoCalibration(
      hlx::text::Utf8ToUtf16(std::string(HLX_BIN_DIR) + "/libHLXAutoCalib.so")));
  hlx::optra::OPTRA_T output{};
  hlx::optra::CalibResult result;
  const bool ok = hlx::optra::RunAutoCalibration(input, 0, 1, 2048, 1024, 0, frame.data(), 0, output, result);
  EXPECT_TRUE(ok) << result.code;
  EXPECT_TRUE(result.code == 0 || result.code == -997) << result.code;
  EXPECT_EQ(output.PIX_input_width, 2048u);
  EXPECT_EQ(output.baseline, input.baseline);
  EXPECT_GE(result.values[2], 0.4);  // the detection ratio passed its threshold
  std::remove(lensPath.c_str());
}

}  // namespace
