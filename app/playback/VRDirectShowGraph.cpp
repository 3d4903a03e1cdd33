/*
 * Builds, calibrates and tears down the filter graph that plays one clip. LoadMovie stores the
 * status callback, then BuilVRDirectShowGraph adds the filters from source to screen; most steps
 * connect to an output pin that an earlier step left in a member, so their order is fixed. Raw
 * clips pass through a decompressor and a developer, other clips through a decoder and a LUT
 * filter, and both then go through the transform to the video renderer. Filters report through
 * static callbacks that carry the graph's address, and Status hands the codes to the caller.
 * Unload stops the graph and its workers before it releases anything they use.
 */
#include "app/playback/VRDirectShowGraph.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/VRDirectShowCalibHelper.h"
#include "app/playback/VRDirectShowOptraParts.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "libs/filters/AACDecoder.h"
#include "libs/filters/CRawAudioFilter.h"
#include "libs/filters/TVRFltsUids.h"
#include "platform/audio/AudioOutput.h"
#include "platform/com/Runtime.h"
#include "platform/debug/Debug.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/VideoRenderer.h"

namespace hlx::playback {

using namespace hlx::dshow;
using hlx::com::ComPtr;

namespace {

// The name the audio renderer is added under.
constexpr char16_t kAudioRendererName[] = u"Default DirectSound Device";
// All three colour bytes are 0x24 (36), a dark grey, so the order of red and blue makes no
// difference.
constexpr DWORD kBorderColour = 0x242424;

// Registration runs once per process, however many graphs are built, and has to come before the
// first CoCreateInstance in CreateGraphBuilder.
void EnsureLayerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterBuiltInClasses();
    RegisterVideoRendererClass();
    RegisterAudioRendererClass();
  });
}

// A null object gives E_POINTER and leaves `out` as it was; otherwise the old pointer in `out` is
// released before the query.
template <class T>
HRESULT Query(IUnknown* object, REFIID iid, ComPtr<T>& out) {
  if (!object) return E_POINTER;
  return object->QueryInterface(iid, out.ReleaseAndGetVoidAddress());
}

}  // namespace

HLXOptraCalibResult NeutralCalibRecord() { return HLXOptraCalibResult{}; }

// Only 2 and 4 pass unchanged; anything else, such as 0, 3 or 8, becomes 1.
std::uint32_t NormalisedDecodeLevel(std::uint32_t level) { return level == 2 || level == 4 ? level : 1; }

std::uint32_t DevelopmentMode(const VRRAWDevelopSetting& setting) {
  // The output block's quick-development word: 1 full, 2 quick development.
  return setting.decode.words[tvrflts::devword::kQuickDevelop];
}

// The dot is looked for only after the last slash of either kind, so a folder name cannot decide:
// "a.krx\clip" is not raw, while "clip.KrX" is. The file itself is not opened.
bool IsRawClipPath(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  const std::u16string extension = name.substr(dot);
  static constexpr char16_t kRaw[] = u".KRX";
  // The comparison below reads exactly four characters, so any other length must be turned away
  // first.
  if (extension.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char16_t c = extension[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kRaw[i]) return false;
  }
  return true;
}

// Returns the first free pin of the direction after passing over `skip` pins, and connected pins
// count among those passed over. With a connected input A and a free input B, skip 0 and skip 1
// both give B and skip 2 fails. On success the caller owns a reference; on failure `*pin` is null.
HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin, int skip) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!filter) return E_POINTER;
  std::vector<ComPtr<IPin>> pins;
  const HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  int seen = 0;
  for (const ComPtr<IPin>& candidate : pins) {
    PIN_DIRECTION d;
    if (FAILED(candidate->QueryDirection(&d)) || d != direction) continue;
    if (seen++ < skip) continue;
    ComPtr<IPin> peer;
    // ConnectedTo succeeds only on a pin that has a peer, so success here means the pin is taken.
    if (SUCCEEDED(candidate->ConnectedTo(peer.ReleaseAndGetAddressOf()))) continue;
    candidate.CopyTo(pin);
    return S_OK;
  }
  return E_FAIL;
}

// Picks a pin by the media types it offers, not by its name or position. Connected outputs and
// outputs whose types cannot be listed are passed over, so a search made after connecting can give
// another result than one made before.
HRESULT FindOutputPinByMajorType(IBaseFilter* filter, IPin** pin, const GUID& majorType) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!filter) return E_POINTER;
  std::vector<ComPtr<IPin>> pins;
  if (FAILED(filter->EnumPins(&pins))) return E_FAIL;
  for (const ComPtr<IPin>& candidate : pins) {
    PIN_DIRECTION d;
    if (FAILED(candidate->QueryDirection(&d)) || d != PINDIR_OUTPUT) continue;
    ComPtr<IPin> peer;
    if (SUCCEEDED(candidate->ConnectedTo(peer.ReleaseAndGetAddressOf()))) continue;
    std::vector<MediaType> types;
    if (FAILED(candidate->EnumMediaTypes(&types))) continue;
    for (const MediaType& type : types) {
      if (type.majortype == majorType) {
        candidate.CopyTo(pin);
        return S_OK;
      }
    }
  }
  return E_FAIL;
}

