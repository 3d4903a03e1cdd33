#pragma once
// The MP4 parser's audio pin into the audio decoder filter, in a real graph
// on clips that Debian's ffmpeg made; the renderer after the decoder is the
// test's choice. The reference PCM is ffmpeg's own decode of the track.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/filters/AACDecoder.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/text/Text.h"

namespace tvrflts::audiotest {

using namespace hlx::dshow;
using namespace tvrflts::testclips;

template <class T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> out;
  EXPECT_EQ(object->QueryInterface(iid, out.ReleaseAndGetVoidAddress()), S_OK);
  return out;
}

inline ComPtr<IPin> PinOf(IBaseFilter* filter, int index) {
  std::vector<ComPtr<IPin>> pins;
  filter->EnumPins(&pins);
  return index < static_cast<int>(pins.size()) ? pins[index] : ComPtr<IPin>();
}

struct CallbackLog {
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> lastCode{0};
  static void Record(std::uint32_t code, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->lastCode = code;
    ++log->calls;
  }
};

// ffmpeg's 16-bit little-endian decode of the clip's first audio track.
inline std::vector<std::int16_t> ReferencePcm(const std::string& path) {
  const Bytes bytes = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -f s16le -");
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// ffmpeg's decode of the AAC units as the parser sends them to the decoder:
// the priming unit that the edit list drops left out, the first kept unit
// twice (once as the preroll unit, whose output is dropped). Empty when a
// tool fails.
inline std::vector<std::int16_t> PrimedReferencePcm(const std::string& path) {
  const Bytes adts = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -c copy -f adts -");
  std::vector<Bytes> units;
  for (std::size_t at = 0; at + 7 <= adts.size();) {
    const std::size_t length =
        (std::size_t{adts[at + 3]} & 3) << 11 | std::size_t{adts[at + 4]} << 3 | adts[at + 5] >> 5;
    if (length < 7 || at + length > adts.size()) return {};
    units.emplace_back(adts.begin() + at, adts.begin() + at + length);
    at += length;
  }
  if (units.size() < 2) return {};
  Bytes primed = units[1];
  for (std::size_t u = 1; u < units.size(); ++u) primed.insert(primed.end(), units[u].begin(), units[u].end());
  const std::string file = path + ".primed.aac";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(primed.data()), static_cast<std::streamsize>(primed.size()));
  }
  const Bytes bytes = CommandBytes("ffmpeg -nostdin -v error -f aac -i " + Quote(file) + " -f s16le -");
  std::remove(file.c_str());
  const std::size_t skip = 1024 * 2 * 2;  // the preroll unit's output: 1024 stereo frames
  if (bytes.size() <= skip) return {};
  std::vector<std::int16_t> pcm((bytes.size() - skip) / 2);
  std::memcpy(pcm.data(), bytes.data() + skip, pcm.size() * 2);
  return pcm;
}

inline std::vector<std::int16_t> AsPcm(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// The largest difference of two equally long runs; -1 when the lengths differ.
inline int WorstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

class AacGraph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RegisterBuiltInClasses();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               builder.ReleaseAndGetVoidAddress()),
              S_OK);
    control = Ask<IMediaControl>(builder.Get(), IID_IMediaControl);
    events = Ask<IMediaEventEx>(builder.Get(), IID_IMediaEventEx);
    HRESULT hr = E_FAIL;
    CUnknown* made = TVRParseFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, parser.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(parser.Get(), u"parser"), S_OK);
    made = AACDecoder::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    decoder = static_cast<AACDecoder*>(static_cast<CBaseFilter*>(made));
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, audio.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(audio.Get(), u"audio decoder"), S_OK);
  }
  void TearDown() override {
    if (control) control->Stop();
    control.Reset();
    events.Reset();
    audio.Reset();
    parser.Reset();
    builder.Reset();
    CoUninitialize();
  }
  // Loads the clip and connects the parser's audio pin to the decoder,
  // which is then set up as the program does: callback, configuration.
  std::string LoadAndConnect(Clip clip) {
    std::string error;
    const std::string path = ClipPath(clip, &error);
    EXPECT_FALSE(path.empty()) << error;
    auto source = Ask<IFileSourceFilter>(parser.Get(), IID_IFileSourceFilter);
    EXPECT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    EXPECT_EQ(builder->Connect(PinOf(parser.Get(), 1).Get(), PinOf(audio.Get(), 0).Get()), S_OK);
    auto custom = Ask<IAudioDecodeFilter>(audio.Get(), IID_IAudioDecodeFilter);
    auto parserCustom = Ask<ITVRParserFilter>(parser.Get(), IID_ITVRParserFilter);
    std::vector<std::vector<std::uint8_t>> configs;
    EXPECT_EQ(parserCustom->GetAudioConfiguration(&configs), S_OK);
    EXPECT_EQ(custom->SetCallback(&CallbackLog::Record, &log), S_OK);
    EXPECT_EQ(custom->SetAudioConfiguration(&configs), S_OK);
    return path;
  }
  // Connects the decoder's output to `renderer`, added under `name`.
  void ConnectRenderer(IBaseFilter* renderer, const char16_t* name) {
    ASSERT_EQ(builder->AddFilter(renderer, name), S_OK);
    ASSERT_EQ(builder->Connect(PinOf(audio.Get(), 1).Get(), PinOf(renderer, 0).Get()), S_OK);
  }
  // The audio pin's seeking, in frames of the clip's video.
  ComPtr<IMediaSeeking> Seeking() {
    ComPtr<IMediaSeeking> s;
    PinOf(parser.Get(), 1)->QueryInterface(IID_IMediaSeeking, s.ReleaseAndGetVoidAddress());
    if (s) s->SetTimeFormat(&TIME_FORMAT_FRAME);
    return s;
  }
  bool WaitForEvent(LONG wanted, std::chrono::milliseconds timeout) {
    LONG code;
    LONG_PTR p1, p2;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == wanted) return true;
    }
    return false;
  }

  CallbackLog log;
  ComPtr<IGraphBuilder> builder;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEventEx> events;
  ComPtr<IBaseFilter> parser, audio;
  AACDecoder* decoder = nullptr;
};

}  // namespace tvrflts::audiotest
