#pragma once
// A neural network run on the CPU: an ONNX model loaded from bytes, inputs
// set by name as float32 tensors, and one run that gives the first output.
// Failures are returned (false with a reason), never thrown.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hlx::ml {

class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Parses the model; a model already loaded is replaced.
  bool Load(std::span<const unsigned char> bytes, std::string* error);
  bool IsLoaded() const;
  // The name of the first output feature; empty before a load.
  std::string FirstOutputName() const;

  // Binds a tensor to the named input for the next run. The values are
  // copied; `data` must hold the product of `shape` elements.
  bool SetInput(const std::string& name, std::span<const int> shape, const float* data, std::string* error);
  // Runs the model and hands back the first output: its shape and values.
  bool Run(std::vector<int>* shape, std::vector<float>* values, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hlx::ml
