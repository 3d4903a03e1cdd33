/*
 * Connects the graph side of an image-transform filter to its worker: it describes the output type
 * and buffers, and owns the transform, the settings, the pixel pool and the apply thread.
 * updateOptra builds these once the input pin is connected; until then the setters do nothing, and
 * type and buffer negotiation fail. The worker holds plain pointers to the transform and settings
 * and keeps the settings' lock for a whole frame, so a setter that takes that lock lands between
 * two frames. Replacing an object the worker uses goes further: close its gate, wait until it is
 * idle, swap the pointers, open the gate.
 */
#include "libs/filters/TVROptraFilter.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/filters/CRawParserOutputPin.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/filters/TVRParserOutputPin.h"
#include "libs/optra/dll/HLXOptraDLL.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

// VIDEOINFOHEADER2 and the bitmap header inside it.
constexpr std::size_t kRcSource = 0;
// A RECT is four 32-bit values, so the target rectangle starts 16 bytes after the source one;
// right and bottom lie 8 and 12 bytes into each.
constexpr std::size_t kRcTarget = 16;
constexpr std::size_t kAvgTimePerFrame = 40;
// The bitmap header starts here, and the offsets below count from the start of the whole format
// block: the width, 4 bytes into the header, is at 72 + 4 = 76.
constexpr std::size_t kBiSize = 72;
constexpr std::size_t kBiWidth = 76;
constexpr std::size_t kBiHeight = 80;
constexpr std::size_t kBiPlanes = 84;
constexpr std::size_t kBiBitCount = 86;
constexpr std::size_t kBiCompression = 88;
// Written little-endian, so the lowest byte comes first in memory: 0x42 'B', 0x47 'G', 0x52 'R',
// 0x34 '4'.
constexpr std::uint32_t kFourCCBgr4 = 0x34524742u;  // "BGR4"

// Each block must hold the last span of its table below: raw ends at 240 + 8 = 248 of 256, MP4 at
// 512 + 8 = 520, exactly the block's end.
constexpr std::size_t kRawBlockSize = 256;
constexpr std::size_t kMp4BlockSize = kVideoFormatSize;  // 520

// The pipeline's extension fields each layout carries on: (offset, bytes).
struct Span {
  std::size_t at, bytes;
};
// Raw: the value at 112, the clip path at 128, the metadata record and
// video description (160 to 239), the frame-rate pair at 240.
constexpr Span kRawSpans[] = {{112, 4}, {128, 32}, {160, 80}, {240, 8}};
// MP4: the codec kind at 112, the clip path at 136, the log-curve flag at
// 168, the video record copy at 176, the frame rate at 512.
constexpr Span kMp4Spans[] = {{112, 4}, {136, 32}, {168, 1}, {176, 336}, {512, 8}};

// The clip path that rides in the side record of the input type.
std::u16string ClipPathOf(const MediaType& type, bool raw) {
  // The flag decides which record interface is asked for; a type without that record gives an
  // empty path, not an error.
  if (raw) {
    ComPtr<ICRawClipRecord> record;
    if (SUCCEEDED(type.QuerySideRecord(IID_ICRawClipRecord, record.ReleaseAndGetVoidAddress())) && record)
      return record->ClipPath();
    return {};
  }
  ComPtr<ITVRVideoClipRecord> record;
  if (SUCCEEDED(type.QuerySideRecord(IID_ITVRVideoClipRecord, record.ReleaseAndGetVoidAddress())) && record)
    return record->ClipPath();
  return {};
}

}  // namespace

// The caller owns the returned transform. The device number reaches only the CUDA version, and the
// one thread count fills both count arguments.
HLXOptraIF* CreateLibraryTransform(const std::u16string& clipPath, bool cuda, std::int32_t device,
                                   std::uint32_t threads) {
  if (cuda) return HLXOptraDLL::CreateCUDA(clipPath.c_str(), threads, threads, device);
  return HLXOptraDLL::CreateCPU(clipPath.c_str(), threads, threads);
}

TVROptraFilter::TVROptraFilter()
    : QueuedTransformFilter(u"TVROptraFilter", CLSID_TVROptraFilter), factory_(CreateLibraryTransform) {}

CUnknown* TVROptraFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<TVROptraFilter>(result);
}

