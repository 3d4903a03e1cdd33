/*
 * Wraps OpenCV's DNN module so that an ONNX network can be loaded, fed and run without exceptions
 * reaching the caller. Load puts a network and its first output name into the state, SetInput
 * binds tensors to it, and Run computes that output and copies it out. OpenCV reports errors by
 * throwing, so each of these calls catches and turns the exception into false with a reason.
 */
#include "platform/ml/Model.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <cstring>
#include <exception>

namespace hlx::ml {

struct Model::State {
  cv::dnn::Net net;
  std::string output;
  std::vector<std::string> inputs;  // names bound since the last run
  std::vector<cv::Mat> keep;        // their tensors
};

namespace {

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

Model::Model() : state_(std::make_unique<State>()) {}
Model::~Model() = default;

bool Model::Load(std::span<const unsigned char> bytes, std::string* error) {
  // The old model goes before the new bytes are looked at, so a failed load leaves nothing loaded,
  // not the previous network.
  state_ = std::make_unique<State>();
  if (bytes.empty()) return Fail(error, "empty model");
  try {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (net.empty()) return Fail(error, "the model holds no network");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    const std::vector<std::string> outputs = net.getUnconnectedOutLayersNames();
    if (outputs.empty()) return Fail(error, "the model has no output");
    // Stored only once every check has passed, so a loaded network always comes with an output
    // name.
    state_->net = std::move(net);
    state_->output = outputs.front();
    return true;
  } catch (const std::exception& e) {
    state_ = std::make_unique<State>();
    return Fail(error, std::string("model not loaded: ") + e.what());
  }
}

bool Model::IsLoaded() const { return !state_->net.empty(); }

std::string Model::FirstOutputName() const { return state_->output; }

bool Model::SetInput(const std::string& name, std::span<const int> shape, const float* data, std::string* error) {
  if (!IsLoaded()) return Fail(error, "no model loaded");
  if (shape.empty() || data == nullptr) return Fail(error, "empty input " + name);
  for (int d : shape)
    if (d <= 0) return Fail(error, "bad shape for input " + name);
  try {
    // The tensor allocates its own memory in one continuous block, which allows a single copy:
    // shape {1, 2, 3} takes 6 floats, 24 bytes.
    cv::Mat tensor(static_cast<int>(shape.size()), shape.data(), CV_32F);
    std::memcpy(tensor.ptr<float>(), data, tensor.total() * sizeof(float));
    state_->net.setInput(tensor, name);
    state_->inputs.push_back(name);
    state_->keep.push_back(std::move(tensor));
    return true;
  } catch (const std::exception& e) {
    return Fail(error, "input " + name + " refused: " + e.what());
  }
}

bool Model::Run(std::vector<int>* shape, std::vector<float>* values, std::string* error) {
  if (!IsLoaded()) return Fail(error, "no model loaded");
  try {
    cv::Mat out = state_->net.forward(state_->output);
    state_->inputs.clear();
    state_->keep.clear();
    if (out.depth() != CV_32F) return Fail(error, "the output is not float32");
    // The values are read below as one flat range, so a result with gaps between rows is first
    // copied into a continuous one.
    if (!out.isContinuous()) out = out.clone();
    if (shape) shape->assign(out.size.p, out.size.p + out.dims);
    if (values) values->assign(out.ptr<float>(), out.ptr<float>() + out.total());
    return true;
  } catch (const std::exception& e) {
    return Fail(error, std::string("model run failed: ") + e.what());
  }
}

}  // namespace hlx::ml
