#include "libs/filters/TVRFltsModule.h"

#include "libs/filters/AACDecoder.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/CRawAudioFilter.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/filters/TVRTimecodeRenderer.h"
#include "libs/filters/TVRParseFilter.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

const REGPINTYPES kVideoQrawMovie = {&MEDIATYPE_Video, &MEDIASUBTYPE_QRAWMovie};
const REGPINTYPES kVideoQrawDecompressed = {&MEDIATYPE_Video, &MEDIASUBTYPE_QRAWDecompressed};
const REGPINTYPES kVideoRgb32 = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32};
const REGPINTYPES kVideoRgb24 = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
const REGPINTYPES kVideoNv12 = {&MEDIATYPE_Video, &MEDIASUBTYPE_NV12};
const REGPINTYPES kVideoH264 = {&MEDIATYPE_Video, &MEDIASUBTYPE_H264};
const REGPINTYPES kVideoMpeg2 = {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO};
const REGPINTYPES kAudioPcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const REGPINTYPES kAudioAny = {&MEDIATYPE_Audio, &GUID_NULL};
const REGPINTYPES kQrawTimecode = {&MEDIATYPE_QRAWTimecode, &MEDIASUBTYPE_QRAWMovie};
const REGPINTYPES kTvrTimecode = {&MEDIATYPE_TVRTimecode, &MEDIASUBTYPE_TVRTimecode};

// Pin records: name, rendered, output, zero, many, connects-to filter and
// pin, one media type.
constexpr REGFILTERPINS InputPin(const REGPINTYPES* type, const char16_t* peer = u"Output", bool rendered = false) {
  return {u"Input", rendered, false, false, false, &CLSID_NULL, peer, 1, type};
}
constexpr REGFILTERPINS OutputPin(const char16_t* name, const REGPINTYPES* type, const char16_t* peer) {
  return {name, false, true, false, false, &CLSID_NULL, peer, 1, type};
}

const REGFILTERPINS kRawParsePins[] = {
    OutputPin(u"OutQRAWMv", &kVideoQrawMovie, u"Input"),
    OutputPin(u"OutTvrAd", &kAudioPcm, u"Input"),
    OutputPin(u"OutQRAWTc", &kQrawTimecode, u"Input"),
};
const REGFILTERPINS kRawDecompressPins[] = {InputPin(&kVideoQrawMovie),
                                            OutputPin(u"output", &kVideoQrawDecompressed, u"input")};
const REGFILTERPINS kRawDevPins[] = {InputPin(&kVideoQrawDecompressed), OutputPin(u"output", &kVideoRgb32, u"input")};
const REGFILTERPINS kRawTimecodePins[] = {InputPin(&kQrawTimecode, u"Output", true)};
const REGFILTERPINS kRawAudioPins[] = {InputPin(&kAudioAny, nullptr), OutputPin(u"Output", &kAudioPcm, nullptr)};
// The MP4 parser registers its audio pin with the video type; the pin
// itself offers audio.
const REGFILTERPINS kParsePins[] = {
    OutputPin(u"OutTvrMv", &kVideoMpeg2, u"Input"),
    OutputPin(u"OutTvrAd", &kVideoMpeg2, u"Input"),
    OutputPin(u"OutTvrTc", &kTvrTimecode, u"Input"),
};
const REGFILTERPINS kDecodePins[] = {InputPin(&kVideoH264), OutputPin(u"output", &kVideoNv12, u"input")};
const REGFILTERPINS kLutPins[] = {InputPin(&kVideoNv12), OutputPin(u"output", &kVideoRgb24, u"input")};
const REGFILTERPINS kOptraPins[] = {InputPin(&kVideoRgb24), OutputPin(u"output", &kVideoRgb32, u"input")};
const REGFILTERPINS kAacPins[] = {InputPin(&kAudioAny, nullptr), OutputPin(u"Output", &kAudioPcm, nullptr)};
const REGFILTERPINS kTimecodePins[] = {InputPin(&kTvrTimecode, u"Output", true)};

template <std::size_t N>
constexpr AMOVIESETUP_FILTER Setup(const CLSID& clsid, const char16_t* name, DWORD merit,
                                   const REGFILTERPINS (&pins)[N]) {
  return {&clsid, name, merit, static_cast<unsigned>(N), pins};
}