TVROptraFilter::~TVROptraFilter() {
  TraceEntry(0, "TVROptraFilter::~TVROptraFilter[%d]", __LINE__);
  // The worker has plain pointers to the settings, transform and pool, so it is joined before any
  // of them goes. The settings point at the transform in turn and are dropped ahead of it.
  if (thread_) thread_->StopApplyThread();
  thread_.reset();
  settings_.reset();
  transform_.reset();
  pool_.reset();
}

HRESULT TVROptraFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ITVROptraFilter) return GetInterface(static_cast<ITVROptraFilter*>(this), object);
  return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Offers a single type, at position 0. Its picture size comes from the settings, not from the
// input type, so the output pin cannot negotiate before updateOptra has run.
HRESULT TVROptraFilter::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type || !m_pInput) return E_UNEXPECTED;
  // The output size exists only once updateOptra has made the settings.
  if (!settings_) return E_UNEXPECTED;
  std::uint32_t width = 0, height = 0;
  {
    // Width and height are read under one lock so that they belong to the same setting.
    CmtAutoLock hold(&settings_->Lock());
    width = settings_->OutputWidth();
    height = settings_->OutputHeight();
  }
  const MediaType in = m_pInput->CurrentMediaType();
  MediaType out(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2);
  out.bFixedSizeSamples = true;
  out.lSampleSize = 1;
  const std::size_t size = rawSource_ ? kRawBlockSize : kMp4BlockSize;
  out.AllocFormatBuffer(size);
  std::memset(out.pbFormat(), 0, size);
  // A span is carried over only if both blocks hold it whole; otherwise its bytes stay zero from
  // the memset. With a 256-byte input and the MP4 table, the span at 112 is copied (it ends at
  // 116), but the one at 176 is not (it would end at 512).
  const auto copy = [&](const Span& span) {
    if (in.pbFormat() && in.cbFormat() >= span.at + span.bytes && size >= span.at + span.bytes)
      std::memcpy(out.pbFormat() + span.at, in.pbFormat() + span.at, span.bytes);
  };
  if (rawSource_) {
    for (const Span& span : kRawSpans) copy(span);
  } else {
    for (const Span& span : kMp4Spans) copy(span);
  }
  // Left and top stay zero, so both rectangles cover the full output picture.
  for (const std::size_t rect : {kRcSource, kRcTarget}) {
    out.Write<std::int32_t>(rect + 8, static_cast<std::int32_t>(width));
    out.Write<std::int32_t>(rect + 12, static_cast<std::int32_t>(height));
  }
  out.Write<std::int64_t>(kAvgTimePerFrame, in.Read<std::int64_t>(kAvgTimePerFrame));
  out.Write<std::uint32_t>(kBiSize, 40);
  out.Write<std::int32_t>(kBiWidth, static_cast<std::int32_t>(width));
  out.Write<std::int32_t>(kBiHeight, static_cast<std::int32_t>(height));
  out.Write<std::uint16_t>(kBiPlanes, 1);
  out.Write<std::uint16_t>(kBiBitCount, 32);
  out.Write<std::uint32_t>(kBiCompression, kFourCCBgr4);
  // Hands the input's clip record on, so the next filter can query it from this type as ClipPathOf
  // does here.
  out.SetSideRecord(in.SideRecord());
  *type = out;
  return S_OK;
}

HRESULT TVROptraFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request || !m_pInput) return E_POINTER;
  if (!m_pInput->IsConnected() || !settings_) return E_UNEXPECTED;
  std::uint64_t bytes = 0;
  {
    CmtAutoLock hold(&settings_->Lock());
    // Every converted sample holds 4 bytes a pixel.
    bytes = std::uint64_t{settings_->OutputWidth()} * settings_->OutputHeight() * 4;
  }
  // cbBuffer is a signed 32-bit LONG, hence the upper limit. An output of 3840 x 2160 needs
  // 33,177,600 bytes. The worker's Convert delivers nothing into a sample smaller than the current
  // output size, so this request fixes the largest picture that can pass.
  if (bytes == 0 || bytes > 0x7FFFFFFF) return E_UNEXPECTED;
  request->cBuffers = static_cast<LONG>(KRXStatic::GetInstance().VideoBufferCount());
  request->cbBuffer = static_cast<LONG>(bytes);
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

// Kind 1 makes a CPU transform; kind 2 makes a CUDA one if flags[1] is set and a CPU one if not;
// other kinds give null. The caller takes ownership and must cope with null.
HLXOptraIF* TVROptraFilter::CreateOptraIF(const OptraProcessorChoice& processor) {
  if (!factory_) return nullptr;
  const std::uint32_t n = GetWorkerThreadCount();
  switch (processor.kind) {
    case 1: return factory_(clipPath_, false, -1, n);
    case 2: return processor.flags[1] != 0 ? factory_(clipPath_, true, processor.device, n)
                                           : factory_(clipPath_, false, -1, n);
    default: return nullptr;
  }
}

