/*
 * Connects the raw developer to the filter graph: it negotiates media types, holds the develop
 * settings and owns the worker that does the developing. Connecting the input pin fills in the
 * format and clip path and creates the processing object and its thread; a process reference can
 * be made only after that. The setters write into the parameter block under its lock, which the
 * worker also holds while it develops a frame. A single frame can also be developed on the
 * caller's thread and fetched afterwards. The developed size that the processing reports is used
 * to map picture points back to capture points.
 */
#include "libs/filters/CRawDevelopFilter.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawParserOutputPin.h"
#include "libs/filters/CUIAffineScale.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"
#include "libs/optra/dll/HLXOptraDLL.h"

namespace tvrflts {

using namespace hlx::dshow;
namespace rf = rawformat;
namespace dw = devword;

namespace {

constexpr std::uint32_t kFourCCBgr3 = 0x33524742u;  // "BGR3"
// Byte offsets into the input pin's format block, read when the input connects.
constexpr std::size_t kVideoValue184 = 184;
constexpr std::size_t kVideoValue188 = 188;

}  // namespace

// Fits the capture area into the given size with its proportions kept and centres it, then takes
// off the crop and applies the horizontal stretch. The parameter dw hides the namespace alias of
// the same name in here.
CUIAffine RawDisplayMapping(float cw, float ch, float dw, float dh, float cropX, float cropY,
                            std::uint32_t anamorphic) {
  float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
  // An empty capture size would divide by zero, so it keeps scale 1 and no offset.
  if (cw > 0 && ch > 0) {
    // The cross products compare the proportions without dividing. For 4096x2160 into 1920x1080,
    // 4423680 is above 4147200, so the width decides: the scale is 0.46875, the picture is 1012.5
    // high and the offset is 33.75 above and below.
    if (cw * dh > ch * dw) {
      scale = dw / cw;
      offsetY = (dh - ch * dw / cw) * 0.5f;
    } else {
      scale = dh / ch;
      offsetX = (dw - cw * dh / ch) * 0.5f;
    }
  }
  CUIAffine m = *CUIAffine::MakeScaleTranslation(scale, scale, offsetX, offsetY);
  // The crop offset comes off the capture point first.
  m.dx -= cropX * m.m11 + cropY * m.m21;
  m.dy -= cropX * m.m12 + cropY * m.m22;
  float factor = 1.0f;
  switch (anamorphic) {
    case 1: factor = 1.33f; break;
    case 2: factor = 2.0f; break;
    case 3: factor = 1.8f; break;
    default: break;
  }
  // Stretches x only; codes other than 1 to 3 leave the mapping as it is.
  if (factor != 1.0f) Scale(m, factor, 1.0f);
  return m;
}

// Inverts the row-vector form used by TransformPoint. A scale of 0.5 with dx 10 takes 100 to 60;
// the inverse has scale 2 and dx -20 and takes 60 back to 100. A determinant of 0 returns false
// and leaves the result untouched.
bool InvertAffine(const CUIAffine& m, CUIAffine& inverse) {
  const float det = m.m11 * m.m22 - m.m12 * m.m21;
  if (det == 0.0f) return false;
  inverse.m11 = m.m22 / det;
  inverse.m12 = -m.m12 / det;
  inverse.m21 = -m.m21 / det;
  inverse.m22 = m.m11 / det;
  inverse.dx = (m.m21 * m.dy - m.m22 * m.dx) / det;
  inverse.dy = (m.m12 * m.dx - m.m11 * m.dy) / det;
  return true;
}

// The default lens source. The transform lives only for this call, so its parameters are copied
// out into the block. When they can't be read, the block comes back empty.
bool TransformLensBlock(const std::u16string& clipPath, const OptraAdjustParams& values,
                        std::vector<std::uint8_t>& block) {
  std::unique_ptr<HLXOptraIF> transform(HLXOptraDLL::CreateCPU(clipPath.c_str(), 1, 1));
  if (!transform) return false;
  transform->SetLensImageAdjustParam(values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                     values[7]);
  block.assign(kRawLensBlockBytes, 0);
  if (!transform->GetOptraParam(block.data(), kRawLensBlockBytes)) {
    block.clear();
    return false;
  }
  return true;
}

CRawDevFilter::CRawDevFilter()
    : QueuedTransformFilter(u"CRawDevFilter", CLSID_CRawDevFilter),
      params_(new RawDevelopParamBlock),
      lensSource_(TransformLensBlock) {}

CUnknown* CRawDevFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<CRawDevFilter, CRawPayloadOutputPin>(result);
}

