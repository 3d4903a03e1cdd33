#include "platform/audio/AudioRenderer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/com/Runtime.h"
#include "platform/dshow/Renderer.h"

namespace hlx::dshow {

namespace {

// Offsets into a FORMAT_WaveFormatEx block.
constexpr std::size_t kWaveFormatTag = 0;
constexpr std::size_t kWaveChannels = 2;
constexpr std::size_t kWaveRate = 4;
constexpr std::size_t kWaveBytesPerSecond = 8;
constexpr std::size_t kWaveBlockAlign = 12;
constexpr std::size_t kWaveBits = 14;
constexpr std::size_t kWaveSize = 18;
constexpr std::uint16_t kWavePcm = 1;

constexpr auto kLatency = std::chrono::microseconds(kAudioLatency / 10);
constexpr auto kConnectLimit = std::chrono::milliseconds(1000);
constexpr auto kPoll = std::chrono::milliseconds(2);

class CAudioRenderer final : public CBaseRenderer, public IBasicAudio {
 public:
  explicit CAudioRenderer(HRESULT* result) : CBaseRenderer(CLSID_DSoundRender, u"Audio renderer", nullptr, result) {}
  ~CAudioRenderer() override { Close(); }

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT CheckMediaType(const MediaType& type) override {
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
        type.formattype != FORMAT_WaveFormatEx || type.cbFormat() < 16) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const auto channels = type.Read<std::uint16_t>(kWaveChannels);
    const auto rate = type.Read<std::uint32_t>(kWaveRate);
    if (type.Read<std::uint16_t>(kWaveFormatTag) != kWavePcm || type.Read<std::uint16_t>(kWaveBits) != 16 ||
        channels == 0 || channels > PA_CHANNELS_MAX || rate == 0 || rate > PA_RATE_MAX ||
        type.Read<std::uint16_t>(kWaveBlockAlign) != channels * 2) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
  }

  HRESULT SetMediaType(const MediaType& type) override {
    std::lock_guard hold(paLock_);
    channels_ = type.Read<std::uint16_t>(kWaveChannels);
    rate_ = type.Read<std::uint32_t>(kWaveRate);
    return S_OK;
  }

  HRESULT OnStartStreaming() override {
    Open();
    return S_OK;  // without a server the samples are dropped
  }
  HRESULT OnStopStreaming() override {
    Close();
    return S_OK;
  }

  HRESULT Stop() override {
    abortWrites_ = true;  // a write waiting for room gives up and lets the stream close
    const HRESULT hr = CBaseRenderer::Stop();
    abortWrites_ = false;
    return hr;
  }
  HRESULT Pause() override {
    const HRESULT hr = CBaseRenderer::Pause();
    Cork(true);
    return hr;
  }
  HRESULT Run(REFERENCE_TIME start) override {
    Cork(false);
    return CBaseRenderer::Run(start);
  }

  // Each sample is due one latency before its time.
  HRESULT PrepareReceive(IMediaSample* sample) override {
    const HRESULT hr = CBaseRenderer::PrepareReceive(sample);
    if (hr == S_OK && haveTime_) {
      std::lock_guard lock(m_RendererLock);
      sampleStart_ -= kAudioLatency;
    }
    return hr;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) return S_OK;
    const LONG length = sample->GetActualDataLength();
    if (length > 0) Write(data, static_cast<std::size_t>(length));
    return S_OK;
  }

  HRESULT BeginFlush() override {
    abortWrites_ = true;
    const HRESULT hr = CBaseRenderer::BeginFlush();
    std::lock_guard hold(paLock_);
    if (Usable()) {
      pa_threaded_mainloop_lock(loop_);
      if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
      pa_threaded_mainloop_unlock(loop_);
    }
    return hr;
  }

  HRESULT EndFlush() override {
    abortWrites_ = false;
    return CBaseRenderer::EndFlush();
  }

  HRESULT EndOfStream() override {
    if (State() == State_Running && !m_pInputPin->IsFlushing()) Drain();
    return CBaseRenderer::EndOfStream();
  }

  // IBasicAudio: kept, not applied.
  HRESULT put_Volume(long volume) override {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    return S_OK;
  }
  HRESULT get_Volume(long* volume) override {
    if (!volume) return E_POINTER;
    *volume = volume_;
    return S_OK;
  }
  HRESULT put_Balance(long balance) override {
    if (balance < -10000 || balance > 10000) return E_INVALIDARG;
    balance_ = balance;
    return S_OK;
  }
  HRESULT get_Balance(long* balance) override {
    if (!balance) return E_POINTER;
    *balance = balance_;
    return S_OK;
  }

 private:
  // Callers hold paLock_.
  bool Usable() const {
    return loop_ != nullptr && stream_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
  }