// Gives the worker the sizes it checks frames against: an input of fewer than width x height x 3
// bytes is refused. Takes the settings' lock itself.
void TVROptraFilter::PassImageSizes() {
  if (!thread_ || !settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  // Raw frames arrive in the scaled size kept by the settings, the others in the size read from
  // the connected type.
  if (settings_->RawSource())
    thread_->SetInputSize(settings_->ScaledInputWidth(), settings_->ScaledInputHeight());
  else
    thread_->SetInputSize(inputWidth_, inputHeight_);
  thread_->SetOutputSize(settings_->OutputWidth(), settings_->OutputHeight());
}

// After this returns no conversion is running and none starts until ReleaseApplyThread. The gate
// closes first; otherwise the worker could begin another frame just after it was found idle. Each
// call needs its release, or the worker stays at the gate.
void TVROptraFilter::HoldApplyThread() {
  if (!thread_) return;
  thread_->CloseGate();
  // Not under the settings' lock: the frame in progress may need it.
  thread_->WaitIdle();
}

void TVROptraFilter::ReleaseApplyThread() {
  if (thread_) thread_->OpenGate();
}

// Takes one of three paths: with settings, transform and thread present it only replaces the
// setting values; with a thread but no transform it rebuilds both objects under the running
// thread; otherwise it creates everything.
void TVROptraFilter::updateOptra(const VROptraSetting* setting, const OptraProcessorChoice* processor,
                                 bool /*reserved*/, bool rawSource) {
  TraceEntry(0, "TVROptraFilter::updateOptra[%d]", __LINE__);
  if (!setting) return;
  // The processor argument is ignored on this path; UpdateProcessor is what changes it. The output
  // size need not be passed on, because Convert reads it from the settings for each frame.
  if (settings_ && transform_ && thread_) {
    CmtAutoLock hold(&settings_->Lock());
    settings_->SetRawSource(rawSource);
    thread_->SetRawSource(rawSource);
    settings_->ReplaceSetting(*setting);
    settings_->ApplyAllSetting();
    return;
  }
  if (!m_pInput || !m_pInput->IsConnected()) return;
  const MediaType in = m_pInput->CurrentMediaType();
  // The height is the last field read here, 4 bytes at 80, so the block must have at least 84
  // bytes.
  if (in.cbFormat() < kBiHeight + 4) return;
  inputWidth_ = static_cast<std::uint32_t>(std::abs(in.Read<std::int32_t>(kBiWidth)));
  // A bitmap height may be negative to mark a top-down picture; -1080 gives 1080 rows.
  inputHeight_ = static_cast<std::uint32_t>(std::abs(in.Read<std::int32_t>(kBiHeight)));
  clipPath_ = ClipPathOf(in, rawSource_);

  const OptraProcessorChoice choice = processor ? *processor : OptraProcessorChoice();
  // Null is accepted: settings and thread are still set up, frames fail with
  // kNotifyTransformFailed, and the next updateOptra on a connected pin tries again.
  std::unique_ptr<HLXOptraIF> transform(CreateOptraIF(choice));
  auto settings = std::make_unique<OptraConfig>(*setting, inputWidth_, inputHeight_, false);
  settings->SetRawSource(rawSource);
  if (transform) {
    settings->SetTransform(transform.get());
    settings->ApplyAllSetting();
  }
  const bool gpu = choice.flags[1] != 0;

  if (!pool_) {
    try {
      pool_ = std::make_unique<HLXQueueThread>(GetWorkerThreadCount(), GetWorkerThreadCount());
    } catch (...) {
      // Without a pool the apply thread does the pixel pass alone.
      pool_.reset();
    }
  }
  if (thread_) {
    // A set-up that made no transform is done again: the running thread
    // gets the new settings and transform between two frames, and only
    // then do the old ones go.
    HoldApplyThread();
    // SetTransform locks whichever settings the thread holds at that moment, so the new settings
    // go in first and the new pointer is written under their lock.
    thread_->SetSettings(settings.get());
    thread_->SetTransform(transform.get());
    thread_->SetGpu(gpu);
    thread_->SetRawSource(rawSource);
    // The locals keep the old pair alive until this branch returns, when the thread no longer
    // points at either.
    std::unique_ptr<OptraConfig> oldSettings = std::move(settings_);
    std::unique_ptr<HLXOptraIF> oldTransform = std::move(transform_);
    settings_ = std::move(settings);
    transform_ = std::move(transform);
    // Reads settings_, so it follows the move; it precedes the release so that the next frame is
    // already checked against the new sizes.
    PassImageSizes();
    ReleaseApplyThread();
    return;
  }
  settings_ = std::move(settings);
  transform_ = std::move(transform);
  // The worker starts inside this constructor. Until it gets a deliver thread below it has no
  // source of output samples and would drop a frame it took.
  thread_ = std::make_unique<TVROptraApplyThread>(transform_.get(), settings_.get(), pool_.get());
  thread_->SetGpu(gpu);
  thread_->SetRawSource(rawSource);
  PassImageSizes();
  // The apply thread takes ownership of the deliver object. Its kind follows the raw flag of the
  // call that first creates it.
  if (!thread_->DeliverThread() && m_pOutput) {
    if (rawSource)
      thread_->SetDeliverThread(new CRawConvertDeliverThread(m_pOutput));
    else
      thread_->SetDeliverThread(new CConvertDeliverThread(m_pOutput));
  }
}

// Swaps the transform but keeps the settings; a null processor means the default choice. If no new
// transform can be made, the pointers stay null, frames fail, and the next updateOptra takes its
// rebuild path.
void TVROptraFilter::UpdateProcessor(const OptraProcessorChoice* processor) {
  TraceEntry(0, "TVROptraFilter::UpdateProcessor[%d]", __LINE__);
  if (!transform_ || !settings_) return;
  const OptraProcessorChoice choice = processor ? *processor : OptraProcessorChoice();
  // Must come before the lock below: the frame being waited for needs that lock to finish.
  HoldApplyThread();
  {
    CmtAutoLock hold(&settings_->Lock());
    settings_->SetTransform(nullptr);
    // SetTransform takes the same settings' lock again on this thread, so that lock has to be
    // recursive.
    if (thread_) thread_->SetTransform(nullptr);
    // The old transform goes before its successor is created, so the two never exist together;
    // both plain pointers to it were cleared just above.
    transform_.reset();
    transform_.reset(CreateOptraIF(choice));
    if (transform_) {
      settings_->SetTransform(transform_.get());
      settings_->ApplyAllSetting();
      if (thread_) {
        thread_->SetGpu(choice.flags[1] != 0);
        thread_->SetTransform(transform_.get());
      }
    }
  }
  ReleaseApplyThread();
}

void TVROptraFilter::StopApplyThread() {
  TraceEntry(0, "TVROptraFilter::StopApplyThread[%d]", __LINE__);
  if (thread_) thread_->StopApplyThread();
}

// Without settings neither output is touched. With them, result is filled in any case, reset to
// its default for a short frame, while adjust is written only on success.
bool TVROptraFilter::setupCalibrationParameters(std::uint32_t /*frameIndex*/, bool lastAttempt,
                                                const std::vector<std::uint8_t>& frame, OptraAdjustParams* adjust,
                                                OptraCalibResult* result) {
  if (!settings_) return false;
  // The calibration reads a whole frame of the input size.
  const std::uint64_t needed = std::uint64_t{inputWidth_} * inputHeight_ * 3;
  // For a 1920 x 1080 input the frame must have at least 6,220,800 bytes; anything beyond that is
  // cut off in the copy.
  if (needed == 0 || frame.size() < needed) {
    if (result) *result = OptraCalibResult();
    return false;
  }
  const std::vector<std::uint8_t> copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(needed));
  OptraAdjustParams values{};
  OptraCalibResult calibration;
  const bool ok = settings_->setupCalibrationParameters(values, calibration, copy.data(), lastAttempt);
  if (adjust && ok) *adjust = values;
  if (result) *result = calibration;
  return ok;
}

