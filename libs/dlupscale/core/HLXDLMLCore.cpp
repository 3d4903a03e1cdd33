/*
 * Feeds one tile's half-float luma and the ISO to the network and stores the first output as half
 * floats again. Initialize must come before Evaluate, and each Evaluate overwrites the same output
 * array, so a result has to be used before the next tile starts.
 */
#include "libs/dlupscale/core/HLXDLMLCore.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "libs/dlupscale/kernels/HLXDLKernelMath.h"

HLXDLMLCore::HLXDLMLCore(std::int32_t device, std::span<const unsigned char> model)
    : modelBytes(model), device(device) {}

HLXDLMLCore::~HLXDLMLCore() = default;

std::uint16_t HLXDLMLCore::IsoBits(float iso) {
  if (!std::isfinite(iso)) return 0;
  // Any 32-bit ISO fits; larger magnitudes keep their low bits as well.
  const double t = std::trunc(static_cast<double>(iso));
  // Reducing first keeps the integer cast in range. fmod keeps the sign, so -1 becomes 65535,
  // while 65537 becomes 1.
  const double wrapped = std::fmod(t, 65536.0);
  const auto low = static_cast<std::int64_t>(wrapped < 0 ? wrapped + 65536.0 : wrapped);
  return static_cast<std::uint16_t>(low & 0xFFFF);
}

void HLXDLMLCore::Initialize(int w, int h) {
  if (w <= 0 || h <= 0) HLX_DL_RAISE("bad model size");
  width = w;
  height = h;
  output = MakeDLImageArray<std::uint16_t>(1, w, h);
  // A second call resizes the buffers but keeps the loaded model. After a failed load the member
  // is still null, so a later call tries again.
  if (!model) {
    // The model is parsed on a thread of its own, waited for.
    auto loaded = std::make_unique<hlx::ml::Model>();
    std::string error;
    bool ok = false;
    std::thread loader([&] { ok = loaded->Load(modelBytes, &error); });
    loader.join();
    if (!ok) HLX_DL_RAISE(error);
    model = std::move(loaded);
  }
  inputTensor.assign(std::size_t(w) * std::size_t(h), 0.0f);
  outputTensor.clear();
  if (!model || !model->IsLoaded()) HLX_DL_RAISE("model missing after initialisation");
}

void HLXDLMLCore::Evaluate(const DLImageArrayPtr<std::uint16_t>& modelInput, float iso) {
  if (!model || !output) HLX_DL_RAISE("model core not initialised");
  if (!modelInput || modelInput->onDevice) HLX_DL_RAISE("model input missing");
  const std::size_t n = std::min(inputTensor.size(), modelInput->Count());
  const std::uint16_t* in = modelInput->GetData();
  for (std::size_t i = 0; i < n; ++i) inputTensor[i] = hlxdl::HalfToFloat(in[i]);
  // The integer serves as a bit pattern and is not converted: ISO 800 becomes 0x0320, a subnormal
  // half worth 800 x 2^-24, about 0.0000477.
  isoTensor = hlxdl::HalfToFloat(IsoBits(iso));

  const int inputShape[] = {1, 1, 1, height, width};
  const int isoShape[] = {1, 1, 1};
  std::string error;
  if (!model->SetInput("modelInput", inputShape, inputTensor.data(), &error)) HLX_DL_RAISE(error);
  if (!model->SetInput("iso", isoShape, &isoTensor, &error)) HLX_DL_RAISE(error);
  std::vector<int> shape;
  if (!model->Run(&shape, &outputTensor, &error)) HLX_DL_RAISE(error);

  const std::size_t m = std::min(outputTensor.size(), output->Count());
  std::uint16_t* out = output->GetData();
  for (std::size_t i = 0; i < m; ++i) out[i] = hlxdl::FloatToHalf(outputTensor[i]);
}
