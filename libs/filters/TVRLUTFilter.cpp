#include "libs/filters/TVRLUTFilter.h"

#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr std::size_t kBiWidth = 76;
constexpr std::size_t kBiHeight = 80;
constexpr std::size_t kCodecFlag = 112;
constexpr std::size_t kLogFlag = 168;

// Conversion codes by primaries kind (rows 1 to 3) and transfer kind
// (columns 1 to 6).
constexpr std::int32_t kColorCodes[3][6] = {
    {0, -1, 1, 9, 3, -1},
    {6, 7, 2, 10, 4, 8},
    {-1, -1, -1, 11, 5, -1},
};

}  // namespace

std::int32_t SelectColorConversion(int primariesKind, int transferKind, std::uint32_t inputKind,
                                   std::int32_t formatCode) {
  if (inputKind != kFrameYUY2 && inputKind != kFrameV210 && inputKind != kFrameNV12 && inputKind != kFrameX210)
    return -1;
  // A raw movie has no colour conversion here. Format code 0 is the maker's
  // QuickTime-branded movie ('qt  ' with the maker's compatible brand, as
  // its PCM recordings are written): its colours follow the ordinary rules.
  if (formatCode == -1) return -1;
  if (formatCode == 2 && (transferKind == 4 || transferKind == 5)) {
    if (primariesKind < 1 || primariesKind > 3) return -1;
    return (transferKind == 4 ? 12 : 15) + (primariesKind - 1);
  }
  if (primariesKind < 1 || primariesKind > 3 || transferKind < 1 || transferKind > 6) return -1;
  return kColorCodes[primariesKind - 1][transferKind - 1];
}

TVRLUTFilter::TVRLUTFilter() : QueuedTransformFilter(u"TVRLUTFilter", CLSID_TVRLUTFilter), settings_(new LutSettings) {}

CUnknown* TVRLUTFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<TVRLUTFilter>(result);
}

TVRLUTFilter::~TVRLUTFilter() {
  TraceEntry(0, "TVRLUTFilter::~TVRLUTFilter[%d]", __LINE__);
  thread_.reset();
  converter_.reset();
  settings_.reset();
}

HRESULT TVRLUTFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ITVRLUTFilter) return GetInterface(static_cast<ITVRLUTFilter*>(this), object);
  return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT TVRLUTFilter::CheckTransform(const MediaType& input, const MediaType& output) {
  if (input.cbFormat() == 0 || output.cbFormat() == 0) return S_OK;
  const std::int32_t inWidth = input.Read<std::int32_t>(kBiWidth);
  const std::int32_t inHeight = input.Read<std::int32_t>(kBiHeight);
  const std::int32_t outWidth = output.Read<std::int32_t>(kBiWidth);
  const std::int32_t outHeight = output.Read<std::int32_t>(kBiHeight);
  const bool sameHeight = outHeight == inHeight || outHeight == -inHeight;
  if (inWidth != outWidth) {
    bool haveConverter;
    {
      CmtAutoLock hold(&settings_->lock);
      haveConverter = converter_ != nullptr;
    }
    return outWidth > inWidth && haveConverter && sameHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return sameHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TVRLUTFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request || !m_pInput) return E_POINTER;
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  request->cBuffers = static_cast<LONG>(KRXStatic::GetInstance().VideoBufferCount());
  request->cbBuffer = static_cast<LONG>(GetRGBBufferSize() + kFrameDataHeaderSize);
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

HRESULT TVRLUTFilter::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  *type = UncompressedOutputType(m_pInput->CurrentMediaType(), MEDIASUBTYPE_RGB24, 24, MC_FOURCC('B', 'G', 'R', '3'));
  return S_OK;
}

HRESULT TVRLUTFilter::CompleteConnect(PIN_DIRECTION direction, IPin* /*pin*/) {
  if (direction != PINDIR_INPUT || !m_pInput || !m_pInput->IsConnected()) return S_OK;
  const MediaType in = m_pInput->CurrentMediaType();
  if (in.cbFormat() > 0) SetupConversion(in);
  return S_OK;
}