// Offers the first free output of `upstream` to the inputs of `downstream` until one accepts. If
// none does, the result of the last Connect comes back, or E_FAIL when there was no free input to
// try.
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream) {
  if (!graph || !upstream || !downstream) return E_POINTER;
  ComPtr<IPin> output;
  HRESULT hr = GetUnconnectedPin(upstream, PINDIR_OUTPUT, output.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  std::vector<ComPtr<IPin>> pins;
  downstream->EnumPins(&pins);
  int inputs = 0;
  for (const ComPtr<IPin>& p : pins) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == PINDIR_INPUT) ++inputs;
  }
  if (inputs == 0) return E_FAIL;
  hr = E_FAIL;
  // `n` counts inputs to pass over, connected ones included, so the same free input can be offered
  // more than once.
  for (int n = 0; n < inputs; ++n) {
    ComPtr<IPin> input;
    if (FAILED(GetUnconnectedPin(downstream, PINDIR_INPUT, input.ReleaseAndGetAddressOf(), n))) continue;
    hr = graph->Connect(output.Get(), input.Get());
    if (SUCCEEDED(hr)) return hr;
  }
  return hr;
}

// S_FALSE means that the state change is still under way; any other result is passed straight
// through. Six waits of 200 ms and five pauses of 20 ms bound the wait at about 1.3 seconds. If
// the graph is still changing then, VFW_S_STATE_INTERMEDIATE is returned, which is a success code
// that FAILED() does not catch.
HRESULT WaitForStateChange(HRESULT result, IMediaControl* control) {
  if (result != S_FALSE || !control) return result;
  OAFilterState state;
  HRESULT hr = control->GetState(200, &state);
  for (int more = 0; hr == VFW_S_STATE_INTERMEDIATE && more < 5; ++more) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hr = control->GetState(200, &state);
  }
  return hr;
}

// Raw or MP4 is decided once, from the extension, and the later steps follow m_raw. No filter is
// created before LoadMovie.
VRDirectShowGraph::VRDirectShowGraph(const VRDSLoadRequest& request, VRVideoWindow videoWindow,
                                     hlx::ui::WindowId timecodeWindow)
    : m_request(request),
      m_clipPath(request.clipPath),
      m_videoWindow(videoWindow),
      m_timecodeWindow(timecodeWindow),
      m_raw(IsRawClipPath(request.clipPath)) {}

// The header entries are freed after Unload because the decompressor and the developer were handed
// this table. They come from calloc, hence free.
VRDirectShowGraph::~VRDirectShowGraph() {
  Unload();
  for (RawHeaderEntry& entry : m_entries) {
    std::free(const_cast<void*>(entry.data));
    entry.data = nullptr;
  }
}

// The callback is stored before the build starts, so that reports made during the build, such as a
// failed open, already reach the caller.
bool VRDirectShowGraph::LoadMovie(const std::atomic<bool>* cancel, VRDSStatusCallback callback, void* user) {
  {
    std::lock_guard guard(m_callbackLock);
    m_callback = callback;
    m_callbackUser = user;
  }
  // The lens values go into a copy; m_request keeps the settings as requested, and CalibOptra
  // reads them from there later.
  VRRAWDevelopSetting develop = m_request.developSetting;
  develop.calibration = m_request.optraSetting.adjustParams;
  return BuilVRDirectShowGraph(m_request.optraSetting, develop, m_request.processor, m_request.sdk,
                               m_request.resumeFrame, m_request.calibrate, cancel);
}

