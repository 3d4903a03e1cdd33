#pragma once
// The interfaces between the video renderer, its mixer and a presenter, and
// the surface a presenter draws on.
//
// The renderer owns a mixer stage that turns its input frames into the
// presenter's samples; the presenter looks the mixer, the clock and the
// event sink up through the renderer's service lookup, schedules the
// samples on the clock and draws them onto a video surface. Samples and
// media types are the media transform layer's objects.
#include <cstdint>
#include <memory>

#include "platform/dshow/Interfaces.h"
#include "platform/mf/MFObjects.h"
#include "platform/mf/MFTransform.h"

namespace hlx::dshow {

using ULONG_PTR = std::uintptr_t;

// Results of the presenter protocol.
inline constexpr HRESULT MF_E_INVALIDREQUEST = MakeResult(0xC00D36B2u);
inline constexpr HRESULT MF_E_NOT_INITIALIZED = MakeResult(0xC00D36B6u);
inline constexpr HRESULT MF_E_NO_MORE_TYPES = MakeResult(0xC00D36B9u);
inline constexpr HRESULT MF_E_UNSUPPORTED_SERVICE = MakeResult(0xC00D36BAu);
inline constexpr HRESULT MF_E_SHUTDOWN = MakeResult(0xC00D3E85u);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = MakeResult(0xC00D6D60u);
inline constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = MakeResult(0xC00D6D61u);
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = MakeResult(0xC00D6D72u);
// A surface that can no longer be drawn on answers one of these.
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeResult(0x88760827u);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeResult(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICEREMOVED = MakeResult(0x88760870u);
inline constexpr HRESULT D3DERR_DEVICEHUNG = MakeResult(0x88760874u);

// Classes, services and interfaces.
inline constexpr CLSID CLSID_EnhancedVideoRenderer = MakeGuid("{FA10746C-9B63-4B6C-BC49-FC300EA5F256}");
inline constexpr GUID MR_VIDEO_RENDER_SERVICE = MakeGuid("{1092A86C-AB1A-459A-A336-831FBC4D11FF}");
inline constexpr GUID MR_VIDEO_MIXER_SERVICE = MakeGuid("{073CD2FC-6CF4-40B7-8859-E89552C841F8}");
inline constexpr GUID MR_VIDEO_ACCELERATION_SERVICE = MakeGuid("{EFEF5175-5C7D-4CE2-BBBD-34FF8BCA6554}");
inline constexpr IID IID_IMFGetService = MakeGuid("{FA993888-4383-415A-A930-DD472A8CF6F7}");
inline constexpr IID IID_IMFTopologyServiceLookup = MakeGuid("{FA993889-4383-415A-A930-DD472A8CF6F7}");
inline constexpr IID IID_IMFTopologyServiceLookupClient = MakeGuid("{FA99388A-4383-415A-A930-DD472A8CF6F7}");
inline constexpr IID IID_IMFVideoDeviceID = MakeGuid("{A38D9567-5A9C-4F3C-B293-8EB415B279BA}");
inline constexpr IID IID_IMFVideoPresenter = MakeGuid("{29AFF080-182A-4A5D-AF3B-448F3A6346CB}");
inline constexpr IID IID_IMFClockStateSink = MakeGuid("{F6696E82-74F7-4F3D-A178-8A5E09C3659F}");
inline constexpr IID IID_IMFVideoDisplayControl = MakeGuid("{A490B1E4-AB84-4D31-A1B2-181E03B1077A}");
inline constexpr IID IID_IQualProp = MakeGuid("{1BD0ECB0-F8E2-11CE-AAC6-0020AF0B99A3}");
inline constexpr IID IID_IMFAsyncCallback = MakeGuid("{A27003CF-2354-4F2A-8D6A-AB7CFF15437E}");
inline constexpr IID IID_IMFClock = MakeGuid("{2EB1E945-18B8-4139-9B1A-D5D584818530}");
inline constexpr IID IID_IMFTransform = MakeGuid("{BF94C121-5B05-4E6F-8000-BA598961414D}");
inline constexpr IID IID_IMFVideoRenderer = MakeGuid("{DFDFD197-A9CA-43D8-B341-6AF3503792CD}");
inline constexpr IID IID_IEVRFilterConfig = MakeGuid("{83E91E85-82C1-4EA7-801D-85DC50B75086}");
inline constexpr IID IID_IDirect3DDeviceManager9 = MakeGuid("{A0CADE0F-06D5-4CF4-A1C7-F3CDD725AA75}");
inline constexpr IID IID_IDirect3DDevice9 = MakeGuid("{D0223B96-BF7A-43FD-92BD-A43B0D82B9EB}");

// Service lookup kinds.
inline constexpr DWORD MF_SERVICE_LOOKUP_GLOBAL = 5;
// SetOutputType flag: only check whether the type would be taken.
inline constexpr DWORD MFT_SET_TYPE_TEST_ONLY = 0x1;

// Presenter messages.
enum MFVP_MESSAGE_TYPE : DWORD {
  MFVP_MESSAGE_FLUSH = 0,
  MFVP_MESSAGE_INVALIDATEMEDIATYPE = 1,
  MFVP_MESSAGE_PROCESSINPUTNOTIFY = 2,
  MFVP_MESSAGE_BEGINSTREAMING = 3,
  MFVP_MESSAGE_ENDSTREAMING = 4,
  MFVP_MESSAGE_ENDOFSTREAM = 5,
  MFVP_MESSAGE_STEP = 6,
  MFVP_MESSAGE_CANCELSTEP = 7,
};

// The clock start offset meaning "go on from where the clock is".
inline constexpr LONGLONG PRESENTATION_CURRENT_POSITION = 0x7FFFFFFFFFFFFFFFLL;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  bool operator==(const RECT&) const = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};

// The presentation clock in 100-ns units.
class IMFClock : public virtual IUnknown {
 public:
  virtual HRESULT GetCorrelatedTime(DWORD reserved, LONGLONG* clockTime, LONGLONG* systemTime) = 0;
};

// The mixer as a presenter drives it: output types, the output type, output
// into the presenter's sample, and its attributes (the zoom rectangle).
class IMFTransform : public virtual IUnknown {
 public:
  virtual HRESULT GetOutputAvailableType(DWORD stream, DWORD index, std::shared_ptr<mf::MediaType>& type) = 0;
  // A null type clears the output type.
  virtual HRESULT SetOutputType(DWORD stream, const mf::MediaType* type, DWORD flags) = 0;
  virtual HRESULT GetOutputCurrentType(DWORD stream, std::shared_ptr<mf::MediaType>& type) = 0;
  virtual HRESULT ProcessOutput(DWORD flags, DWORD count, mf::MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) = 0;
  virtual HRESULT GetAttributes(std::shared_ptr<mf::Attributes>& attributes) = 0;
};

class IMFGetService : public virtual IUnknown {
 public:
  virtual HRESULT GetService(REFGUID service, REFIID iid, void** object) = 0;
};

class IMFTopologyServiceLookup : public virtual IUnknown {
 public:
  // `objects` has room for *count answers; *count receives how many came.
  virtual HRESULT LookupService(DWORD type, DWORD index, REFGUID service, REFIID iid, void** objects,
                                DWORD* count) = 0;
};

class IMFTopologyServiceLookupClient : public virtual IUnknown {
 public:
  virtual HRESULT InitServicePointers(IMFTopologyServiceLookup* lookup) = 0;
  virtual HRESULT ReleaseServicePointers() = 0;
};

class IMFVideoDeviceID : public virtual IUnknown {
 public:
  virtual HRESULT GetDeviceID(IID* deviceId) = 0;
};

class IMFClockStateSink : public virtual IUnknown {
 public:
  virtual HRESULT OnClockStart(LONGLONG systemTime, LONGLONG startOffset) = 0;
  virtual HRESULT OnClockStop(LONGLONG systemTime) = 0;
  virtual HRESULT OnClockPause(LONGLONG systemTime) = 0;
  virtual HRESULT OnClockRestart(LONGLONG systemTime) = 0;
  virtual HRESULT OnClockSetRate(LONGLONG systemTime, float rate) = 0;
};

class IMFVideoPresenter : public IMFClockStateSink {
 public:
  virtual HRESULT ProcessMessage(DWORD message, ULONG_PTR param) = 0;
  virtual HRESULT GetCurrentMediaType(std::shared_ptr<mf::MediaType>& type) = 0;
};

class IVideoSurface;

class IMFVideoDisplayControl : public virtual IUnknown {
 public:
  virtual HRESULT GetNativeVideoSize(SIZE* video, SIZE* aspectRatio) = 0;
  virtual HRESULT GetIdealVideoSize(SIZE* minimum, SIZE* maximum) = 0;
  virtual HRESULT SetVideoPosition(const mf::MFVideoNormalizedRect* source, const RECT* destination) = 0;
  virtual HRESULT GetVideoPosition(mf::MFVideoNormalizedRect* source, RECT* destination) = 0;
  virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
  virtual HRESULT GetAspectRatioMode(DWORD* mode) = 0;
  virtual HRESULT SetVideoWindow(IVideoSurface* window) = 0;
  virtual HRESULT GetVideoWindow(IVideoSurface** window) = 0;
  virtual HRESULT RepaintVideo() = 0;
  virtual HRESULT GetCurrentImage() = 0;
  // 0x00BBGGRR, as a colour reference.
  virtual HRESULT SetBorderColor(DWORD color) = 0;
  virtual HRESULT GetBorderColor(DWORD* color) = 0;
  virtual HRESULT SetRenderingPrefs(DWORD flags) = 0;
  virtual HRESULT GetRenderingPrefs(DWORD* flags) = 0;
  virtual HRESULT SetFullscreen(bool fullscreen) = 0;
  virtual HRESULT GetFullscreen(bool* fullscreen) = 0;
};

class IQualProp : public virtual IUnknown {
 public:
  virtual HRESULT get_FramesDroppedInRenderer(int* frames) = 0;
  virtual HRESULT get_FramesDrawn(int* frames) = 0;
  virtual HRESULT get_AvgFrameRate(int* rate) = 0;  // hundredths of frames per second
  virtual HRESULT get_Jitter(int* jitter) = 0;
  virtual HRESULT get_AvgSyncOffset(int* offset) = 0;
  virtual HRESULT get_DevSyncOffset(int* offset) = 0;
};

class IMFAsyncCallback : public virtual IUnknown {
 public:
  virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
  virtual HRESULT Invoke(IUnknown* result) = 0;
};

// The renderer's set-up: a presenter (and, unused here, a mixer) of the
// caller's own.
class IMFVideoRenderer : public virtual IUnknown {
 public:
  virtual HRESULT InitializeRenderer(IUnknown* mixer, IMFVideoPresenter* presenter) = 0;
};

class IEVRFilterConfig : public virtual IUnknown {
 public:
  virtual HRESULT SetNumberOfStreams(DWORD streams) = 0;
  virtual HRESULT GetNumberOfStreams(DWORD* streams) = 0;
};

// Pixels to put on a surface: RGB32 rows (blue, green, red, unused).
struct SurfaceFrame {
  const BYTE* pixels = nullptr;
  LONG stride = 0;  // bytes from one row to the next
  LONG width = 0;
  LONG height = 0;
};

// The surface a presenter draws on, standing for the video window and its
// display device. Calls come from the presenter's threads.
class IVideoSurface {
 public:
  virtual ~IVideoSurface() = default;
  // The drawable size in pixels; false when it cannot be read.
  virtual bool GetClientSize(SIZE* size) = 0;
  // Fills the whole surface with `border` (0xFFRRGGBB), then puts the
  // `source` rectangle of `frame` (when there is one) into `destination`,
  // scaled by nearest pixels. Answers one of the D3DERR_ results when the
  // surface can no longer be drawn on.
  virtual HRESULT Present(const SurfaceFrame* frame, const RECT& source, const RECT& destination,
                          std::uint32_t border) = 0;
};

}  // namespace hlx::dshow