CRawDevFilter::~CRawDevFilter() {
  // The thread goes first: its destructor joins the worker and deletes the processing, which it
  // owns, so processing_ is only cleared here. The parameters go last because both hold plain
  // pointers to them.
  thread_.reset();
  processing_ = nullptr;
  params_.reset();
}

HRESULT CRawDevFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ICRawDevFilter) return GetInterface(static_cast<ICRawDevFilter*>(this), object);
  return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Sizes are compared only when both types carry a format block. The heights may differ in sign, so
// 1080 and -1080 match, as bitmap headers use the sign for row order.
HRESULT CRawDevFilter::CheckTransform(const MediaType& input, const MediaType& output) {
  if (input.cbFormat() == 0 || output.cbFormat() == 0) return S_OK;
  const std::int32_t inW = input.Read<std::int32_t>(rf::kBiWidth), outW = output.Read<std::int32_t>(rf::kBiWidth);
  const std::int32_t inH = input.Read<std::int32_t>(rf::kBiHeight), outH = output.Read<std::int32_t>(rf::kBiHeight);
  if (inW != outW || (inH != outH && inH != -outH)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CRawDevFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request || !m_pInput) return E_POINTER;
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  request->cBuffers = static_cast<LONG>(KRXStatic::GetInstance().VideoBufferCount());
  // Samples carry a reference to the picture, so the buffer size doesn't depend on the picture's
  // dimensions.
  request->cbBuffer = kRawDevBufferBytes;
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

// Offers a single type, built from the input pin's current one. The block starts zeroed and takes
// over only selected fields, so what isn't copied or written below stays 0.
HRESULT CRawDevFilter::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  const MediaType in = m_pInput->CurrentMediaType();
  MediaType out(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2);
  out.bFixedSizeSamples = true;
  out.lSampleSize = 1;
  std::vector<std::uint8_t> block(rf::kSize, 0);
  // A shorter input block would be read past its end, so then nothing is copied from it.
  if (const BYTE* source = in.pbFormat(); source && in.cbFormat() >= rf::kSize) {
    const auto copy = [&](std::size_t at, std::size_t bytes) {
      std::memcpy(block.data() + at, source + at, bytes);
    };
    copy(rf::kValue112, 4);
    copy(rf::kMetadataRecord, 80);
    copy(rf::kFrameRate, 8);
    copy(rf::kFormatId, 4);
  }
  out.SetFormat(block.data(), block.size());
  const std::int32_t width = in.Read<std::int32_t>(rf::kBiWidth);
  const std::int32_t height = in.Read<std::int32_t>(rf::kBiHeight);
  // The source and target rectangles start at bytes 0 and 16. Only right and bottom are written;
  // left and top stay 0.
  for (const std::size_t rect : {std::size_t{0}, std::size_t{16}}) {
    out.Write<std::int32_t>(rect + 8, width);
    out.Write<std::int32_t>(rect + 12, height);
  }
  out.Write<std::int64_t>(rf::kAvgTimePerFrame, in.Read<std::int64_t>(rf::kAvgTimePerFrame));
  out.Write<std::uint32_t>(rf::kBiSize, 40);
  out.Write<std::int32_t>(rf::kBiWidth, width);
  out.Write<std::int32_t>(rf::kBiHeight, height);
  out.Write<std::uint16_t>(rf::kBiPlanes, 1);
  // Matches the three components of 8 bits that a fresh parameter block develops to.
  out.Write<std::uint16_t>(rf::kBiBitCount, 24);
  out.Write<std::uint32_t>(rf::kBiCompression, kFourCCBgr3);
  out.SetSideRecord(in.SideRecord());
  *type = out;
  return S_OK;
}

