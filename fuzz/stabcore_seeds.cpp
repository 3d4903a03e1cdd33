// Writes the stabiliser core's seed corpora into the folder given (its
// corpus/ folder): lens parameter sections from the section records, and
// gyro text tables and per-frame metadata files built from records.
#include <cstdio>
#include <string>
#include <vector>

#include "libs/optra/params/ParamScramble.h"
#include "libs/stabcore/LensParams.h"
#include "libs/stabcore/tests/GyroFixture.h"

namespace {

// Opening with "wb" creates the file or empties an existing one, but not its folder, so a missing
// corpus folder gives false here. The close comes first in the return expression, so the file is
// closed even after a short write, and its result counts because buffered bytes may only reach the
// disk then.
bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Fields not named here keep the record's defaults. The two eyes get different angles and
// separate_x is half the input width, 1920 of 3840.
gorvin::OptraParamsV1 SectionV1() {
  gorvin::OptraParamsV1 r;
  r.input_width = r.output_width = 3840;
  r.input_height = r.output_height = 1920;
  r.separate_x = 1920;
  r.left_eye_lambda = 0.01;
  r.right_eye_psi = -0.02;
  r.left_eye_magnify_v = r.right_eye_magnify_v = r.left_eye_magnify_h = r.right_eye_magnify_h = 1.0;
  r.distortion_coeff[0] = 2.0;
  r.distortion_coeff[3] = -0.3;
  r.right_eye_translate[1] = 0.9;
  return r;
}

// The AOV sizes and the pixel sizes agree on one ratio: 34560000 / 5760 and 17280000 / 2880 are
// both 6000. At that ratio the left centre offset of 8640000 is 1440 pixels, a quarter of the
// width.
gorvin::OptraParamsV2 SectionV2() {
  gorvin::OptraParamsV2 r;
  r.PIX_input_width = 5760;
  r.PIX_input_height = 2880;
  r.output_width = 4096;
  r.output_height = 2048;
  r.AOV_input_width = 34560000.0;
  r.AOV_input_height = 17280000.0;
  r.left_img_c_center_X = 8640000.0;
  r.right_img_c_center_X = -8600000.0;
  r.img_c_diameter = 16500000.0;
  r.FOV = 190000.0;
  r.left_eye_magnify_v = r.right_eye_magnify_v = r.left_eye_magnify_h = r.right_eye_magnify_h = 16384.0;
  r.distortion_coeff[0] = 1.25;
  r.distortion_coeff[1] = -0.5;
  r.pre_left[0] = 1.5;
  r.is_psi = 15.0;
  return r;
}

std::string Records(const std::vector<tu::FrameMetadataRecord>& records) {
  return gorvin::test::recordBytes(records);
}

// Samples(3, 1.0f) gives {1, -1, 0}, {1.25, -1, 0.5} and {1.5, -1, 1}: the first and third values
// climb with the index while the second stays fixed.
std::vector<gorvin::test::RecordedSample> Samples(int count, float base) {
  std::vector<gorvin::test::RecordedSample> s;
  for (int i = 0; i < count; ++i) s.push_back({base + 0.25f * i, -base, 0.5f * i});
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string lens = root + "/stabcore_lens/";
  const std::string gyro = root + "/stabcore_gyro/";
  // Results are gathered with &=, so one failed file does not stop the later ones from being
  // written.
  bool ok = true;

  const std::string v1 = SectionV1().text(gorvin::kLensSectionName);
  std::string v2 = SectionV2().text(gorvin::kLensSectionName);
  ok &= WriteFile(lens + "section-1.0", v1);
  ok &= WriteFile(lens + "section-2.31", v2);
  // Scrambling works in place, so the plain section has to be written before this call.
  hlx::optra::ScrambleParamBytes(v2.data(), v2.size());  // as a ".pin" file holds it
  ok &= WriteFile(lens + "scrambled-2.31", v2);

  ok &= WriteFile(gyro + "table.csv", "# rates\npan,tilt,roll\n1.0, 2.0, 3.0 // first\n\n4\t5\t6\n");
  ok &= WriteFile(gyro + "lines.csv", "1,2\r\n,1,2,3\r\n1,2,3,4\r\n12.5deg , -1 , 2e1 # note\r\n1,x,3\n");

  using gorvin::test::gyroRecord;
  // The sample counts are 20, 21 and 21, which makes 21 the most frequent one.
  ok &= WriteFile(gyro + "frames.dat", Records({gyroRecord(Samples(20, 1.0f), 1, 60), gyroRecord(Samples(21, 2.0f), 1, 60),
                                                gyroRecord(Samples(21, 3.0f), 1, 120)}));
  tu::FrameMetadataRecord skipped = gyroRecord(Samples(20, 1.0f));
  skipped.frameNumber = 7;
  ok &= WriteFile(gyro + "unused.dat",
                  Records({skipped, gyroRecord(Samples(3, 1.0f), 1, 0), gyroRecord(Samples(3, 1.0f), 1, 60, 0),
                           gyroRecord(Samples(3, 1.0f), 2147483647, 1), gyroRecord(Samples(3, 1.0f), -5, 3)}));
  if (!ok) {
    std::fprintf(stderr, "could not write the seeds under %s (do the corpus folders exist?)\n", root.c_str());
    return 1;
  }
  return 0;
}
