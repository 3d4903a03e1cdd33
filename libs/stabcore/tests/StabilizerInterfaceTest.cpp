// The stabiliser through its library interface: create_stabilizer, a run
// over a tu::IFrameReader, the reader's answers, the image sink and the
// library's exports.
#include "libs/stabcore/IStabilizer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "libs/stabcore/tests/StabRunParams.h"
#include "libs/stabcore/tests/StereoScene.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace gorvin {
namespace {

constexpr double kDeg = std::numbers::pi / 180;
using Angles = tu::EulerAngles<double>;

// A reader over frames held in memory: it writes each frame through the
// image interface into a one-channel float image (14 for another kind or
// size), and answers `error` for every frame when set and 18 beyond the
// last frame.
class FakeReader final : public tu::IFrameReader {
 public:
  FakeReader(std::vector<zve::XMatM> frames, int error = 0) : frames_(std::move(frames)), error_(error) {}
  void release() override {}
  std::uint32_t getWidth() override { return 2 * test::kSceneEye; }
  std::uint32_t getHeight() override { return test::kSceneEye; }
  double getFrameRate() override { return 30000.0 / 1001.0; }
  bool isOpened() override { return true; }
  std::int32_t getChannelFormat(std::int32_t index) override { return index < 0 ? 2 : index == 0 ? 5 : -1; }
  std::int32_t readFrame(std::int32_t index, tu::IImg* image) override {
    ++reads;
    if (error_ != 0) return error_;
    if (image == nullptr) return kReaderWrongType;
    if (index < 0 || index >= static_cast<int>(frames_.size())) return kReaderNoSuchFrame;
    const zve::XMatM& f = frames_[static_cast<size_t>(index)];
    // As the library's reader: a float image, made in its type when empty.
    if (image->type() != zve::makeType(zve::kDepthF32, 1)) return kReaderFrameFailed;
    if (image->rows() < 1) image->create(f.rows(), f.cols(), image->type(), -1);
    if (image->rows() != f.rows() || image->cols() != f.cols()) return kReaderFrameFailed;
    for (int y = 0; y < f.rows(); ++y) {
      std::memcpy(static_cast<char*>(image->data()) + static_cast<size_t>(y) * image->step(true),
                  static_cast<const char*>(f.data()) + static_cast<size_t>(y) * f.step(true),
                  static_cast<size_t>(f.cols()) * sizeof(float));
    }
    return kReaderSucceeded;
  }
  int reads = 0;

 private:
  std::vector<zve::XMatM> frames_;
  int error_;
};

// A sink that turns active once it has been asked `inactiveAnswers` times.
class FakeSink final : public IStabImageSink {
 public:
  explicit FakeSink(int inactiveAnswers) : inactive_(inactiveAnswers) {}
  bool isActive() override { return ++asked > inactive_; }
  void close() override { ++closed; }
  int asked = 0;
  int closed = 0;

 private:
  int inactive_;
};

struct Released {
  void operator()(IStabilizer* s) const { s->release(); }
};
using StabPtr = std::unique_ptr<IStabilizer, Released>;
StabPtr Create() { return StabPtr(create_stabilizer(IStabilizer::kGuid)); }

using test::KeypointText;
using test::RunParams;

std::vector<zve::XMatM> FlatFrames(int n) {
  std::vector<zve::XMatM> frames;
  for (int i = 0; i < n; ++i) {
    zve::XMatM f(test::kSceneEye, 2 * test::kSceneEye, zve::kDepthF32);
    for (int y = 0; y < f.rows(); ++y) std::memset(zve::rowPtr<float>(f.header(), y), 0, f.cols() * sizeof(float));
    frames.push_back(f);
  }
  return frames;
}

TEST(StabilizerInterface, CreateChecksEveryByteOfTheIdentifier) {
  StabPtr s = Create();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->getVersion(), "stabcore ver 2.0.2.3");
  EXPECT_EQ(s->getProcessedCount(), 0);
  Angles m{1, 1, 1};
  EXPECT_EQ(s->getMotion(-1, m), 0);
  EXPECT_EQ(m.pan, 0.0);
  for (int byte = 0; byte < 16; ++byte) {
    IStabilizer::GUID g = IStabilizer::kGuid;
    reinterpret_cast<unsigned char*>(&g)[byte] ^= 0x01;
    EXPECT_EQ(create_stabilizer(g), nullptr) << "byte " << byte;
  }
}