// Does its work for the input pin only. The processing and the thread are made on the first
// connection and kept for later ones, while the format and the clip path are read each time.
HRESULT CRawDevFilter::CompleteConnect(PIN_DIRECTION direction, IPin* /*pin*/) {
  if (direction != PINDIR_INPUT || !m_pInput) return S_OK;
  const MediaType in = m_pInput->CurrentMediaType();
  {
    CmtAutoLock hold(&params_->lock);
    params_->videoValue184 = in.Read<std::uint32_t>(kVideoValue184);
    params_->videoValue188 = in.Read<std::uint32_t>(kVideoValue188);
    // CreateProcessRef takes the format from this block, so the input has to be connected before
    // it.
    if (in.cbFormat() >= rf::kSize) params_->SetFormat(in.Read<std::uint32_t>(rf::kFormatId));
  }
  ComPtr<ICRawClipRecord> record;
  if (SUCCEEDED(in.QuerySideRecord(IID_ICRawClipRecord, record.ReleaseAndGetVoidAddress())) && record)
    clipPath_ = record->ClipPath();
  if (!processing_) {
    processing_ = new CRawDevelopProcessing(params_.get());
    // Hands over the callback stored at this moment.
    processing_->SetStatusCallback(status_, statusContext_);
  }
  if (!thread_) {
    // The thread becomes the owner of the processing; the member is a plain pointer from here on.
    thread_.reset(new CRawDevApplyThread(params_.get(), processing_));
    if (!thread_->DeliverThread() && m_pOutput) thread_->SetDeliverThread(new CRawConvertDeliverThread(m_pOutput));
  }
  return S_OK;
}

// Returns whether the word changed. Floats arrive as bit patterns, so 0.0 and -0.0 count as
// different. The index must lie within the block. A develop in progress holds the lock, so a new
// value takes effect with a later frame.
bool CRawDevFilter::SetImageWord(int word, std::uint32_t value) {
  CmtAutoLock hold(&params_->lock);
  std::uint32_t& held = params_->image.words[static_cast<std::size_t>(word)];
  const bool changed = held != value;
  held = value;
  return changed;
}

void CRawDevFilter::SetMetadataBlocks(const RawHeaderEntry* entries) {
  CmtAutoLock hold(&params_->lock);
  params_->SetEntries(entries);
}

void CRawDevFilter::SetWhiteBalance(std::int32_t mode) {
  SetImageWord(dw::kWhiteBalance, static_cast<std::uint32_t>(mode));
}

// A point of 0, 0 clears the choice. A new point raises the flag that makes DevProcessing measure
// gains on its frame; giving the same frame and point again leaves the flag alone, so gains
// already measured are kept. The white-balance mode itself is set separately.
void CRawDevFilter::SetWBPoint(std::int64_t frame, std::int32_t x, std::int32_t y) {
  CmtAutoLock hold(&params_->lock);
  RawDevelopParamBlock& p = *params_;
  if (x == 0 && y == 0) {
    p.pointFrame = -1;
    p.image.words[dw::kPointX] = static_cast<std::uint32_t>(-1);
    p.image.words[dw::kPointY] = static_cast<std::uint32_t>(-1);
    p.pointFlag = false;
    return;
  }
  if (frame != p.pointFrame || static_cast<std::uint32_t>(x) != p.image.words[dw::kPointX] ||
      static_cast<std::uint32_t>(y) != p.image.words[dw::kPointY]) {
    p.pointFrame = frame;
    p.image.words[dw::kPointX] = static_cast<std::uint32_t>(x);
    p.image.words[dw::kPointY] = static_cast<std::uint32_t>(y);
    p.pointFlag = true;
  }
}