// The settings arrive by value, so the build can adjust them without touching m_request. A failed
// step leaves the earlier filters in their members, and Unload or the destructor releases them.
bool VRDirectShowGraph::BuilVRDirectShowGraph(VROptraSetting optra, VRRAWDevelopSetting develop,
                                              OptraProcessorChoice processor, KrxSdkFunc sdk,
                                              std::int32_t resumeFrame, std::int32_t calibrate,
                                              const std::atomic<bool>* cancel) {
  // Each failed step is named on the debug channel.
  const auto failed = [](const char* step) {
    hlx::debug::Output(std::string("VRDirectShowGraph: the build failed at ") + step + "\n");
    return false;
  };
  if (!CreateGraphBuilder()) return failed("the graph");
  if (!AddParserFilter(sdk, resumeFrame)) return failed("the parser");
  if (!AddDecoderFilter(optra, develop, sdk)) return failed("the decoder");
  if (m_raw) {
    // Full development works at level 1 whatever was asked: mode 1 with level 4 gives the
    // developer level 1, while mode 2 with level 4 keeps 4. This must come before the developer
    // and transform steps, which receive `optra`.
    if (DevelopmentMode(develop) == 1) optra.decodeLevel = 1;
    if (!AddDevelopFilter(optra, develop, processor, sdk, calibrate)) return failed("the developer");
  } else if (!AddLUTFilter()) {
    return failed("the LUT filter");
  }
  if (!AddOptraFilter(optra, processor, calibrate)) return failed("the transform filter");
  if (!AddRendererFilter()) return failed("the video renderer");
  if (!AddTimeCodeRenderFilter()) return failed("the time-code renderer");
  // AddParserFilter set both flags. A clip without sound or a machine without an output gets no
  // audio filters, and a failed audio step does not fail the build.
  if (m_hasAudio && m_audioDevice) {
    // Without a working audio path the clip plays silent.
    if (!AddAudioDecoderFilter() || !AddAudioRenderFilter()) DropAudioFilters();
  }
  // failed() answers false, so the result is true only when the display setup succeeded.
  return SetupVideoDisplay(cancel) || failed("the display");
}

bool VRDirectShowGraph::CreateGraphBuilder() {
  EnsureLayerClasses();
  // S_FALSE means that COM was already initialised on this thread, so the extra count is given
  // back at once. A first initialisation is left standing, because the objects created below need
  // it.
  if (hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED) == S_FALSE) hlx::com::CoUninitialize();
  ComPtr<IUnknown> unknown;
  if (FAILED(hlx::com::CoCreateInstance(CLSID_FilterGraph, nullptr,
                                        hlx::com::CLSCTX_INPROC_SERVER | hlx::com::CLSCTX_INPROC_HANDLER,
                                        hlx::com::IID_IUnknown, unknown.ReleaseAndGetVoidAddress())))
    return false;
  return SUCCEEDED(Query(unknown.Get(), IID_IGraphBuilder, m_graph));
}

// Creates a filter and adds it to m_graph, which must already exist. On failure `filter` is empty,
// so no member keeps a filter that the graph does not have.
HRESULT VRDirectShowGraph::CreateFilter(const GUID& clsid, ComPtr<IBaseFilter>& filter, const char16_t* name) {
  HRESULT hr = hlx::com::CoCreateInstance(clsid, nullptr, hlx::com::CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          filter.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) {
    hlx::debug::Output("VRDirectShowGraph: cannot create " + hlx::com::GuidToString(clsid) + "\n");
    return hr;
  }
  hr = m_graph->AddFilter(filter.Get(), name);
  if (FAILED(hr)) filter.Reset();
  return hr;
}

// Tells both sides: the main window through a posted message and the caller of LoadMovie through
// status code 3.
void VRDirectShowGraph::ReportOpenFailure() {
  VRPostToMainWindow(kVRMsgErrorClipRead, nullptr);
  Status(3);
}