  // Waits, with the main loop unlocked, until `done` holds (asked with the
  // loop locked) or the limit passes.
  template <class Done>
  bool WaitLocked(Done done, std::chrono::microseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(kPoll);
      pa_threaded_mainloop_lock(loop_);
    }
    return true;
  }

  void Open() {
    std::lock_guard hold(paLock_);
    if (loop_ != nullptr || channels_ == 0) return;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return;
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
      return;
    }
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Halvista");
    bool ready = false;
    if (context_ != nullptr && pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      ready = WaitLocked(
                  [&] {
                    const pa_context_state_t s = pa_context_get_state(context_);
                    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                  },
                  kConnectLimit) &&
              pa_context_get_state(context_) == PA_CONTEXT_READY;
    }
    if (ready) {
      pa_sample_spec format{PA_SAMPLE_S16LE, rate_, static_cast<std::uint8_t>(channels_)};
      pa_channel_map map;
      pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_WAVEEX);
      stream_ = pa_stream_new(context_, "Playback", &format, &map);
      if (stream_ != nullptr) {
        // Room for twice what is written ahead of the clock, so that a
        // server slow to start or to ask for more does not make samples wait.
        const std::uint32_t bytes = static_cast<std::uint32_t>(pa_usec_to_bytes(2 * kLatency.count(), &format));
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = bytes;
        // An underrun stops the stream until one write-ahead span is held
        // again, rather than skipping what comes late.
        attr.prebuf = bytes / 2;
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0) {
          WaitLocked(
              [&] {
                const pa_stream_state_t s = pa_stream_get_state(stream_);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
              },
              kConnectLimit);
        }
      }
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  void Close() {
    std::lock_guard hold(paLock_);
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

  // Called on the graph's state changes, as Open and Close are, so the
  // stream cannot go away meanwhile; it does not wait for a write that is
  // waiting for room (a write into a corked stream waits for the uncork).
  void Cork(bool cork) {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (Usable() && pa_stream_is_corked(stream_) != (cork ? 1 : 0)) {
      if (pa_operation* op = pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  // Writes as the stream takes it; what finds no room while the stream's
  // buffer (two write-ahead spans) plays out is dropped.
  void Write(const BYTE* data, std::size_t size) {
    std::lock_guard hold(paLock_);
    if (loop_ == nullptr) return;
    const std::size_t frame = static_cast<std::size_t>(channels_) * 2;
    size -= size % frame;
    pa_threaded_mainloop_lock(loop_);
    auto deadline = std::chrono::steady_clock::now() + 2 * kLatency;
    while (size > 0 && Usable()) {
      std::size_t room = pa_stream_writable_size(stream_);
      if (room == static_cast<std::size_t>(-1)) break;
      room -= room % frame;
      if (room == 0) {
        if (abortWrites_) break;
        // While paused the stream plays nothing, so a full buffer stays
        // full: the sample waits for the run, as a held sample does.
        if (pa_stream_is_corked(stream_) == 1) {
          deadline = std::chrono::steady_clock::now() + 2 * kLatency;
        } else if (std::chrono::steady_clock::now() >= deadline) {
          break;
        }
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(kPoll);
        pa_threaded_mainloop_lock(loop_);
        continue;
      }
      const std::size_t n = std::min(room, size);
      if (pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
      data += n;
      size -= n;
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  // Plays out what the stream holds, for at most two latencies.
  void Drain() {
    std::lock_guard hold(paLock_);
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    if (Usable()) {
      int done = 0;
      pa_operation* op = pa_stream_drain(
          stream_, [](pa_stream*, int, void* flag) { *static_cast<int*>(flag) = 1; }, &done);
      if (op != nullptr) {
        WaitLocked([&] { return done != 0 || !Usable(); }, 2 * kLatency);
        pa_operation_cancel(op);  // a drain not finished by then is left
        pa_operation_unref(op);
      }
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  std::mutex paLock_;  // the stream's objects and format
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::uint16_t channels_ = 0;
  std::uint32_t rate_ = 0;
  std::atomic<bool> abortWrites_{false};  // set while stopping or flushing
  std::atomic<long> volume_{0};
  std::atomic<long> balance_{0};
};

}  // namespace

CUnknown* CreateAudioRenderer(IUnknown* outer, HRESULT* result) {
  if (outer) {
    if (result) *result = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  HRESULT hr = S_OK;
  auto* renderer = new CAudioRenderer(&hr);
  if (result) *result = hr;
  return renderer;
}

void RegisterAudioRendererClass() { AddBuiltInClass(CLSID_DSoundRender, &CreateAudioRenderer); }

MediaType Pcm16AudioType(std::uint32_t rate, std::uint16_t channels) {
  MediaType type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  type.AllocFormatBuffer(kWaveSize);
  type.Write<std::uint16_t>(kWaveFormatTag, kWavePcm);
  type.Write<std::uint16_t>(kWaveChannels, channels);
  type.Write<std::uint32_t>(kWaveRate, rate);
  type.Write<std::uint32_t>(kWaveBytesPerSecond, rate * channels * 2u);
  type.Write<std::uint16_t>(kWaveBlockAlign, static_cast<std::uint16_t>(channels * 2));
  type.Write<std::uint16_t>(kWaveBits, 16);
  type.lSampleSize = static_cast<std::uint32_t>(channels * 2);
  return type;
}

}  // namespace hlx::dshow