void CRawDevFilter::SetColorTemp(std::int32_t kelvin) { SetImageWord(dw::kKelvin, static_cast<std::uint32_t>(kelvin)); }
// The words are 32-bit integers, so the float's bits are stored, not its rounded value.
bool CRawDevFilter::SetWBShift(float shift) { return SetImageWord(dw::kShift, std::bit_cast<std::uint32_t>(shift)); }
void CRawDevFilter::SetBrightness(float brightness) {
  SetImageWord(dw::kBrightness, std::bit_cast<std::uint32_t>(brightness));
}
void CRawDevFilter::SetColorSpace(std::int32_t space) {
  SetImageWord(dw::kColourSpace, static_cast<std::uint32_t>(space));
}
void CRawDevFilter::SetGamma(std::int32_t gamma) { SetImageWord(dw::kGamma, static_cast<std::uint32_t>(gamma)); }
void CRawDevFilter::SetISOSetting(std::int32_t value) {
  // The block holds the SDK's code, as the program's records do: 2 a
  // chosen speed, 1 the recorded one.
  SetImageWord(dw::kIsoSetting, value != 0 ? kIsoChosen : kIsoRecorded);
}
void CRawDevFilter::SetISOSpeed(std::int32_t value) { SetImageWord(dw::kIsoSpeed, static_cast<std::uint32_t>(value)); }
void CRawDevFilter::SetSharpness(std::int32_t value) {
  SetImageWord(dw::kSharpness, static_cast<std::uint32_t>(value));
}
void CRawDevFilter::SetSharpnessParameter1(std::int32_t value) {
  SetImageWord(dw::kSharpness1, static_cast<std::uint32_t>(value));
}
void CRawDevFilter::SetSharpnessParameter2(std::int32_t value) {
  SetImageWord(dw::kSharpness2, static_cast<std::uint32_t>(value));
}
// Stored one higher than the level given: level 0 becomes 1 and -1 becomes 0. SetDevelopSettings
// applies the same shift.
void CRawDevFilter::SetNR(std::int32_t level) {
  SetImageWord(dw::kNoiseReduction, static_cast<std::uint32_t>(level + 1));
}
void CRawDevFilter::SetChromaticState(bool on) { SetImageWord(dw::kChromatic, on ? 1u : 0u); }
void CRawDevFilter::SetAmbientState(bool on) { SetImageWord(dw::kAmbient, on ? 1u : 0u); }

// This word is in the output block, which SetImageWord doesn't reach.
void CRawDevFilter::SetQuickDevelop(std::int32_t value) {
  CmtAutoLock hold(&params_->lock);
  params_->output.words[dw::kQuickDevelop] = static_cast<std::uint32_t>(value);
}

void CRawDevFilter::SetDecodeLevel(std::int32_t level) {
  CmtAutoLock hold(&params_->lock);
  params_->output.words[dw::kDecodeLevel] = static_cast<std::uint32_t>(level);
}

// Takes over a whole set of settings under one lock, so no frame is developed with half of them.
// The point flag is left as it is: while it is down, a click setting with a point is developed
// with the gains copied here and not measured again.
void CRawDevFilter::SetDevelopSettings(const VRRAWDevelopSetting* settings) {
  if (!settings || !params_) return;
  CmtAutoLock hold(&params_->lock);
  RawDevelopParamBlock& p = *params_;
  const auto& in = settings->develop.words;
  if (in[dw::kPointX] == 0 && in[dw::kPointY] == 0) {
    p.pointFrame = -1;
    p.image.words[dw::kPointX] = static_cast<std::uint32_t>(-1);
    p.image.words[dw::kPointY] = static_cast<std::uint32_t>(-1);
  } else {
    p.pointFrame = settings->developFrame;
    p.image.words[dw::kPointX] = in[dw::kPointX];
    p.image.words[dw::kPointY] = in[dw::kPointY];
  }
  // Copied word by word because the format, the header words and the lens pointer belong to this
  // filter and must survive.
  for (const int word : {dw::kWhiteBalance, dw::kShift, dw::kBrightness, dw::kKelvin, dw::kSharpness, dw::kGamma,
                         dw::kGains, dw::kGains + 1, dw::kGains + 2, dw::kGains + 3, dw::kColourSpace,
                         dw::kIsoSetting, dw::kIsoSpeed, dw::kSharpness1, dw::kSharpness2, dw::kAmbient,
                         dw::kChromatic})
    p.image.words[static_cast<std::size_t>(word)] = in[static_cast<std::size_t>(word)];
  p.image.words[dw::kNoiseReduction] = in[dw::kNoiseReduction] + 1;
  p.output.words[dw::kQuickDevelop] = settings->decode.words[dw::kQuickDevelop];
}