// Takes a payload that refers to pixels in SDK memory, copies them and gives the SDK buffer back,
// so the caller must not use that buffer afterwards.
bool TVROptraFilter::setupCalibrationParametersRaw(std::uint32_t frameIndex, bool lastAttempt,
                                                   const std::vector<std::uint8_t>& developed,
                                                   OptraAdjustParams* adjust, OptraCalibResult* result) {
  if (!settings_) return false;
  RawFrameHeader header;
  void* pixels = nullptr;
  std::vector<std::uint8_t> frame;
  if (ReadRawFrameHeader(developed.data(), developed.size(), header) &&
      ReadReferencePointer(developed.data(), developed.size(), &pixels) && pixels) {
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    // The copy has to be complete before the buffer is released below. If the payload cannot be
    // read, frame stays empty and the final call reports failure through its size check.
    frame.assign(bytes, bytes + header.dataSize);
    const KrxSdkFunc sdk = KRXStatic::GetInstance().SdkTable();
    if (sdk.KrxDeallocate) sdk.KrxDeallocate(pixels, kKrxMemoryKindHost);
  }
  return setupCalibrationParameters(frameIndex, lastAttempt, frame, adjust, result);
}

// Stores the eight correction values, and with a result the status and four quality values, then
// sends the corrections to the transform. Without a transform they are only stored.
void TVROptraFilter::SetLensImageAdjustParam(const OptraAdjustParams* adjust, const OptraCalibResult* result) {
  if (!settings_ || !adjust) return;
  CmtAutoLock hold(&settings_->Lock());
  VROptraSetting& s = settings_->EditSetting();
  s.adjustParams = *adjust;
  if (result) {
    s.calibrationStatus = result->status;
    for (int i = 0; i < 4; ++i) s.calibrationQuality[static_cast<std::size_t>(i)] = result->values[i];
  }
  if (HLXOptraIF* t = settings_->Transform()) {
    const OptraAdjustParams& a = *adjust;
    t->SetLensImageAdjustParam(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    t->ApplyParameters();
  }
}

// Selects output kind 3 when on and 1 when off; the 2D variant below uses 2 in place of 3.
void TVROptraFilter::SetEquirectangularConversion(bool on) {
  if (!settings_) return;
  settings_->SetOutputKind(on ? 3 : 1);
  settings_->SetLensMaskState(on, false);
}

void TVROptraFilter::SetEquirectangularConversion2D(bool on) {
  if (!settings_) return;
  settings_->SetOutputKind(on ? 2 : 1);
  settings_->SetLensMaskState(on, false);
}

// The first flag wins: (true, true) gives kind 5, (false, true) gives 3 and (false, false) gives
// 1. The 2D variant follows the same order with 4, 2 and 1.
void TVROptraFilter::SetVRFormatOutputTransformType(bool a, bool b) {
  if (settings_) settings_->SetOutputKind(a ? 5 : (b ? 3 : 1));
}

void TVROptraFilter::SetVRFormatOutput2DTransformType(bool a, bool b) {
  if (settings_) settings_->SetOutputKind(a ? 4 : (b ? 2 : 1));
}

void TVROptraFilter::SetCalibrationCorrectionFlag(bool on) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  // Stored before the transform is looked up, so the choice is kept even while there is none.
  settings_->EditSetting().calibrationCorrection = on;
  HLXOptraIF* t = settings_->Transform();
  if (!t) return;
  t->SetCalibrationCorrectionFlag(on);
  t->ApplyParameters();
}