// Besides opening the clip, this step collects what later steps rely on: the sound flags, the
// time-code data, the raw header entries and the parser's time-code and audio pins.
bool VRDirectShowGraph::AddParserFilter(const KrxSdkFunc& sdk, std::int32_t resumeFrame) {
  if (FAILED(CreateFilter(m_raw ? tvrflts::CLSID_CRawParseFilter : tvrflts::CLSID_TVRParseFilter, m_parser, nullptr)))
    return false;
  ComPtr<IFileSourceFilter> source;
  if (FAILED(Query(m_parser.Get(), IID_IFileSourceFilter, source))) return false;
  const HRESULT loaded = source->Load(m_clipPath.c_str(), nullptr);
  // Only E_FAIL is reported to the user as an unreadable clip; other errors end the build with
  // just the debug line.
  if (loaded == E_FAIL) {
    ReportOpenFailure();
    return false;
  }
  if (FAILED(loaded)) return false;
  m_audioDevice = hlx::audio::HasAudioOutput();

  if (m_raw) {
    if (FAILED(Query(m_parser.Get(), tvrflts::IID_ICRawParserFilter, m_rawParserIf))) return false;
    m_rawParserIf->SetEndCallback(&VRDirectShowGraph::ParserStatus, this);
    const bool openFailed = m_rawParserIf->LoadClip(m_clipPath.c_str(), sdk) == E_FAIL;
    // The order matters: the parser first fills in the lengths, then each entry gets a zeroed
    // buffer of that length, and only then can GetHeaderEntries fill the buffers. An entry of
    // length 0 gets a null pointer.
    m_rawParserIf->GetHeaderEntrySizes(m_entries.data());
    for (RawHeaderEntry& entry : m_entries) {
      std::free(const_cast<void*>(entry.data));
      entry.data = entry.length > 0 ? std::calloc(entry.length, 1) : nullptr;
    }
    m_rawParserIf->GetHeaderEntries(m_entries.data());
    // A start at any frame but 0 stops the video from the outset; the MP4 branch uses SetHoldVideo
    // for the same case.
    if (resumeFrame != 0) m_rawParserIf->SetVideoStopped(true);
    m_hasAudio = m_rawParserIf->HasAudio();
    m_rawParserIf->GetTimecodeInfo(&m_timecodeInfo);
    // The audio pin is required even when the clip has no sound; m_hasAudio only decides whether
    // it gets connected.
    const bool pins =
        SUCCEEDED(FindOutputPinByMajorType(m_parser.Get(), m_parserTimecodePin.ReleaseAndGetAddressOf(),
                                           tvrflts::MEDIATYPE_QRAWTimecode)) &&
        SUCCEEDED(FindOutputPinByMajorType(m_parser.Get(), m_parserAudioPin.ReleaseAndGetAddressOf(), MEDIATYPE_Audio));
    // The raw SDK could not open the clip: the user hears of it as of a
    // file that cannot be read, and the build fails as the MP4 path does.
    if (openFailed) {
      ReportOpenFailure();
      return false;
    }
    return pins;
  }

  if (FAILED(Query(m_parser.Get(), tvrflts::IID_ITVRParserFilter, m_parserIf))) return false;
  m_parserIf->SetCallback(&VRDirectShowGraph::ParserStatus, this);
  m_parserIf->GetVideoParameterSets(&m_parameterSets);
  m_parserIf->GetAudioConfiguration(&m_audioConfigs);
  m_hasAudio = m_parserIf->HasAudio();
  m_parserIf->GetTimecodeInfo(&m_timecodeInfo);
  if (resumeFrame != 0) m_parserIf->SetHoldVideo(true);
  if (FAILED(FindOutputPinByMajorType(m_parser.Get(), m_parserTimecodePin.ReleaseAndGetAddressOf(),
                                      tvrflts::MEDIATYPE_TVRTimecode)))
    return false;
  m_parserIf2 = m_parserIf;
  return SUCCEEDED(FindOutputPinByMajorType(m_parser.Get(), m_parserAudioPin.ReleaseAndGetAddressOf(), MEDIATYPE_Audio));
}

// Connects the decoder to the parser's first free output, then leaves the decoder's video pin in
// m_decoderVideoPin for the developer or the LUT filter.
bool VRDirectShowGraph::AddDecoderFilter(const VROptraSetting& optra, const VRRAWDevelopSetting& develop,
                                         const KrxSdkFunc& sdk) {
  if (FAILED(CreateFilter(m_raw ? tvrflts::CLSID_CRawDecompressFilter : tvrflts::CLSID_CMovieDecodeFilter, m_decoder,
                          nullptr)))
    return false;
  if (FAILED(ConnectFilters(m_graph.Get(), m_parser.Get(), m_decoder.Get()))) return false;
  if (m_raw) {
    if (FAILED(Query(m_decoder.Get(), tvrflts::IID_IRawDecompressFilter, m_decompressIf))) return false;
    m_decompressIf->SetErrorCallback(&VRDirectShowGraph::FilterStatus, reinterpret_cast<std::int64_t>(this));
    m_decompressIf->CreateProcessRef(sdk);
    m_decompressIf->SetHeaderEntries(m_entries.data());
    // `optra` still carries the requested level at this point, so full development has to be
    // checked here separately.
    m_decompressIf->SetDecodeOption(DevelopmentMode(develop) == 1 ? 1 : NormalisedDecodeLevel(optra.decodeLevel));
  } else {
    if (FAILED(Query(m_decoder.Get(), tvrflts::IID_IMoveiDecodeFilter, m_decodeIf))) return false;
    m_decodeIf->SetNotifyCallback(&VRDirectShowGraph::FilterStatus, reinterpret_cast<std::int64_t>(this));
    // The decoder takes the parameter sets from the stream; the list is
    // handed over and dropped as the design has it.
    std::vector<std::int64_t> unused;
    m_decodeIf->GetSampleTable(&unused);
    m_parameterSets.clear();
  }
  return SUCCEEDED(FindOutputPinByMajorType(m_decoder.Get(), m_decoderVideoPin.ReleaseAndGetAddressOf(), MEDIATYPE_Video));
}