// Develops one frame on the calling thread with the default image settings and keeps the result
// for getVideoDevBuffer. It returns true even when nothing was developed. An unreadable payload
// leaves the buffer empty; a failed develop leaves a payload with a null picture and 0 bytes.
bool CRawDevFilter::DevelopFrame(const std::vector<std::uint8_t>& payload) {
  CmtAutoLock hold(&params_->lock);
  devBuffer_.clear();
  RawFrameHeader header;
  void* source = nullptr;
  if (!ReadRawFrameHeader(payload.data(), payload.size(), header) ||
      !ReadReferencePointer(payload.data(), payload.size(), &source))
    return true;
  params_->SetFrameMetadata(header.metadataSize ? payload.data() + kRawFrameHeaderSize : nullptr, header.metadataSize);
  devBuffer_.assign(kRawReferencePayloadFixedSize, 0);
  void* developed = nullptr;
  std::uint32_t bytes = 0, width = header.outputWidth, height = header.outputHeight;
  if (processing_)
    processing_->DevProcessing(header, source, header.dataSize, &developed, &bytes, params_->entries.data(), &width,
                               &height, true);
  // The decompressed frame is used up here.
  if (source && sdk_.KrxDeallocate) sdk_.KrxDeallocate(source, params_->memoryKind);
  header.metadataSize = 0;
  header.dataSize = bytes;
  header.outputWidth = width;
  header.outputHeight = height;
  WriteReferencePayload(devBuffer_.data(), devBuffer_.size(), header, nullptr, developed);
  return true;
}

// The caller must size its buffer beforehand to exactly the length held. The payload contains a
// pointer to the picture, so it is given out once and a second call returns false.
bool CRawDevFilter::getVideoDevBuffer(std::vector<std::uint8_t>* buffer) {
  if (!buffer || buffer->size() != devBuffer_.size() || devBuffer_.empty()) return false;
  std::memcpy(buffer->data(), devBuffer_.data(), devBuffer_.size());
  devBuffer_.clear();
  return true;
}

// Needs the parameters' lock, since it reads words that a develop writes. The mapping runs from
// capture points to developed ones.
void CRawDevFilter::RebuildMapping(std::uint32_t width, std::uint32_t height) {
  const auto& out = params_->output.words;
  // The crop words are unsigned, so they pass through int32 first: 0xFFFFFFFF then counts as -1
  // and not as about 4.29 billion.
  const CUIAffine forward = RawDisplayMapping(
      static_cast<float>(out[dw::kCaptureWidth]), static_cast<float>(out[dw::kCaptureHeight]),
      static_cast<float>(width), static_cast<float>(height),
      static_cast<float>(static_cast<std::int32_t>(out[dw::kCropX])),
      static_cast<float>(static_cast<std::int32_t>(out[dw::kCropY])), out[dw::kAnamorphic]);
  forward_ = std::make_shared<CUIAffine>(forward);
  auto inverse = std::make_shared<CUIAffine>();
  if (InvertAffine(forward, *inverse)) {
    inverse_ = std::move(inverse);
  } else {
    // Without an inverse TransformPoint leaves its outputs unchanged, rather than using one from
    // an earlier size.
    inverse_.reset();
  }
}

