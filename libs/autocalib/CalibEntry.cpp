/*
 * Calibrates a two-eye lens from one image that holds both views side by side. A lens file is
 * first turned into the record the search works on; keypoints are then detected in each half of
 * the luma image and matched, and the valid matches go to SolveCalibration. The ten corrections it
 * returns are added to the values of the lens file, which is read again for this, and saved to the
 * output path. Each entry point catches its exceptions and reports them as false or kCalibFailed.
 */
#include "libs/autocalib/CalibEntry.h"

#include <fmt/core.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "libs/autocalib/CalibParams.h"
#include "platform/debug/Debug.h"
#include "libs/autocalib/CalibSearch.h"
#include "libs/kpmatch/KpEngine.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/LensParams.h"

namespace hlx::autocalib {

namespace {

// What the calibration reads of each match record.
constexpr int32_t kMatchBytes = 96;
// Byte positions inside one match record, which must agree with the layout the keypoint engine
// writes. The four coordinates are floats at 0, 4, 8 and 12; the flag at 88 ends at 92, within the
// 96 bytes requested.
constexpr size_t kRankOffset = 52;
constexpr size_t kValidOffset = 88;

// Copies values only: the rotation and the distortion table are not built here, so a caller has to
// run UpdateRotation and BuildTable before using the eye. The width is that of one half of the
// frame, and the conversions to int32_t drop fractions.
CalibEye EyeOf(const gorvin::FISHEYE_T& f) {
  CalibEye e;
  e.pan = f.eye_lambda;
  e.tilt = f.eye_psi;
  e.roll = f.eye_roll;
  e.shiftX = f.shift_x;
  e.shiftY = f.shift_y;
  e.centre = Vec3{f.translate_x, f.translate_y, f.translate_z};
  e.width = static_cast<int32_t>(f.half_width);
  e.height = static_cast<int32_t>(f.input_height);
  e.scale = f.radius90_px;
  e.cx = f.centre_x;
  e.cy = f.centre_y;
  e.fov = f.fov_deg;
  e.xMin = static_cast<int32_t>(f.x_begin);
  e.xMax = static_cast<int32_t>(f.x_end);
  e.magH = f.magnify_h;
  e.magV = f.magnify_v;
  e.offsetX = f.x0_px;
  e.offsetY = f.y0_px;
  e.distortion.version = static_cast<int32_t>(f.distortion.version);
  // The length comes from the source array, so k must have room for at least as many coefficients.
  std::copy(std::begin(f.distortion.coeff), std::end(f.distortion.coeff), e.distortion.k);
  e.distortion.bits = f.distortion.precision_bits;
  e.distortion.maximum = f.distortion.lut_max;
  return e;
}

// The file's model, or null with the messages printed.
std::unique_ptr<gorvin::STEREO_FISHEYE_T> ReadModel(const char* lensPath) {
  // Errors that the model throws pass through; both callers run this inside their own try block.
  auto model = std::make_unique<gorvin::STEREO_FISHEYE_T>();
  if (lensPath == nullptr || !model->loadIni(lensPath, gorvin::kLensSectionName)) return nullptr;
  return model;
}

// Fills the caller's array with the values of a default CalibResult, so that an early return does
// not leave numbers from a previous run in it. A null array is allowed.
struct Output {
  double* out;
  void reset() const {
    if (out == nullptr) return;
    const CalibResult fresh;
    std::copy(std::begin(fresh.output), std::end(fresh.output), out);
  }
};

// Matches and keypoint sets were created from the engine, so they go before it, in the reverse of
// their creation order.
void Release(KeypointEngineHandle* engine, KeypointSetHandle* a, KeypointSetHandle* b, MatchSetHandle* m) {
  fpu::engine::releaseMatches(m);
  fpu::engine::releaseKeypoints(b);
  fpu::engine::releaseKeypoints(a);
  fpu::engine::release(engine);
}

// Owns the handles for one run and releases them on each return and on an exception. Handles not
// yet created are still null at that point and are passed on as null.
struct Keypoints {
  KeypointEngineHandle* engine = nullptr;
  KeypointSetHandle* left = nullptr;
  KeypointSetHandle* right = nullptr;
  MatchSetHandle* matches = nullptr;
  ~Keypoints() { Release(engine, left, right, matches); }
};

// The keypoint engine takes a path only with a YAML extension; the
// calibration's texts may come in files of any name (the optical transform
// writes them under temporary names), so a file's content is handed over.
std::string KeypointText(const char* paramText) {
  // Anything that is not the path of an existing regular file is taken to be the parameter text
  // itself. Null and a file above the size limit both become an empty text.
  struct stat st {};
  if (paramText == nullptr || ::stat(paramText, &st) != 0 || !S_ISREG(st.st_mode)) {
    return paramText != nullptr ? paramText : "";
  }
  if (st.st_size > static_cast<off_t>(fpu::ParamDocument::kMaxFileBytes)) return "";
  std::ifstream in(paramText, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A text, whatever its lines look like.
  if (text.find('\n') == std::string::npos) text += '\n';
  return text;
}

// The view borrows the image's pixels, so the image must outlive it. Only the start moves, by four
// bytes per column (column 1920 starts 7680 bytes in), while the row step stays that of the whole
// image.
fpu::KeypointImageView ViewOf(const zve::XMatM& image, int32_t column, int32_t w, int32_t h) {
  auto* first = static_cast<uint8_t*>(const_cast<void*>(image.data())) + static_cast<size_t>(column) * sizeof(float);
  return fpu::KeypointImageView{first, h, w, zve::kDepthF32, image.step(true)};
}

}  // namespace

// Everything is built in a local record and moved out at the end, so a failure leaves the caller's
// record as it was.
bool LoadCalibLens(const char* lensPath, CalibLensRecord& record) {
  try {
    const std::unique_ptr<gorvin::STEREO_FISHEYE_T> model = ReadModel(lensPath);
    if (!model) return false;
    CalibLensRecord r;
    r.pair.left = EyeOf(model->left);
    r.pair.right = EyeOf(model->right);
    if (!r.pair.left.distortion.Usable() || !r.pair.right.distortion.Usable()) return false;
    r.pair.left.distortion.BuildTable();
    // The right eye first takes over the left eye's distortion and keeps it if its own has the
    // same shape, which saves building a second table. Otherwise its own values are taken from the
    // model again and get their own table.
    r.pair.right.distortion.Assign(r.pair.left.distortion);
    if (!r.pair.right.distortion.SameShape(EyeOf(model->right).distortion)) {
      r.pair.right.distortion = EyeOf(model->right).distortion;
      r.pair.right.distortion.BuildTable();
    }
    r.pair.imageSizes[0] = model->input_width;
    r.pair.imageSizes[1] = model->input_height;
    r.pair.imageSizes[2] = model->output_width;
    r.pair.imageSizes[3] = model->output_height;
    r.pair.baseline = model->baseline;
    r.pair.pixelSize = model->pixel_pitch_mm;
    r.pair.referenceLength = model->radius90_mm;
    r.pair.left.UpdateRotation();
    r.pair.right.UpdateRotation();
    PlaceEyes(r.pair);
    // Copied after the rotations and PlaceEyes, so the pristine pair includes their results.
    r.pristine = r.pair;
    r.fullWidth = r.pair.left.width + r.pair.right.width;
    r.halfWidth = r.fullWidth / 2;
    r.height = r.pair.left.height;
    // A length divided by the pixel pitch gives pixels: 8.25 mm at 0.006 mm per pixel is 1375.
    r.radiusUnit = r.pair.referenceLength / r.pair.pixelSize;
    record = std::move(r);
    return true;
  } catch (...) {  // the model's errors: the file describes nothing usable
    return false;
  }
}

// The values are added to those in the file, not put in their place. Their order is fixed: 0 to 4
// are the right eye's three angles and two offsets, 5 to 9 the same for the left eye. It has to
// match the order of CalibResult::output.
bool WriteCalibLens(const char* lensPath, const double v[kCalibValues], const char* outLensPath) {
  try {
    const std::unique_ptr<gorvin::STEREO_FISHEYE_T> model = ReadModel(lensPath);
    if (!model) return false;
    gorvin::FISHEYE_T& right = model->right;
    gorvin::FISHEYE_T& left = model->left;
    right.eye_lambda += v[0];
    right.eye_psi += v[1];
    right.eye_roll += v[2];
    right.x0_px += v[3];
    right.y0_px += v[4];
    left.eye_lambda += v[5];
    left.eye_psi += v[6];
    left.eye_roll += v[7];
    left.x0_px += v[8];
    left.y0_px += v[9];
    // The rotations derive from the angles changed above and would otherwise still describe the
    // old ones.
    right.rebuildRotation();
    left.rebuildRotation();
    return model->saveIni(outLensPath);
  } catch (...) {
    return false;
  }
}

// With force set, too few keypoints or matches are only logged and the solver still runs; without
// it the run ends with kCalibTooFew. Unreadable files, bad parameters and views that do not fit
// the image fail in either case.
int32_t RunCalibration(const CalibImage* image, const char* lensPath, const char* paramText, const char* outLensPath,
                       int32_t force, double* out) {
  try {
    const Output output{out};
    zve::XMatM luma;
    ImageFormatConverter converter;
    if (image == nullptr || !converter.Convert(luma, *image)) return kCalibFailed;

    auto record = std::make_unique<CalibLensRecord>();
    if (!LoadCalibLens(lensPath, *record)) {
      hlx::debug::Output("read error lens ini path\n");
      output.reset();
      return kCalibLensUnreadable;
    }
    // Rounds each view down to a multiple of 16: a full width of 6000 gives 3000 and then 2992, a
    // height of 2900 gives 2896.
    const int32_t w = (record->fullWidth / 2) & ~15;
    const int32_t h = record->height & ~15;

    Keypoints kp;
    // The OpenMP default thread count, as the search uses.
    kp.engine = fpu::engine::create(KeypointText(paramText).c_str(), w, h, 0, -1);
    if (kp.engine == nullptr || fpu::engine::setup(kp.engine) != 0) {
      hlx::debug::Output("invalid param file\n");
      output.reset();
      return kCalibFailed;
    }
    kp.left = fpu::engine::createKeypoints(kp.engine);
    kp.right = fpu::engine::createKeypoints(kp.engine);
    kp.matches = fpu::engine::createMatches(kp.engine, 0);

    auto params = std::make_unique<CalibParams>();
    // The same parameter text is read a second time, here for the calibration's own settings.
    const fpu::ParamDocument document = LoadCalibYaml(paramText);
    if (!ReadCalibParams(*params, document, record->fullWidth) || !IsSolvable(*params)) {
      hlx::debug::Output("invalid param file\n");
      output.reset();
      return kCalibFailed;
    }
    // Both views lie inside the frame, or the lens file describes another.
    if (static_cast<int64_t>(record->halfWidth) + w > image->width || h > image->height || kp.left == nullptr ||
        kp.right == nullptr || kp.matches == nullptr) {
      output.reset();
      return kCalibFailed;
    }
    const fpu::KeypointImageView left = ViewOf(luma, 0, w, h);
    const fpu::KeypointImageView right = ViewOf(luma, record->halfWidth, w, h);

    int32_t rows = -1;
    int32_t columns = -1;
    const bool counted = fpu::engine::getInfo(kp.engine, "num_vert_cell", &rows, sizeof rows, 2) == 0 &&
                         fpu::engine::getInfo(kp.engine, "num_horz_cell", &columns, sizeof columns, 2) == 0;
    const int64_t cells = static_cast<int64_t>(rows) * columns;
    // The count reached if each cell gave one keypoint for each rank from 0 to rankLast. With 20
    // by 30 cells and rankLast 1 it is 1200, so a threshold of 0.1 asks for 120 keypoints.
    const double den = static_cast<double>(cells) * (params->rankLast + 1);
    // The query results must be tested too: if both counts stayed at -1, their product would be 1
    // and pass as a valid number of cells.
    if (!counted || cells < 0 || !(den > 0.0)) {
      hlx::debug::Output("Failed to get num cells\n");
      output.reset();
      return kCalibFailed;
    }

    // A negative return counts as no keypoints.
    const int32_t nL = std::max(fpu::engine::detect(kp.left, &left), 0);
    // Written as a negated >= so that a NaN threshold also counts as a failed detection.
    if (!(nL / den >= params->detectionRatioTh)) {
      hlx::debug::Output(fmt::format("Left image detection is failed({})\n", nL));
      if (force == 0) {
        output.reset();
        return kCalibTooFew;
      }
    }
    const int32_t nR = std::max(fpu::engine::detect(kp.right, &right), 0);
    if (!(nR / den >= params->detectionRatioTh)) {
      hlx::debug::Output(fmt::format("Right image detection is failed({})\n", nR));
      if (force == 0) {
        output.reset();
        return kCalibTooFew;
      }
    }
    const int32_t nM = std::max(fpu::engine::match(kp.left, kp.right, kp.matches, 0, nullptr, nullptr), 0);
    if (!(nM / den >= params->detectionRatioTh)) {
      hlx::debug::Output(fmt::format("Matching is failed({})\n", nM));
      if (force == 0) {
        output.reset();
        return kCalibTooFew;
      }
    }

    std::vector<CalibMatch> matches;
    if (nM >= 1) {
      std::vector<uint8_t> bytes(static_cast<size_t>(nM) * kMatchBytes);
      const int32_t copied = fpu::engine::matchRecords(kp.matches, bytes.data(), nM, kMatchBytes);
      for (int32_t i = 0; i < copied; ++i) {
        const uint8_t* r = bytes.data() + static_cast<size_t>(i) * kMatchBytes;
        int32_t valid = 0;
        // The records are raw bytes, so fields are copied out instead of being read through a cast
        // pointer.
        std::memcpy(&valid, r + kValidOffset, sizeof valid);
        if (valid == 0) continue;
        CalibMatch m;
        std::memcpy(&m.x1, r, sizeof(float));
        std::memcpy(&m.y1, r + 4, sizeof(float));
        std::memcpy(&m.x2, r + 8, sizeof(float));
        std::memcpy(&m.y2, r + 12, sizeof(float));
        std::memcpy(&m.rank, r + kRankOffset, sizeof m.rank);
        m.valid = valid;
        matches.push_back(m);
      }
    }

    CalibResult result;
    const int32_t code = SolveCalibration(*params, *record, matches, cells, force != 0, result);
    // The output is handed over whatever the code says, so a caller has to check the code before
    // using it.
    if (out != nullptr) std::copy(std::begin(result.output), std::end(result.output), out);
    // A usable result whose corrected lens file could not be written is a
    // failure: the caller would read a file that is not there or is old.
    if (outLensPath != nullptr && outLensPath[0] != '\0' && !WriteCalibLens(lensPath, result.output, outLensPath) &&
        (code == kCalibOk || code == kCalibQualityFailed))
      return kCalibFailed;
    // After other codes the lens file is attempted as well, but a failed write does not change
    // what is returned.
    return code;
  } catch (...) {  // no exception leaves the library
    return kCalibFailed;
  }
}

}  // namespace hlx::autocalib
