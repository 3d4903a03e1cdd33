// A chain task whose thread the system refuses fails its initialisation:
// handed out, it would never take a sample, and its upstream would wait
// for a free block for ever.
#include <gtest/gtest.h>

#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/tests/ThreadRefusal.h"

namespace {
namespace task_thread_refused_test {

using threadrefusal::Made;

// One pixel takes 4 bytes in the converter's blocks and 6 in the transform's here, so a 64 x 32
// picture needs 8192 and 12288 bytes.
constexpr std::int32_t kW = 64, kH = 32;

// The pointer Create returns is a temporary that is reduced to yes or no, so the caller learns
// whether there was a task but never holds one.
Made PixelConverter() {
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> p(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
  p->blockSize = kW * kH * 4;
  p->blockCount = 2;
  return FBCMovieKitMovieImagePixelConverterTask::Create(p) ? Made::kYes : Made::kNo;
}

Made Transform() {
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p(new FBCMovieKitMovieOptraIFTaskInitParam());
  p->outputWidth = kW;
  p->outputHeight = kH;
  p->blockSize = kW * kH * 6;
  p->blockCount = 2;
  return FBCMovieKitMovieOptraIFTask::Create(p) ? Made::kYes : Made::kNo;
}

Made Decoder() {
  // The folder is set before Create, so that a library lookup made there already goes to the
  // tests' binary directory.
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  return FBCMovieKitMovieDecoderTask::Create(false, false, 1) ? Made::kYes : Made::kNo;
}

struct TaskCase {
  const char* name;
  Made (*initialise)();
};
// GoogleTest finds this overload by the argument's type. Without it a failing case would be shown
// as the raw bytes of two pointers.
void PrintTo(const TaskCase& c, std::ostream* out) { *out << c.name; }

class TaskWithoutThread : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskWithoutThread, IsNotMade) { threadrefusal::ExpectRefused(GetParam().initialise); }

// The last argument turns each case's name into the test's suffix. GoogleTest takes letters,
// digits and underscores there and needs every suffix to be different.
INSTANTIATE_TEST_SUITE_P(Tasks, TaskWithoutThread,
                         ::testing::Values(TaskCase{"PixelConverter", &PixelConverter}, TaskCase{"Transform", &Transform},
                                           TaskCase{"Decoder", &Decoder}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace task_thread_refused_test
}  // namespace