bool VRDirectShowGraph::AddDevelopFilter(const VROptraSetting& optra, const VRRAWDevelopSetting& develop,
                                         const OptraProcessorChoice& processor, const KrxSdkFunc& sdk,
                                         std::int32_t calibrate) {
  if (FAILED(CreateFilter(tvrflts::CLSID_CRawDevFilter, m_developer, nullptr))) return false;
  if (FAILED(Query(m_developer.Get(), tvrflts::IID_ICRawDevFilter, m_devIf))) return false;
  m_devIf->SetNotifyCallback(&VRDirectShowGraph::FilterStatus, reinterpret_cast<std::int64_t>(this));
  m_devIf->SetMetadataBlocks(m_entries.data());
  ComPtr<IPin> input;
  if (FAILED(GetUnconnectedPin(m_developer.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf()))) return false;
  // The connection uses the pin kept by AddDecoderFilter, so that step must have succeeded.
  if (FAILED(m_graph->Connect(m_decoderVideoPin.Get(), input.Get()))) return false;
  m_devIf->CreateProcessRef(&processor, sdk);
  m_devIf->SetDevelopSettings(&develop);
  // With a calibration to come the requested lens values are held back; the calibration helper
  // sets the developer's values when it installs its result.
  if (calibrate == 0) m_devIf->SetLensMetadata(&optra.adjustParams);
  m_devIf->SetSizeCallback(&VRDirectShowGraph::DevelopedSize, reinterpret_cast<std::int64_t>(this));
  m_devIf->SetDecodeLevel(static_cast<std::int32_t>(NormalisedDecodeLevel(optra.decodeLevel)));
  // A missing output pin shows when the transform is connected.
  FindOutputPinByMajorType(m_developer.Get(), m_videoPin.ReleaseAndGetAddressOf(), MEDIATYPE_Video);
  return true;
}

bool VRDirectShowGraph::AddLUTFilter() {
  if (FAILED(CreateFilter(tvrflts::CLSID_TVRLUTFilter, m_lut, nullptr))) return false;
  if (FAILED(Query(m_lut.Get(), tvrflts::IID_ITVRLUTFilter, m_lutIf))) return false;
  ComPtr<IPin> input;
  if (FAILED(GetUnconnectedPin(m_lut.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf()))) return false;
  if (FAILED(m_graph->Connect(m_decoderVideoPin.Get(), input.Get()))) return false;
  // A LUT value of 0 selects mode true. CalibOptra restores the mode with the same expression, so
  // the two must stay alike.
  m_lutIf->SetLutMode(m_request.lutValue == 0);
  m_lutIf->SetNotifyCallback(&VRDirectShowGraph::FilterStatus, reinterpret_cast<std::int64_t>(this));
  return SUCCEEDED(FindOutputPinByMajorType(m_lut.Get(), m_videoPin.ReleaseAndGetAddressOf(), MEDIATYPE_Video));
}

// Sets up the renderer with its own presenter and connects it to the transform's output. It must
// run after AddOptraFilter, which precedes it in the build, because m_optraOutputPin is needed at
// the end.
bool VRDirectShowGraph::AddRendererFilter() {
  if (FAILED(hlx::com::CoCreateInstance(CLSID_EnhancedVideoRenderer, nullptr, hlx::com::CLSCTX_ALL, IID_IBaseFilter,
                                        m_renderer.ReleaseAndGetVoidAddress())))
    return false;
  if (FAILED(m_graph->AddFilter(m_renderer.Get(), u"Enhanced Video Renderer"))) return false;
  ComPtr<CUICustomPresenter> presenter;
  // Attach takes over the reference that Create returns; adding another would keep the presenter
  // alive after the last release.
  presenter.Attach(CUICustomPresenter::Create());
  if (!presenter) return false;
  // Failures from here on drop m_display, so no half-configured display stays in the member. The
  // other members wait for Unload.
  const auto fail = [this] {
    m_display.Reset();
    return false;
  };
  ComPtr<IMFVideoRenderer> setup;
  if (FAILED(Query(m_renderer.Get(), IID_IMFVideoRenderer, setup))) return fail();
  // The presenter has to be installed before the renderer is connected. The null first argument
  // keeps the renderer's default mixer.
  if (FAILED(setup->InitializeRenderer(nullptr, presenter.Get()))) return fail();
  presenter->OnClockStart(0, 0);
  if (FAILED(Query(presenter.Get(), IID_ICUICustomPresenter, m_presenter))) return fail();
  m_presenter->SetEventCallback(&VRDirectShowGraph::PresenterStatus, reinterpret_cast<std::int64_t>(this));
  ComPtr<IMFGetService> services;
  if (FAILED(Query(m_renderer.Get(), IID_IMFGetService, services))) return fail();
  if (FAILED(services->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                  m_display.ReleaseAndGetVoidAddress())))
    return fail();
  if (FAILED(Query(m_renderer.Get(), IID_IQualProp, m_qualProp))) return fail();
  m_display->SetBorderColor(kBorderColour);
  m_display->SetVideoWindow(m_videoWindow.surface);
  // The interface is only tested for and let go at once; a renderer without it fails the step.
  ComPtr<IEVRFilterConfig> config;
  if (FAILED(Query(m_renderer.Get(), IID_IEVRFilterConfig, config))) return fail();
  config.Reset();
  if (FAILED(GetUnconnectedPin(m_renderer.Get(), PINDIR_INPUT, m_rendererPin.ReleaseAndGetAddressOf()))) return fail();
  if (FAILED(m_graph->Connect(m_optraOutputPin.Get(), m_rendererPin.Get()))) return fail();
  return true;
}