// Takes a point of the developed picture back to the capture area. The mapping is rebuilt here, on
// demand, when the developed size differs from the one last used. Results are cut toward zero, and
// either output may be null.
void CRawDevFilter::TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX, std::int32_t* outY) {
  if (!processing_) return;
  CmtAutoLock hold(&params_->lock);
  if (processing_->LastWidth() != developedWidth_ || processing_->LastHeight() != developedHeight_) {
    developedWidth_ = processing_->LastWidth();
    developedHeight_ = processing_->LastHeight();
    RebuildMapping(developedWidth_, developedHeight_);
  }
  if (!inverse_) return;
  const CUIAffine& m = *inverse_;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (outX) *outX = static_cast<std::int32_t>(fx * m.m11 + fy * m.m21 + m.dx);
  if (outY) *outY = static_cast<std::int32_t>(fx * m.m12 + fy * m.m22 + m.dy);
}

void CRawDevFilter::StopApplyThread() {
  if (thread_) thread_->StopApplyThread();
}

void CRawDevFilter::CreateProcessRef(const OptraProcessorChoice* choice, KrxSdkFunc sdk) {
  CmtAutoLock hold(&params_->lock);
  // Kept even without a processing object, because DevelopFrame frees its source through this
  // copy.
  sdk_ = sdk;
  if (!processing_) return;
  // The old reference must be released through the table that created it, so this comes before
  // SetSdk.
  processing_->ReleaseProcessRef();
  processing_->SetSdk(sdk);
  processing_->CreateProcessRef(choice ? *choice : OptraProcessorChoice());
}

// Swaps the processor while the worker may be running. A null choice means the default one, the
// CPU.
void CRawDevFilter::UpdateProcessRef(const OptraProcessorChoice* choice) {
  if (!processing_) return;
  if (thread_) {
    // The gate holds the worker ahead of its next entry, and the wait lets a develop in progress
    // end.
    thread_->CloseGate();
    while (thread_->Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    // Locked only after the wait: a busy worker needs this lock in Convert to finish, so waiting
    // with it held would never end.
    CmtAutoLock hold(&params_->lock);
    processing_->ReleaseProcessRef();
    processing_->CreateProcessRef(choice ? *choice : OptraProcessorChoice());
  }
  if (thread_) thread_->OpenGate();
}

// Takes effect only once the input has been connected; before that there is no processing to hold
// it.
void CRawDevFilter::SetSizeCallback(RawSizeCallback callback, std::int64_t context) {
  CmtAutoLock hold(&params_->lock);
  if (processing_) processing_->SetSizeCallback(callback, context);
}

// Only stored here. CompleteConnect passes it on when it creates the processing, so it has to be
// set before the first input connection.
void CRawDevFilter::SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) {
  status_ = callback;
  statusContext_ = context;
}

// Uses the clip path found when the input connected. If no block can be made, the earlier one
// stays in use.
void CRawDevFilter::SetLensMetadata(const OptraAdjustParams* values) {
  if (!values || !lensSource_) return;
  CmtAutoLock hold(&params_->lock);
  std::vector<std::uint8_t> block;
  if (!lensSource_(clipPath_, *values, block) || block.empty()) return;
  // The image block holds the address of these bytes, so they must live as long as the words point
  // to them. Replacing them frees the old block; the words are rewritten under the same lock, so
  // no develop sees the old address.
  lensBlock_ = std::move(block);
  const auto address = reinterpret_cast<std::uint64_t>(lensBlock_.data());
  // The address is split with the low half first: 0x00007FF612345678 gives 0x12345678 in word 24
  // and 0x00007FF6 in word 25.
  params_->image.words[dw::kLensBlock] = static_cast<std::uint32_t>(address);
  params_->image.words[dw::kLensBlock + 1] = static_cast<std::uint32_t>(address >> 32);
}

}  // namespace tvrflts
