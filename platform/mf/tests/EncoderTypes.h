#pragma once
// The H.264 encoder's media types as its tests set them.
#include <cstdint>
#include <memory>

#include "platform/mf/MFTransform.h"

namespace hlx::mf::test {

// An H.264 output type of the size at 25 frames a second.
inline std::shared_ptr<MediaType> H264OutputType(std::uint64_t width, std::uint64_t height) {
  std::shared_ptr<MediaType> out;
  CreateMediaType(out);
  out->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  out->SetFormat(MF_MT_SUBTYPE, MFVideoFormat_H264);
  out->SetUInt64(MF_MT_FRAME_SIZE, (width << 32) | height);
  out->SetUInt64(MF_MT_FRAME_RATE, (25ull << 32) | 1);
  return out;
}

// The NV12 input type that matches an output type.
inline std::shared_ptr<MediaType> NV12InputTypeFor(const MediaType& out) {
  std::shared_ptr<MediaType> in;
  CreateMediaType(in);
  out.CopyAllItemsTo(*in);
  in->SetFormat(MF_MT_SUBTYPE, MFVideoFormat_NV12);
  return in;
}

// A grey NV12 picture of the size at the time.
inline std::shared_ptr<Sample> GreyPicture(std::uint32_t width, std::uint32_t height, std::int64_t time) {
  const std::uint32_t bytes = width * height * 3 / 2;
  std::shared_ptr<Sample> sample;
  std::shared_ptr<MediaBuffer> buffer;
  CreateSample(sample);
  CreateMemoryBuffer(bytes, buffer);
  for (std::uint32_t i = 0; i < bytes; ++i) buffer->Data()[i] = 128;
  buffer->SetCurrentLength(bytes);
  sample->AddBuffer(buffer);
  sample->SetSampleTime(time);
  return sample;
}

// A sample of one buffer of `bytes` bytes at time 0, a picture too short
// for the input type.
inline std::shared_ptr<Sample> ShortPicture(std::uint32_t bytes) {
  std::shared_ptr<Sample> sample;
  std::shared_ptr<MediaBuffer> buffer;
  CreateSample(sample);
  CreateMemoryBuffer(bytes, buffer);
  buffer->SetCurrentLength(bytes);
  sample->AddBuffer(buffer);
  sample->SetSampleTime(0);
  return sample;
}

}  // namespace hlx::mf::test
