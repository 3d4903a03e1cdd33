#pragma once
// Synchronous media transforms: the calls a driver makes, the codec
// property interface, and the enumeration that offers the transforms of a
// category.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mf/MFObjects.h"

namespace hlx::mf {

// Codec properties of a transform.
class CodecApi {
 public:
  virtual ~CodecApi() = default;
  // S_OK when the property is supported, S_FALSE when not.
  virtual HRESULT IsSupported(CodecProperty property) = 0;
  virtual HRESULT GetValue(CodecProperty property, CodecValue* value) = 0;
  virtual HRESULT SetValue(CodecProperty property, const CodecValue& value) = 0;
};

// One output slot of ProcessOutput: the driver passes a sample (when the
// transform does not provide its own) or none, and gets the sample back.
struct MFT_OUTPUT_DATA_BUFFER {
  std::uint32_t dwStreamID = 0;
  std::shared_ptr<Sample> pSample;
  std::uint32_t dwStatus = 0;
  std::shared_ptr<Attributes> pEvents;
};

class Transform {
 public:
  virtual ~Transform() = default;

  virtual HRESULT GetStreamCount(std::uint32_t* inputCount, std::uint32_t* outputCount) = 0;
  // E_NOTIMPL when the streams have the fixed identifiers 0 .. count - 1.
  virtual HRESULT GetStreamIDs(std::uint32_t inputSize, std::uint32_t* inputIds, std::uint32_t outputSize,
                               std::uint32_t* outputIds) = 0;
  virtual HRESULT GetInputStreamInfo(std::uint32_t stream, MFT_INPUT_STREAM_INFO* info) = 0;
  virtual HRESULT GetOutputStreamInfo(std::uint32_t stream, MFT_OUTPUT_STREAM_INFO* info) = 0;
  virtual HRESULT SetInputType(std::uint32_t stream, const MediaType* type, std::uint32_t flags) = 0;
  virtual HRESULT SetOutputType(std::uint32_t stream, const MediaType* type, std::uint32_t flags) = 0;
  virtual HRESULT GetInputCurrentType(std::uint32_t stream, std::shared_ptr<MediaType>& type) = 0;
  virtual HRESULT GetOutputCurrentType(std::uint32_t stream, std::shared_ptr<MediaType>& type) = 0;
  virtual HRESULT GetOutputStatus(std::uint32_t* flags) = 0;
  virtual HRESULT ProcessMessage(TransformMessage message, std::uintptr_t param) = 0;
  virtual HRESULT ProcessInput(std::uint32_t stream, Sample* sample, std::uint32_t flags) = 0;
  // MF_E_TRANSFORM_NEED_MORE_INPUT when nothing can be produced yet.
  virtual HRESULT ProcessOutput(std::uint32_t flags, std::uint32_t count, MFT_OUTPUT_DATA_BUFFER* buffers,
                                std::uint32_t* status) = 0;
  // The transform's codec properties; null when it has none.
  virtual CodecApi* GetCodecApi() { return nullptr; }
};

// An enumerated transform, not yet made.
class Activate {
 public:
  virtual ~Activate() = default;
  virtual HRESULT ActivateObject(std::unique_ptr<Transform>& transform) = 0;
};

using TransformMaker = std::function<HRESULT(std::unique_ptr<Transform>&)>;

// The transforms of a category whose input and output match the filters
// (a null filter, or one with no subtype, matches any). Transforms
// registered in the process come first, then the built-in ones.
HRESULT MFTEnumEx(TransformCategory category, std::uint32_t flags, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, std::vector<std::unique_ptr<Activate>>& activates);

// Registers a transform for this process (tests put their own in front of
// the built-in ones this way). Returns a number that unregisters it.
std::uint64_t RegisterLocalTransform(TransformCategory category, MFT_REGISTER_TYPE_INFO input,
                                     MFT_REGISTER_TYPE_INFO output, TransformMaker maker);
void UnregisterLocalTransform(std::uint64_t registration);

// The built-in transforms, also reachable directly.
HRESULT CreateAacDecoderTransform(std::unique_ptr<Transform>& transform);
HRESULT CreateAacEncoderTransform(std::unique_ptr<Transform>& transform);
HRESULT CreateH264EncoderTransform(std::unique_ptr<Transform>& transform);

}  // namespace hlx::mf
