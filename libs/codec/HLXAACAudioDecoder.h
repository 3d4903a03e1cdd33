#pragma once
// AAC audio decoder: raw access units of an MP4 audio track in, 16-bit
// interleaved PCM out.
#include <cstdint>

#include "platform/hlx_export.h"

class HLX_EXPORT HLXAACAudioDecoder {
 public:
  // PCM bytes, their count, the number of PCM frames delivered before these,
  // and the user value of Initialize.
  using OutputCallback = void (*)(const void* pcm, std::uint32_t byteCount, std::uint64_t firstFrame, void* user);

  virtual ~HLXAACAudioDecoder();
  // The MP4 audio sample entry as stored ("mp4a" box); a callback may be null.
  virtual bool Initialize(const std::uint8_t* sampleEntry, std::uint32_t entrySize, OutputCallback callback,
                          void* user) = 0;
  // Decodes one access unit (null bytes drain) and, without a callback,
  // copies the PCM into the buffer when it fits; *written is the copied length.
  virtual bool DecodeAndFetch(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount,
                              std::uint8_t* output, std::uint32_t capacity, std::uint32_t* written) = 0;
  // Decodes one access unit; null bytes mean end of stream.
  virtual bool Decode(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount) = 0;
  // Drops what the decoder holds (for a seek).
  virtual void Flush() = 0;

  // A new decoder, owned by the caller; null only when memory ran out.
  static HLXAACAudioDecoder* CreateDecoder();

 protected:
  HLXAACAudioDecoder();
  HLXAACAudioDecoder(const HLXAACAudioDecoder&);
  HLXAACAudioDecoder& operator=(const HLXAACAudioDecoder&);
};