TEST(StabilizerInterface, RunOverAFrameReader) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  const Triple turns[] = {{}, {1.0 * kDeg, -0.5 * kDeg, 0.3 * kDeg}, {-0.6 * kDeg, 0.8 * kDeg, -0.4 * kDeg},
                          {0.2 * kDeg, 0.3 * kDeg, 0.9 * kDeg}};
  std::vector<zve::XMatM> frames;
  Mat3 camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Triple& d : turns) {
    Mat3 r;
    ASSERT_TRUE(rotationFromAngles(d.pan, d.tilt, d.roll, 2, r));
    camera = matMul3(r, camera);
    frames.push_back(test::RenderScene(lens, camera));
  }
  FakeReader reader(frames);
  StabPtr s = Create();
  const StabCtrlParams params = RunParams();
  ASSERT_EQ(s->initialize(&reader, nullptr, nullptr, nullptr, lens, params, KeypointText().c_str()), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(s->processNextFrame(), 0) << i;
  // Beyond the movie the reader answers 18: an error of the reader's layer,
  // and nothing is stored.
  EXPECT_EQ(s->processNextFrame(), 0x40000 | 18);
  EXPECT_EQ(s->getProcessedCount(), 4);

  Angles motions[10] = {};
  motions[4].pan = 99;
  ASSERT_EQ(s->getMotions(motions, 10), 0);
  EXPECT_EQ(motions[4].pan, 99);  // only the processed frames are filled
  EXPECT_EQ(s->getMotions(motions, 0), 0);
  for (int i = 1; i < 4; ++i) {
    const Angles rel = motions[i] - motions[i - 1];
    // The camera's turn with pan and tilt negated.
    EXPECT_NEAR(rel.pan, -turns[i].pan, 0.05 * kDeg) << i;
    EXPECT_NEAR(rel.tilt, -turns[i].tilt, 0.05 * kDeg) << i;
    EXPECT_NEAR(rel.roll, turns[i].roll, 0.05 * kDeg) << i;
  }
  Angles beyond;
  s->getMotion(40, beyond);
  EXPECT_EQ(std::memcmp(&beyond, &motions[3], sizeof beyond), 0);

  Angles corrected[4];
  EXPECT_EQ(s->getCorrMotions(corrected, 4), 0);
  Angles one;
  EXPECT_EQ(s->getCorrMotion(2, one), 0);
  EXPECT_EQ(std::memcmp(&one, &corrected[2], sizeof one), 0);
  EXPECT_EQ(s->finish(true), 0);
  EXPECT_EQ(s->finish(false), 1);
}

TEST(StabilizerInterface, ReaderAnswersAsRunResults) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  struct Case {
    int answer;
    int result;
  };
  for (const Case c : {Case{1, 1}, Case{14, 0x4000E}, Case{18, 0x40012}, Case{13, 0x4000D}, Case{-5, 0x40005}}) {
    FakeReader reader({}, c.answer);
    StabPtr s = Create();
    ASSERT_EQ(s->initialize(&reader, nullptr, nullptr, nullptr, lens, RunParams(), KeypointText().c_str()), 0);
    EXPECT_EQ(s->processNextFrame(), c.result) << c.answer;
    EXPECT_EQ(s->getProcessedCount(), 0) << c.answer;
  }
}

TEST(StabilizerInterface, InitializeRefusals) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  FakeReader reader(FlatFrames(1));
  const std::string text = KeypointText();
  StabCtrlParams params = RunParams();
  {
    StabPtr s = Create();
    EXPECT_EQ(s->initialize(nullptr, &reader, nullptr, nullptr, lens, params, text.c_str()), 13);
    EXPECT_EQ(s->processNextFrame(), 13);  // still uninitialised
    EXPECT_EQ(s->initialize(&reader, nullptr, nullptr, nullptr, lens, nullptr, text.c_str()), 13);
  }
  {
    StabCtrlParams hybrid = params;
    hybrid.hybrid_mode = 1;
    StabPtr s = Create();
    EXPECT_EQ(s->initialize(&reader, nullptr, nullptr, nullptr, lens, hybrid, text.c_str()), 13);
  }
  {
    FakeSink active(0);
    StabPtr s = Create();
    EXPECT_EQ(s->initialize(&reader, nullptr, &active, nullptr, lens, params, text.c_str()), 3);
    // Without one_pass the sink is not taken.
    params.one_pass = 0;
    FakeSink ignored(0);
    StabPtr t = Create();
    EXPECT_EQ(t->initialize(&reader, nullptr, &ignored, nullptr, lens, params, text.c_str()), 0);
    EXPECT_EQ(t->finish(true), 0);
    EXPECT_EQ(ignored.asked + ignored.closed, 0);
  }
}