void TVRLUTFilter::SetupConversion(const MediaType& input) {
  ComPtr<ITVRVideoClipRecord> keep;
  const BasicVideoInfo* found = ClipVideoInfo(input, keep);
  const BasicVideoInfo none;
  const BasicVideoInfo& record = found ? *found : none;
  std::uint32_t kind = input.Read<std::uint32_t>(kCodecFlag) == 1 ? kFrameX210 : kFrameNV12;
  kind = RefineFrameKind(kind, record);
  const std::int32_t code =
      SelectColorConversion(record.GetColorPrimariesKind(), record.GetTransferKind(), kind, record.brandKind);
  const auto width = static_cast<std::uint32_t>(input.Read<std::int32_t>(kBiWidth));
  const auto height = static_cast<std::uint32_t>(input.Read<std::int32_t>(kBiHeight));
  {
    CmtAutoLock hold(&settings_->lock);
    settings_->formatByte = input.Read<std::uint8_t>(kLogFlag);
    // The converter is set up for the colour as well as the size: a new
    // connection that changes either gets a new one.
    const bool same = settings_->width == width && settings_->height == height && settings_->colorCode == code &&
                      settings_->fullRange == record.fullRange && settings_->inputKind == kind;
    settings_->inputKind = kind;
    settings_->colorCode = code;
    settings_->fullRange = record.fullRange;
    if (!same || !converter_) {
      settings_->width = width;
      settings_->height = height;
      RebuildConverter();
    }
    // Under the same hold as the rebuild: the worker converts under this
    // lock, so it never sees the converter that was just deleted.
    EnsureApplyThread();
    thread_->SetConverter(converter_.get(), settings_.get());
  }
}

void TVRLUTFilter::RebuildConverter() {
  converter_.reset();
  std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> made = HLXYCbCrToRGBThreadConverterImpl::Create(GetWorkerThreadCount());
  ++convertersMade_;
  const bool applyLut = settings_->lutMode && settings_->colorCode != 0;
  if (made && made->Setup(settings_->colorCode, settings_->fullRange != 0, applyLut, settings_->width,
                          settings_->height, static_cast<std::int32_t>(settings_->outputDepth), true, 0))
    converter_ = std::move(made);
}

void TVRLUTFilter::EnsureApplyThread() {
  if (thread_) return;
  thread_.reset(new CLUTApplyThread(converter_.get(), settings_->inputKind, settings_.get()));
  if (!thread_->DeliverThread() && m_pOutput) thread_->SetDeliverThread(new CConvertDeliverThread(m_pOutput));
}

void TVRLUTFilter::SetLutMode(bool mode) {
  TraceEntry(0, "TVRLUTFilter::SetLutMode[%d]", __LINE__);
  if (!IsLutAvailable()) mode = false;
  {
    CmtAutoLock hold(&settings_->lock);
    if (mode == settings_->lutMode) {
      TraceEntry(1, "TVRLUTFilter::SetLutMode[%d]", __LINE__);
      return;
    }
    settings_->lutMode = mode;
    RebuildConverter();
    EnsureApplyThread();
    thread_->SetConverter(converter_.get(), settings_.get());
  }
}

bool TVRLUTFilter::IsLutAvailable() {
  CmtAutoLock hold(&settings_->lock);
  return settings_->colorCode != 0;
}

std::uint32_t TVRLUTFilter::GetRGBBufferSize() {
  CmtAutoLock hold(&settings_->lock);
  return GetImageBufferSize(kFrameBGR3, settings_->width, settings_->height);
}

bool TVRLUTFilter::ConvertToRGBBufer(const std::uint8_t* frame, std::uint64_t size,
                                     std::vector<std::uint8_t>* rgb) {
  if (!thread_) {
    DebugTraceW(u"TVRLUTFilter::ConvertToRGBBufer[%d]", __LINE__);
    return false;
  }
  // The converter reads a whole frame and writes a whole RGB frame: both
  // must be there.
  std::uint32_t frameBytes;
  {
    CmtAutoLock hold(&settings_->lock);
    frameBytes = GetImageBufferSize(settings_->inputKind, settings_->width, settings_->height);
  }
  if (frame && size >= frameBytes && rgb && !rgb->empty() && rgb->size() >= GetRGBBufferSize())
    thread_->AppLyLUTConvert(frame, rgb->data());
  return false;
}

void TVRLUTFilter::SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) {
  if (thread_) thread_->SetNotifyCallback(callback, context);
}

}  // namespace tvrflts