void TVROptraFilter::SetDecodeLevel(std::uint32_t level) {
  if (!settings_) return;
  {
    CmtAutoLock hold(&settings_->Lock());
    // An unchanged level skips the recalculation. For a new one the value must be stored before
    // the output size is worked out from the settings, and only then is the output description
    // applied.
    if (settings_->EditSetting().decodeLevel != level) {
      settings_->EditSetting().decodeLevel = level;
      settings_->UpdateOutputSize();
      settings_->ApplyOptraOutputInfor();
    }
  }
  PassImageSizes();
}

// Records the level without recalculating the output size or touching the transform. A later
// SetDecodeLevel with the same value finds it already stored and recalculates nothing.
void TVROptraFilter::StoreDecodeLevel(std::uint32_t level) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  settings_->EditSetting().decodeLevel = level;
}

bool TVROptraFilter::SetParamMHCr(const std::int32_t values[3]) {
  if (!settings_ || !values) return false;
  return settings_->SetParamMHCr({values[0], values[1], values[2]});
}

OptraAdjustParams TVROptraFilter::GetOptraCalibrationPrams() {
  if (!settings_) return OptraAdjustParams{};
  return settings_->Setting().adjustParams;
}

// Reads back what SetLensImageAdjustParam stored; before the settings exist it returns a default
// result.
OptraCalibResult TVROptraFilter::GetOptraCalibrationResult() {
  OptraCalibResult result;
  if (!settings_) return result;
  const VROptraSetting s = settings_->Setting();
  result.status = s.calibrationStatus;
  for (int i = 0; i < 4; ++i) result.values[i] = s.calibrationQuality[static_cast<std::size_t>(i)];
  return result;
}