TEST(StabilizerInterface, SinkAskedAsFramesLeaveTheWindow) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  StabCtrlParams params = RunParams();
  params.stab_mode = -1;  // period 3: a frame leaves the window two frames later
  const std::string text = KeypointText();
  {
    FakeReader reader(FlatFrames(6));  // no keypoints: every pair too few, still 0
    FakeSink sink(100);
    StabPtr s = Create();
    ASSERT_EQ(s->initialize(&reader, nullptr, &sink, nullptr, lens, params, text.c_str()), 0);
    EXPECT_EQ(sink.asked, 1);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(s->processNextFrame(), 0) << i;
    EXPECT_EQ(sink.asked, 1 + 4);  // frames 0-3 left while frames 2-5 were processed
    EXPECT_EQ(s->finish(false), 0);
    EXPECT_EQ(sink.asked, 6);
    EXPECT_EQ(s->finish(true), 0);
    EXPECT_EQ(sink.asked, 7);
    EXPECT_EQ(sink.closed, 2);
    EXPECT_EQ(s->finish(false), 1);
    EXPECT_EQ(sink.closed, 2);
  }
  {
    FakeReader reader(FlatFrames(3));
    FakeSink sink(1);  // active once a frame would be handed over
    StabPtr s = Create();
    ASSERT_EQ(s->initialize(&reader, nullptr, &sink, nullptr, lens, params, text.c_str()), 0);
    EXPECT_EQ(s->processNextFrame(), 0);
    EXPECT_EQ(s->processNextFrame(), 0);
    EXPECT_EQ(s->processNextFrame(), 3);
  }
}

TEST(StabilizerInterface, HybridRunReadsOnlyKeyFrames) {
  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  IMotionMerger* merger = create_motion_merger();
  ASSERT_NE(merger, nullptr);
  MergerParams mp;
  ASSERT_EQ(merger->setup(mp, 30000.0 / 1001.0, 1), 0);  // key frames every 5
  const std::vector<Triple> samples(8 * 20, Triple{0.01, -0.02, 0.005});
  ASSERT_EQ(merger->mergeMotions(samples.data(), static_cast<int>(samples.size())), 8);
  StabCtrlParams params = RunParams();
  params.hybrid_mode = 1;
  params.end_frame = 8;
  FakeReader reader(FlatFrames(9));
  StabPtr s = Create();
  ASSERT_EQ(s->initialize(&reader, nullptr, nullptr, merger, lens, params, KeypointText().c_str()), 0);
  for (int i = 0; i <= 8; ++i) ASSERT_EQ(s->processNextFrame(), 0) << i;
  EXPECT_EQ(reader.reads, 3);  // frames 0 and 5, and the end frame 8
  Angles last;
  s->getMotion(8, last);
  EXPECT_NE(last.pan, 0.0);  // the gyro's motion, the flat frames giving none
  s.reset();
  merger->release();
}

TEST(StabilizerInterface, LibraryExportsOnlyItsEntryPoints) {
  const std::string path = std::string(HLX_BIN_DIR) + "/libstabcore2.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"create_stabilizer", "create_motion_merger", "calc_corr_motion", "read_opt_info"}) {
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(lib, "_ZN6gorvin10Stabilizer16processNextFrameEv"), nullptr);
  using Create = IStabilizer* (*)(IStabilizer::GUID);
  auto create = reinterpret_cast<Create>(dlsym(lib, "create_stabilizer"));
  ASSERT_NE(create, nullptr);
  IStabilizer* s = create(IStabilizer::kGuid);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->getVersion(), "stabcore ver 2.0.2.3");
  s->release();
  dlclose(lib);
}

}  // namespace
}  // namespace gorvin