// Connects the sound decoder to the parser's audio pin and keeps its output pin for
// AddAudioRenderFilter. After a failure the filter may remain in the graph, and the build then
// calls DropAudioFilters to take it out.
bool VRDirectShowGraph::AddAudioDecoderFilter() {
  if (FAILED(CreateFilter(m_raw ? tvrflts::CLSID_CRawAudioFilter : tvrflts::CLSID_AACDecoder, m_audioDecoder, nullptr)))
    return false;
  ComPtr<IPin> input;
  if (FAILED(GetUnconnectedPin(m_audioDecoder.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf()))) return false;
  if (FAILED(m_graph->Connect(m_parserAudioPin.Get(), input.Get()))) return false;
  if (m_raw) {
    ComPtr<tvrflts::ICRawAudioDecodeFilter> audio;
    if (FAILED(Query(m_audioDecoder.Get(), tvrflts::IID_ICRawAudioDecodeFilter, audio))) return false;
    audio->SetCallback(&VRDirectShowGraph::ParserStatus, this);
    audio->SetAudioConfiguration(&m_audioConfigs);
  } else {
    ComPtr<tvrflts::IAudioDecodeFilter> audio;
    if (FAILED(Query(m_audioDecoder.Get(), tvrflts::IID_IAudioDecodeFilter, audio))) return false;
    audio->SetCallback(&VRDirectShowGraph::ParserStatus, this);
    audio->SetAudioConfiguration(&m_audioConfigs);
  }
  return SUCCEEDED(GetUnconnectedPin(m_audioDecoder.Get(), PINDIR_OUTPUT, m_audioDecoderOutputPin.ReleaseAndGetAddressOf()));
}

bool VRDirectShowGraph::AddAudioRenderFilter() {
  // The audio layer's renderer plays on the default sink of the server the
  // probe found.
  if (FAILED(CreateFilter(CLSID_DSoundRender, m_audioRenderer, kAudioRendererName))) return false;
  ComPtr<IPin> input;
  // A format the output cannot play leaves the renderer unconnected: that
  // is a failed audio step, not a silent renderer left in the graph.
  if (FAILED(GetUnconnectedPin(m_audioRenderer.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf())) ||
      FAILED(m_graph->Connect(m_audioDecoderOutputPin.Get(), input.Get())))
    return false;
  return SUCCEEDED(Query(m_audioRenderer.Get(), IID_IBasicAudio, m_basicAudio));
}

// Takes out whatever the failed audio steps left behind, the renderer before the decoder. Either
// may be missing, for example when the decoder could not be created, so each is checked. The video
// part of the graph is not touched.
void VRDirectShowGraph::DropAudioFilters() {
  hlx::debug::Output("VRDirectShowGraph: the clip plays without sound\n");
  m_basicAudio.Reset();
  m_audioDecoderOutputPin.Reset();
  for (ComPtr<IBaseFilter>* filter : {&m_audioRenderer, &m_audioDecoder}) {
    if (*filter) m_graph->RemoveFilter(filter->Get());
    filter->Reset();
  }
}

bool VRDirectShowGraph::SetupVideoDisplay(const std::atomic<bool>* cancel) {
  if (FAILED(Query(m_graph.Get(), IID_IMediaControl, m_control))) return false;
  // Seeking is optional: a graph that cannot seek in media time leaves m_seeking empty and the
  // setup goes on. The control and event interfaces are required.
  if (SUCCEEDED(Query(m_graph.Get(), IID_IMediaSeeking, m_seeking)) &&
      FAILED(m_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)))
    m_seeking.Reset();
  if (FAILED(Query(m_graph.Get(), IID_IMediaEventEx, m_events))) {
    m_control.Reset();
    return false;
  }
  // A cancelled build gets no event notifications, so its events are not posted to the window. The
  // step still succeeds, and m_events is empty from here on.
  if (cancel && cancel->load()) {
    m_events.Reset();
  } else {
    m_events->SetNotifyCallback(&VRDirectShowGraph::GraphNotify, this);
    m_events->SetNotifyWindow(static_cast<LONG_PTR>(m_videoWindow.id), static_cast<LONG>(kVRMsgGraphEvent), 0);
  }
  if (!m_display) return true;
  SIZE native, aspect;
  mf::MFVideoNormalizedRect source;
  // Without a usable native size a null source is passed, which leaves the source rectangle
  // unchanged and sets only the destination. A client area of 1280 by 720 gives the destination 0,
  // 0, 1280, 720.
  const bool sized = SUCCEEDED(m_display->GetNativeVideoSize(&native, &aspect)) && native.cx > 0 && native.cy > 0;
  RECT destination;
  SIZE client;
  if (m_videoWindow.surface && m_videoWindow.surface->GetClientSize(&client)) destination = RECT{0, 0, client.cx, client.cy};
  m_display->SetVideoPosition(sized ? &source : nullptr, &destination);
  return true;
}

