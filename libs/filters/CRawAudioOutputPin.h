#pragma once
// The raw parser's audio pin: reads one unit of the first audio track and,
// when the clip has more, the same unit of the second, interleaves them
// into one stream of 16-bit big-endian values (the top 16 bits of 24-bit
// samples) behind the first track's raw frame header, and delivers it.
#include <cstdint>

#include "libs/filters/CRawParserOutputPin.h"

namespace tvrflts {

inline constexpr std::int64_t kRawAudioBufferBytes = 0x28000;

class CRawAudioOutputPin final : public CRawParserOutputPin {
 public:
  CRawAudioOutputPin(HRESULT* result, CRawParseFilter* filter);
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  // Kept for the program's SetEndCallback; this pin never calls it.
  void SetEndCallback(ParserCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

  // The interleaved payload of one unit of each track (`second` may be
  // empty): header of the first, then one big-endian 16-bit value of each
  // track in turn (the top 16 bits of 24-bit samples; little-endian 'sowt'
  // samples turned round); bytes the interleave does not reach are 0xFF.
  static std::vector<std::uint8_t> Interleave(const std::vector<std::uint8_t>& first,
                                              const std::vector<std::uint8_t>& second, bool in24,
                                              bool littleEndian = false);

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override;
  std::int32_t BufferCount() const override { return 30; }

 private:
  std::vector<std::uint8_t> second_;
  ParserCallback callback_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace tvrflts
