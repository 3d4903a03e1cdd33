/*
 * Runs the wrapper against a small ONNX file whose path the build supplies through a macro. One
 * test follows the normal order of load, bind and run and compares the numbers; the other makes
 * each step fail and expects false instead of an exception.
 */
#include "platform/ml/Model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> ReadTestModel() {
  std::ifstream in(HLX_ML_TEST_MODEL, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MlModel, RunsBothNamedInputsAndGivesTheFirstOutput) {
  const std::vector<unsigned char> bytes = ReadTestModel();
  // A file that cannot be opened reads as an empty vector, which is caught here.
  ASSERT_FALSE(bytes.empty());
  hlx::ml::Model model;
  std::string error;
  ASSERT_TRUE(model.Load(bytes, &error)) << error;
  EXPECT_EQ(model.FirstOutputName(), "sum");
  const int shape[] = {1, 2, 3};
  const float a[] = {1, 2, 3, 4, 5, 6};
  const float b[] = {0.5f, 0, -1, 0, 0, 100};
  ASSERT_TRUE(model.SetInput("a", shape, a, &error)) << error;
  ASSERT_TRUE(model.SetInput("b", shape, b, &error)) << error;
  std::vector<int> outShape;
  std::vector<float> out;
  ASSERT_TRUE(model.Run(&outShape, &out, &error)) << error;
  EXPECT_EQ(outShape, (std::vector<int>{1, 2, 3}));
  // Each value is 2a + b, such as 2 * 6 + 100 = 112. Swapped inputs would give 206 there, so the
  // names are shown to matter.
  EXPECT_EQ(out, (std::vector<float>{2.5f, 4, 5, 8, 10, 112}));
}

TEST(MlModel, FailuresAreReturned) {
  hlx::ml::Model model;
  std::string error;
  const int shape[] = {1, 2, 3};
  const float a[6] = {};
  // Nothing is loaded yet, so binding and running are both refused.
  EXPECT_FALSE(model.SetInput("a", shape, a, &error));
  EXPECT_FALSE(model.Run(nullptr, nullptr, &error));
  const std::vector<unsigned char> junk = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(model.Load(junk, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(model.IsLoaded());
  EXPECT_FALSE(model.Load({}, &error));

  ASSERT_TRUE(model.Load(ReadTestModel(), &error)) << error;
  // A zero dimension is refused although a model is loaded and the name is valid.
  const int zero[] = {1, 0, 3};
  EXPECT_FALSE(model.SetInput("a", zero, a, &error));
}

}  // namespace