// Runs once; later calls, including the destructor's, return S_OK at once. The result speaks only
// for the stop: it is E_FAIL when there was no control interface, although everything is still
// released.
HRESULT VRDirectShowGraph::Unload() {
  if (m_unloaded) return S_OK;
  // This comes first because it needs m_parserIf and m_presenter, which are released further down.
  ReleaseDiagnosticTexts();
  m_unloaded = true;
  // The graph must stop before its parts go, so an unfinished stop is waited for, within the bound
  // of WaitForStateChange.
  const HRESULT stopped = m_control ? WaitForStateChange(m_control->Stop(), m_control.Get()) : E_FAIL;
  // The transform, developer and decompressor workers end while their filters still exist. The
  // filters' callbacks hold this object's plain address, which keeps nothing alive.
  StopOptraThread();
  if (m_devIf) m_devIf->StopApplyThread();
  if (m_decompressIf) m_decompressIf->StopDecoding();

  // Detaches the window, so that the graph sends it no further event notifications.
  if (m_events) m_events->SetNotifyWindow(0, 0, 0);
  m_display.Reset();
  m_qualProp.Reset();
  m_rendererPin.Reset();
  m_control.Reset();
  m_seeking.Reset();
  m_events.Reset();
  m_basicAudio.Reset();
  for (ComPtr<IPin>* pin : {&m_parserTimecodePin, &m_parserAudioPin, &m_decoderVideoPin, &m_videoPin,
                            &m_optraOutputPin, &m_audioDecoderOutputPin})
    pin->Reset();
  m_parserIf.Reset();
  m_parserIf2.Reset();
  m_decodeIf.Reset();
  m_lutIf.Reset();
  m_rawParserIf.Reset();
  m_decompressIf.Reset();
  m_devIf.Reset();
  {
    // The transform's parts are guarded by m_optraLock, so their release has to take it as well.
    std::lock_guard guard(m_optraLock);
    ReleaseOptraParts();
  }
  for (ComPtr<IBaseFilter>* filter : {&m_parser, &m_decoder, &m_developer, &m_lut, &m_optraFilter, &m_renderer,
                                      &m_timecodeRenderer, &m_audioDecoder, &m_audioRenderer})
    filter->Reset();
  m_presenter.Reset();
  // The graph holds references of its own to the filters added to it, so resetting the members
  // above does not yet free those filters.
  m_graph.Reset();
  return stopped;
}

// Fetches the parser's and the presenter's report lines into local buffers that are dropped on
// return. Counts below 1 or from 1,048,576 upwards are skipped, which bounds the memory used.
void VRDirectShowGraph::ReleaseDiagnosticTexts() {
  if (m_parserIf) {
    const std::int64_t count = m_parserIf->GetMeasureReportCount();
    if (count > 0 && count < (1 << 20)) {
      std::vector<std::array<char16_t, tvrflts::kReportLineChars>> lines(static_cast<std::size_t>(count));
      m_parserIf->GetMeasureReport(reinterpret_cast<char16_t(*)[tvrflts::kReportLineChars]>(lines.data()));
    }
  }
  if (m_presenter) {
    const int count = m_presenter->GetRenderReportCount();
    if (count > 0 && count < (1 << 20)) {
      std::vector<std::u16string> storage(static_cast<std::size_t>(count),
                                          std::u16string(kRenderReportBufferChars, u'\0'));
      // These pointers lead into the strings of `storage`, which must not be resized until
      // GetRenderReport has returned.
      std::vector<char16_t*> buffers;
      for (std::u16string& line : storage) buffers.push_back(line.data());
      m_presenter->GetRenderReport(buffers.data());
    }
  }
}

// Does nothing when no presenter was set up or when Unload has already released it.
void VRDirectShowGraph::DeliverTerminateToRender() {
  if (!m_presenter) return;
  m_presenter->SetReferenceSize(0, 0);
  m_presenter->Terminate();
}