// Either pointer may be null, and without settings the caller's variables keep their values.
void TVROptraFilter::GetOutputSize(std::uint32_t* width, std::uint32_t* height) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  if (width) *width = settings_->OutputWidth();
  if (height) *height = settings_->OutputHeight();
}

bool TVROptraFilter::ConvertPointerCoordinates(std::uint64_t frame, std::uint32_t x, std::uint32_t y, double* outX,
                                               double* outY) {
  // True here does not mean that a point was mapped: the outputs are left untouched. A missing
  // transform, by contrast, gives false.
  if (!settings_) return true;
  CmtAutoLock hold(&settings_->Lock());
  HLXOptraIF* t = settings_->Transform();
  if (!t) return false;
  // Starts from the caller's values, so a transform that writes nothing hands them back unchanged.
  double mappedX = outX ? *outX : 0.0, mappedY = outY ? *outY : 0.0;
  const bool ok = t->ConvertPointerCoordinates(static_cast<std::int64_t>(frame), static_cast<std::int32_t>(x),
                                               static_cast<std::int32_t>(y), mappedX, mappedY);
  if (outX) *outX = mappedX;
  if (outY) *outY = mappedY;
  return ok;
}

void TVROptraFilter::SetLensMaskState(bool on) {
  if (settings_) settings_->SetLensMaskState(on, true);
}

void TVROptraFilter::SetInputImageSize(std::uint32_t width, std::uint32_t height) {
  if (!settings_) return;
  // Settings, transform and worker change under one lock, so Convert cannot see a mix of old and
  // new sizes; it would refuse a frame smaller than the transform's input description.
  CmtAutoLock hold(&settings_->Lock());
  settings_->SetScaledInputSize(width, height);
  // Rows are packed RGB24 without padding: a width of 1920 gives a stride of 5760 bytes.
  if (HLXOptraIF* t = settings_->Transform()) t->SetInputImageSize(width, height, width * 3);
  if (thread_) thread_->SetInputSize(width, height);
}

bool TVROptraFilter::ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode) {
  if (!settings_) return false;
  return settings_->ApplyOptraStab(enable, correction, mode);
}

void TVROptraFilter::SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) {
  // The callback is kept by the apply thread alone, so it has to be set after updateOptra has
  // created that thread.
  if (thread_) thread_->SetNotifyCallback(callback, context);
}

// Changes the output size in the same order as SetDecodeLevel. The worker picks the new size up
// from the settings at its next frame.
void TVROptraFilter::Set3DSBSEStereoscopicImageType(std::int32_t code) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  if (settings_->EditSetting().stereoscopicImageType == code) return;
  settings_->EditSetting().stereoscopicImageType = code;
  settings_->UpdateOutputSize();
  settings_->ApplyOptraOutputInfor();
}

void TVROptraFilter::SetLensImageAdjustState(bool on) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  VROptraSetting& s = settings_->EditSetting();
  s.lensImageAdjustState = on;
  HLXOptraIF* t = settings_->Transform();
  if (!t) return;
  t->SetLensImageAdjustState(on);
  const OptraAdjustParams& a = s.adjustParams;
  // The stored corrections are sent again with the new state, and the parameters are applied only
  // if the transform accepts them.
  if (t->SetLensImageAdjustParam(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7])) t->ApplyParameters();
}

void TVROptraFilter::SetAutoHorizontalCorrectionTiltFlag(bool on) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  VROptraSetting& s = settings_->EditSetting();
  // A repeated value returns before the transform is touched, which saves applying its parameters
  // again; the roll setter below does the same.
  if (s.autoTiltCorrection == on) return;
  s.autoTiltCorrection = on;
  HLXOptraIF* t = settings_->Transform();
  if (!t) return;
  t->SetAutoHorizontalCorrectionTiltFlag(on);
  t->ApplyParameters();
}

void TVROptraFilter::SetAutoHorizontalCorrectionRollFlag(bool on) {
  if (!settings_) return;
  CmtAutoLock hold(&settings_->Lock());
  VROptraSetting& s = settings_->EditSetting();
  if (s.autoRollCorrection == on) return;
  s.autoRollCorrection = on;
  HLXOptraIF* t = settings_->Transform();
  if (!t) return;
  t->SetAutoHorizontalCorrectionRollFlag(on);
  t->ApplyParameters();
}

}  // namespace tvrflts
