/*
 * Declares the object behind CreateDecoder, which owns the transform wrapper and keeps the
 * client's callback, the running PCM frame count and the buffer lent during DecodeAndFetch.
 */
#pragma once
#include <deque>
#include <memory>

#include "libs/codec/HLXAACAudioDecoder.h"
#include "libs/codec/HLXMediaFoundationAACAudioDecoder.h"

class HLXAACAudioDecoderImpl final : public HLXAACAudioDecoder {
 public:
  // The wrapper may be null when no transform could be had; every
  // operation then fails.
  explicit HLXAACAudioDecoderImpl(std::unique_ptr<HLXMediaFoundationAACAudioDecoder> wrapper);
  ~HLXAACAudioDecoderImpl() override;

  bool Initialize(const std::uint8_t* sampleEntry, std::uint32_t entrySize, OutputCallback callback,
                  void* user) override;
  bool DecodeAndFetch(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount,
                      std::uint8_t* output, std::uint32_t capacity, std::uint32_t* written) override;
  bool Decode(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount) override;
  void Flush() override;

  std::uint64_t DeliveredFrames() const { return deliveredFrames_; }
  const HLXMediaFoundationAACAudioDecoder* Wrapper() const { return wrapper_.get(); }

 private:
  // Static to fit the wrapper's plain function pointer; user carries the decoder object.
  static void OnOutput(hlx::mf::Sample* sample, const HLXPendingFrame* frame, void* user);
  void Deliver(hlx::mf::Sample* sample);

  std::unique_ptr<HLXMediaFoundationAACAudioDecoder> wrapper_;
  // Gains an entry per access unit submitted and loses one per output; Flush empties it.
  std::deque<std::int64_t> queue_;
  // Counts PCM frames, not access units, and keeps running across Flush.
  std::uint64_t deliveredFrames_ = 0;
  OutputCallback callback_ = nullptr;
  void* user_ = nullptr;
  // Not owned; null except while DecodeAndFetch runs.
  std::uint8_t* fetchBuffer_ = nullptr;
  std::uint32_t fetchCapacity_ = 0;
  std::uint32_t fetchedLength_ = 0;
  bool initialized_ = false;
};