// Pins can be reconnected only in a stopped graph, so Stop comes first. The graph is left stopped,
// and the caller has to start it again.
HRESULT VRDirectShowGraph::ReconnectOptraFilter() {
  if (!m_control || !m_graph) return E_FAIL;
  const HRESULT stopped = m_control->Stop();
  if (FAILED(stopped)) return stopped;
  return m_graph->Reconnect(m_rendererPin.Get());
}

// Lends the filters' interfaces to a helper for a calibration by hand, so the graph must not be
// running. Interfaces of the other path are null. The outcome is read from `values` and `record`;
// the values stay zero when no attempt was answered.
bool VRDirectShowGraph::CalibOptra(VRCalibValues& values, HLXOptraCalibResult& record,
                                   const std::atomic<bool>* cancel) {
  VRDirectShowCalibHelper::Filters filters;
  filters.entry = CalibEntry();
  filters.parser = m_parserIf.Get();
  filters.decoder = m_decodeIf.Get();
  filters.lut = m_lutIf.Get();
  filters.rawParser = m_rawParserIf.Get();
  filters.decompress = m_decompressIf.Get();
  filters.developer = m_devIf.Get();
  VRDirectShowCalibHelper helper(filters);
  if (m_raw) {
    if (m_devIf) {
      // The calibration picture is developed in full at level 1, whatever playback uses, so
      // developer, decompressor and transform are all switched before the grab.
      m_devIf->SetDecodeLevel(1);
      m_devIf->SetQuickDevelop(1);
    }
    if (m_decompressIf) m_decompressIf->SetDecodeOption(1);
    StoreOptraDecodeLevel(1);
    helper.CalibOPtraRaw(m_request, cancel);
    // Only quick development needs restoring, since full development already plays at level 1.
    // With mode 2 and level 4, the developer and the decompressor go to level 1 for the grab and
    // back to 4 afterwards, also when the calibration was cancelled.
    if (DevelopmentMode(m_request.developSetting) == 2) {
      const std::uint32_t level = NormalisedDecodeLevel(m_request.optraSetting.decodeLevel);
      if (m_devIf) {
        m_devIf->SetDecodeLevel(static_cast<std::int32_t>(level));
        m_devIf->SetQuickDevelop(2);
      }
      if (m_decompressIf) m_decompressIf->SetDecodeOption(level);
      StoreOptraDecodeLevel(m_request.optraSetting.decodeLevel);
    }
  } else {
    // The picture for the estimate is converted in mode true, and the clip's own mode is put back
    // whatever the outcome.
    if (m_lutIf) m_lutIf->SetLutMode(true);
    helper.CalibOPtra(m_request, cancel);
    if (m_lutIf) m_lutIf->SetLutMode(m_request.lutValue == 0);
  }
  values = helper.BestValues();
  record = helper.BestRecord();
  return false;
}

// The callback is copied under the lock but called outside it, so it may call back into the graph
// without blocking on that lock. A callback replaced at the same moment can still receive this one
// report.
void VRDirectShowGraph::Status(std::int32_t code) {
  VRDSStatusCallback callback;
  void* user;
  {
    std::lock_guard guard(m_callbackLock);
    callback = m_callback;
    user = m_callbackUser;
  }
  if (callback) callback(code, user);
}

// The integer is the address registered during the build, so the graph has to outlive any filter
// that can still report.
void VRDirectShowGraph::FilterStatus(std::int32_t code, std::int64_t graph) {
  reinterpret_cast<VRDirectShowGraph*>(graph)->Status(code);
}

void VRDirectShowGraph::ParserStatus(std::uint32_t code, void* graph) {
  static_cast<VRDirectShowGraph*>(graph)->Status(static_cast<std::int32_t>(code));
}

// The presenter's 64-bit code is narrowed to 32 bits here, so codes must fit that range to arrive
// unchanged.
void VRDirectShowGraph::PresenterStatus(std::int64_t code, std::int64_t graph) {
  reinterpret_cast<VRDirectShowGraph*>(graph)->Status(static_cast<std::int32_t>(code));
}

// The developer passes the graph's address first, unlike the status callbacks, which pass it last.
void VRDirectShowGraph::DevelopedSize(std::int64_t graph, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t /*again*/) {
  reinterpret_cast<VRDirectShowGraph*>(graph)->ForwardDevelopedSize(width, height);
}

// Posts the event message to the window given to SetNotifyWindow instead of handling the event
// here, so the work happens where that window's messages are read. Without a poster, or when the
// post is refused, the notification is dropped and only the debug line tells of it.
void VRDirectShowGraph::GraphNotify(void* /*graph*/, LONG_PTR window, LONG message, LONG_PTR instance) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster || !poster->Post(static_cast<hlx::ui::WindowId>(window), static_cast<std::uint32_t>(message), 0,
                               static_cast<std::uintptr_t>(instance)))
    hlx::debug::Output("VRDirectShowGraph: a graph event found no window\n");
}

}  // namespace hlx::playback
