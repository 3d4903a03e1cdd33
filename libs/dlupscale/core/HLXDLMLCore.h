#pragma once
// Runs the upscaler's network for one tile pipeline: the tile's luma (half
// floats, widened to float32 at the model's boundary) and the frame's ISO in,
// the refined luma (half floats again) out. The model runs on the CPU.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "libs/dlupscale/core/DLImageArray.h"
#include "platform/ml/Model.h"

class HLXDLMLCore {
 public:
  // `model` is the network's ONNX bytes; they must outlive the core.
  HLXDLMLCore(std::int32_t device, std::span<const unsigned char> model);
  virtual ~HLXDLMLCore();

  void Initialize(int width, int height);
  void Evaluate(const DLImageArrayPtr<std::uint16_t>& modelInput, float iso);
  DLImageArrayPtr<std::uint16_t> GetOutput() { return output; }

  // The ISO as the "iso" element holds it: the value truncated toward zero,
  // its low 16 bits taken as the element's bit pattern (800 gives 0x0320).
  static std::uint16_t IsoBits(float iso);

 private:
  std::span<const unsigned char> modelBytes;
  std::unique_ptr<hlx::ml::Model> model;
  std::vector<float> inputTensor;   // [1, 1, 1, height, width]
  float isoTensor = 0.0f;           // [1, 1, 1]
  std::vector<float> outputTensor;  // the first output
  DLImageArrayPtr<std::uint16_t> output;
  std::int32_t device;
  int width = 0, height = 0;
};
