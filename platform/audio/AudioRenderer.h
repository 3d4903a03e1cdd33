#pragma once
// The built-in audio renderer (CLSID_DSoundRender), over a PulseAudio
// stream on the default sink.
//
// It takes 16-bit PCM (FORMAT_WaveFormatEx) of any rate and channel count
// on one input pin. Each sample is written to the stream when its start
// time on the graph's clock comes within the stream's latency, so the
// server always holds about one latency of sound ahead of the clock; the
// stream is corked while paused, emptied at the start of a flush and drained
// at the end of the stream before EC_COMPLETE goes to the graph. The
// connection is made when the filter starts streaming; a server that cannot
// be reached then, or is lost while playing, drops the samples and lets the
// stream end as usual. No wait on the server holds the streaming thread for
// longer than the stream's latency, except while paused, when a sample
// waits for the run as a held sample does. IBasicAudio is answered with a volume
// and balance the renderer keeps (the graph only asks for the interface).
#include <cstdint>

#include "platform/dshow/Interfaces.h"

namespace hlx::dshow {

inline constexpr CLSID CLSID_DSoundRender = MakeGuid("{79376820-07D0-11CF-A24D-0020AFD79767}");
inline constexpr IID IID_IBasicAudio = MakeGuid("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}");

// Volume in hundredths of a decibel (0 full, -10000 silent), balance from
// -10000 (left only) to 10000 (right only).
class IBasicAudio : public virtual IUnknown {
 public:
  virtual HRESULT put_Volume(long volume) = 0;
  virtual HRESULT get_Volume(long* volume) = 0;
  virtual HRESULT put_Balance(long balance) = 0;
  virtual HRESULT get_Balance(long* balance) = 0;
};

// How far ahead of the clock samples are written; the stream's buffer, and
// with it its latency, is twice this.
inline constexpr REFERENCE_TIME kAudioLatency = 100 * 10000;  // 100 ms

// Adds CLSID_DSoundRender to this module's built-in table.
void RegisterAudioRendererClass();

// A new renderer, for tests and for the built-in table.
CUnknown* CreateAudioRenderer(IUnknown* outer, HRESULT* result);

// A 16-bit PCM type (FORMAT_WaveFormatEx) of the given rate and channels.
MediaType Pcm16AudioType(std::uint32_t rate, std::uint16_t channels);

}  // namespace hlx::dshow