const AMOVIESETUP_FILTER kSetups[kFilterClassCount] = {
    Setup(CLSID_CRawParseFilter, u"Tovin RAW Movie Parser", MERIT_NORMAL, kRawParsePins),
    Setup(CLSID_CRawDecompressFilter, u"Tovin RAW Movie Decompress Filter", MERIT_UNLIKELY, kRawDecompressPins),
    Setup(CLSID_CRawDevFilter, u"Tovin RAW Movie Developer Filter", MERIT_UNLIKELY, kRawDevPins),
    Setup(CLSID_CRawTimecodeRenderer, u"Tovin RAW Timecode Renderer", MERIT_NORMAL, kRawTimecodePins),
    Setup(CLSID_CRawAudioFilter, u"Raw Audio filter", MERIT_NORMAL, kRawAudioPins),
    Setup(CLSID_TVRParseFilter, u"Tovin VR Video Parser", MERIT_NORMAL, kParsePins),
    Setup(CLSID_CMovieDecodeFilter, u"Tovin VR Movie Decoder", MERIT_UNLIKELY, kDecodePins),
    Setup(CLSID_TVRLUTFilter, u"Tovin VR LUT Convert Filter", MERIT_UNLIKELY, kLutPins),
    Setup(CLSID_TVROptraFilter, u"Tovin VR Optra Filter", MERIT_UNLIKELY, kOptraPins),
    Setup(CLSID_AACDecoder, u"AAC Decoder", MERIT_NORMAL, kAacPins),
    Setup(CLSID_TVRTimecodeRenderer, u"Tovin VR Timecode Renderer", MERIT_NORMAL, kTimecodePins),
};

// Template name, class, creation function (wired by each filter), init
// routine (none), setup data.
const CFactoryTemplate kTemplates[kFilterClassCount] = {
    {u"Tovin RAW Movie Parser", &CLSID_CRawParseFilter, &CRawParseFilter::CreateInstance, nullptr, &kSetups[0]},
    {u"Tovin RAW Movie Decompress Filter", &CLSID_CRawDecompressFilter, &CRawDecompressFilter::CreateInstance, nullptr,
     &kSetups[1]},
    {u"Tovin RAW Movie Developer Filter", &CLSID_CRawDevFilter, &CRawDevFilter::CreateInstance, nullptr, &kSetups[2]},
    {u"Tovin RAW Timecode Renderer", &CLSID_CRawTimecodeRenderer, &CRawTimecodeRenderer::CreateInstance, nullptr, &kSetups[3]},
    {u"Raw Audio Filter", &CLSID_CRawAudioFilter, &CRawAudioFilter::CreateInstance, nullptr, &kSetups[4]},
    {u"Tovin VR Video Parser", &CLSID_TVRParseFilter, &TVRParseFilter::CreateInstance, nullptr, &kSetups[5]},
    {u"Tovin VR Movie Decoder", &CLSID_CMovieDecodeFilter, &CMovieDecodeFilter::CreateInstance, nullptr, &kSetups[6]},
    {u"Tovin VR LUT Convert Filter", &CLSID_TVRLUTFilter, &TVRLUTFilter::CreateInstance, nullptr, &kSetups[7]},
    {u"Tovin VR Optra Filter", &CLSID_TVROptraFilter, &TVROptraFilter::CreateInstance, nullptr, &kSetups[8]},
    {u"Audio Decoder", &CLSID_AACDecoder, &AACDecoder::CreateInstance, nullptr, &kSetups[9]},
    {u"Tovin VR Timecode Renderer", &CLSID_TVRTimecodeRenderer, &TVRTimecodeRenderer::CreateInstance, nullptr, &kSetups[10]},
};

}  // namespace

const CFactoryTemplate* FactoryTemplates() { return kTemplates; }

std::string ModulePath() { return hlx::dynlib::ModulePathOf(reinterpret_cast<const void*>(&ModulePath)); }

HRESULT RegisterFilterServer(bool doRegister, const std::string& modulePath) {
  return AMovieDllRegisterServer2(doRegister, kTemplates, kFilterClassCount, modulePath);
}

HRESULT GetFilterClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return hlx::com::E_POINTER;
  *object = nullptr;
  if (iid != hlx::com::IID_IUnknown && iid != hlx::com::IID_IClassFactory) return hlx::com::E_NOINTERFACE;
  for (const CFactoryTemplate& entry : kTemplates) {
    if (*entry.m_ClsID != clsid) continue;
    if (!entry.m_lpfnNew) return hlx::com::CLASS_E_CLASSNOTAVAILABLE;
    return GetTemplateClassObject(&entry, 1, clsid, iid, object);
  }
  return hlx::com::CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadModule() { return hlx::com::ModuleCanUnloadNow(); }

void RunInitRoutines(bool loading) {
  for (const CFactoryTemplate& entry : kTemplates)
    if (entry.m_lpfnInit) entry.m_lpfnInit(loading, entry.m_ClsID);
}

}  // namespace tvrflts
