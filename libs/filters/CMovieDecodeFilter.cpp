/*
 * Connects a compressed video input to a decode thread and describes the uncompressed output.
 * CompleteConnect reads the input's format block, picks the decoder and frame kind, stores them in
 * the shared stream info and starts the thread, which then owns the decoder. DecideBufferSize,
 * GetMediaType and the single-frame calls work from that same stream info, so the input has to be
 * connected before their sizes mean anything. DecodeFrame keeps its result in a buffer that
 * GetDecodeFrame copies out afterwards.
 */
#include "libs/filters/CMovieDecodeFilter.h"

#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

constexpr IID kFilterSelfIid1 = MakeGuid("{353B0341-D99E-4D09-9B37-16392CF7CD57}");
constexpr IID kFilterSelfIid2 = MakeGuid("{6B94E01A-AEAA-443A-9ECB-A4935534AC08}");

// Places in the 520-byte format block (a VIDEOINFOHEADER2, then the
// parser's fields).
constexpr std::size_t kAvgTimePerFrame = 40;
// The bitmap header starts at byte 72, so its width lies 4 bytes in at 76 and its compression code
// 16 bytes in at 88. It is 40 bytes long, which puts the first parser field at 112.
constexpr std::size_t kBiSize = 72;
constexpr std::size_t kBiWidth = 76;
constexpr std::size_t kBiHeight = 80;
constexpr std::size_t kBiPlanes = 84;
constexpr std::size_t kBiBitCount = 86;
constexpr std::size_t kBiCompression = 88;
constexpr std::size_t kCodecFlag = 112;
constexpr std::size_t kCodedWidth = 120;
constexpr std::size_t kCodedHeight = 124;
constexpr std::size_t kUpstreamCode = 128;
constexpr std::size_t kUpstreamValue = 132;
constexpr std::size_t kUpstreamText = 136;  // a 32-byte string object
constexpr std::size_t kUpstreamTextBytes = 32;
constexpr std::size_t kLogFlag = 168;
// Read and written as eight bytes, so it ends exactly at byte 520, the end of the block.
constexpr std::size_t kRateValue = 512;

// Bit 30 of the record's flag word: the camera records 4:2:2 10-bit only.
constexpr std::uint32_t kFlagWordX210 = 1u << 30;
// The record's format code of the maker's second brand.
constexpr std::int32_t kFormatCodeX210 = 2;

}  // namespace

const BasicVideoInfo* ClipVideoInfo(const MediaType& type, ComPtr<ITVRVideoClipRecord>& keep) {
  // The old record is let go first, so after a failure the holder is empty and no earlier clip's
  // record can be taken for this one's.
  keep.Reset();
  if (FAILED(type.QuerySideRecord(IID_ITVRVideoClipRecord, keep.ReleaseAndGetVoidAddress())) || !keep) return nullptr;
  return &keep->VideoInfo();
}

MediaType UncompressedOutputType(const MediaType& in, const GUID& subtype, std::uint16_t bitCount,
                                 std::uint32_t compression) {
  MediaType out(MEDIATYPE_Video, subtype, FORMAT_VideoInfo2);
  out.bFixedSizeSamples = true;
  out.AllocFormatBuffer(kVideoFormatSize);
  // The clip's record travels on beside the bytes.
  out.SetSideRecord(in.SideRecord());
  out.Write<std::uint8_t>(kLogFlag, in.Read<std::uint8_t>(kLogFlag));
  // This copies from the raw bytes, so the input block must reach byte 168 (136 + 32); a shorter
  // one leaves the field as allocated.
  if (in.cbFormat() >= kUpstreamText + kUpstreamTextBytes)
    std::memcpy(out.pbFormat() + kUpstreamText, in.pbFormat() + kUpstreamText, kUpstreamTextBytes);
  out.Write<std::uint32_t>(kCodecFlag, in.Read<std::uint32_t>(kCodecFlag));
  out.Write<std::uint64_t>(kRateValue, in.Read<std::uint64_t>(kRateValue));
  const std::int32_t width = in.Read<std::int32_t>(kBiWidth);
  const std::int32_t height = in.Read<std::int32_t>(kBiHeight);
  out.Write<std::uint32_t>(kBiSize, 40);
  out.Write<std::uint16_t>(kBiPlanes, 1);
  out.Write<std::uint16_t>(kBiBitCount, bitCount);
  out.Write<std::uint32_t>(kBiCompression, compression);
  out.Write<std::int32_t>(kBiWidth, width);
  out.Write<std::int32_t>(kBiHeight, height);
  // A rectangle is left, top, right, bottom in four bytes each. Right and bottom therefore land at
  // 8 and 12 for the source and at 24 and 28 for the target.
  for (const std::size_t rect : {std::size_t{0}, std::size_t{16}}) {  // rcSource, rcTarget
    out.Write<std::int32_t>(rect + 8, width);
    out.Write<std::int32_t>(rect + 12, height);
  }
  out.Write<std::int64_t>(kAvgTimePerFrame, in.Read<std::int64_t>(kAvgTimePerFrame));
  return out;
}

std::uint32_t RefineFrameKind(std::uint32_t kind, const BasicVideoInfo& info) {
  // This test has to stay first: a record with bit 30 set gives X210 even when its chroma and
  // depth fields say 4:2:0 8-bit.
  if (info.brandKind == kFormatCodeX210 || (info.modelId & kFlagWordX210) != 0) return kFrameX210;
  if (info.chromaFormat == 1 && info.bitDepthLumaMinus8 == 0) return kFrameNV12;
  if (info.chromaFormat == 2 && info.bitDepthLumaMinus8 == 2) return kFrameX210;
  return kind;
}

CMovieDecodeFilter::CMovieDecodeFilter()
    : QueuedTransformFilter(u"CMovieDecodeFilter", CLSID_CMovieDecodeFilter),
      info_(new DecodeStreamInfo),
      frameHeader_(CMCDecoderBase::EmptyHeader()) {}

CUnknown* CMovieDecodeFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<CMovieDecodeFilter>(result);
}

// The explicit order matters for the stream info as well. The thread holds a plain pointer to it,
// and info_ is declared after thread_, so default member destruction would free the info while the
// thread still existed.
CMovieDecodeFilter::~CMovieDecodeFilter() {
  // The worker and its deliver thread use the output pin: they go first.
  thread_.reset();
  // Still holds a decoder only when no thread was ever created; otherwise CompleteConnect has
  // already released it to the thread.
  pendingDecoder_.reset();
}

HRESULT CMovieDecodeFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMoveiDecodeFilter) return GetInterface(static_cast<IMoveiDecodeFilter*>(this), object);
  // The filter itself, as its one IUnknown.
  if (iid == kFilterSelfIid1 || iid == kFilterSelfIid2)
    return GetInterface(static_cast<IUnknown*>(static_cast<IBaseFilter*>(this)), object);
  return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMovieDecodeFilter::CheckInputType(const MediaType& input) {
  // Remembers the input's compression code. CompleteConnect creates no thread while this is 0.
  if (input.cbFormat() > 0 && info_) info_->inputFourCC = input.Read<std::uint32_t>(kBiCompression);
  return S_OK;
}

HRESULT CMovieDecodeFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request || !m_pInput) return E_POINTER;
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  request->cBuffers = 1;
  // Room for the FrameDataHeader in front of the pixels.
  request->cbBuffer = static_cast<LONG>(
      GetImageBufferSize(info_->outputKind, info_->codedWidth, info_->codedHeight) + kFrameDataHeaderSize);
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

// Offers one type, at position 0, built from the connected input's type. It also has a side
// effect: it sets the drop mode that AlterQuality tests.
HRESULT CMovieDecodeFilter::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  const MediaType& in = m_pInput->CurrentMediaType();
  const std::uint32_t compression = in.Read<std::uint32_t>(kBiCompression);
  // NV12 is the answer for every compression code other than the three tested below.
  GUID subtype = MEDIASUBTYPE_NV12;
  if (compression == MC_FOURCC('Y', 'U', 'Y', '2')) subtype = MEDIASUBTYPE_YUY2;
  else if (compression == MC_FOURCC('B', 'G', 'R', '3')) subtype = MEDIASUBTYPE_RGB24;
  else if (compression == MC_FOURCC('B', 'G', 'R', '4')) subtype = MEDIASUBTYPE_RGB32;
  MediaType out = UncompressedOutputType(in, subtype, in.Read<std::uint16_t>(kBiBitCount), compression);
  out.Write<std::uint32_t>(kUpstreamCode, in.Read<std::uint32_t>(kUpstreamCode));
  out.Write<std::uint32_t>(kUpstreamValue, in.Read<std::uint32_t>(kUpstreamValue));

  ComPtr<ITVRVideoClipRecord> keep;
  const BasicVideoInfo* record = ClipVideoInfo(in, keep);
  // Without a clip record the drop mode comes from a default-constructed one, so a value left from
  // an earlier call is never kept.
  info_->dropMode = record ? GetVideoKindCode(*record) : GetVideoKindCode(BasicVideoInfo());

  out.Write<std::uint32_t>(kCodedWidth, info_->codedWidth);
  out.Write<std::uint32_t>(kCodedHeight, info_->codedHeight);
  *type = out;
  return S_OK;
}

// Does the same work whichever pin connected, and nothing until the input is connected. The tests
// on decoder_ and thread_ let each part run once, so a later call keeps the decoder and thread
// already made.
HRESULT CMovieDecodeFilter::CompleteConnect(PIN_DIRECTION /*direction*/, IPin* /*pin*/) {
  if (!m_pInput || !m_pInput->IsConnected()) return S_OK;
  const MediaType in = m_pInput->CurrentMediaType();
  if (!decoder_ && in.cbFormat() > 0) {
    info_->codedWidth = in.Read<std::uint32_t>(kCodedWidth);
    info_->codedHeight = in.Read<std::uint32_t>(kCodedHeight);
    // The codec flag gives the starting kind: 1 means HEVC with X210, any other value H.264 with
    // NV12. The clip's record can still change it below, for example to NV12 for an HEVC clip
    // recorded in 4:2:0 8-bit.
    if (in.Read<std::uint32_t>(kCodecFlag) == 1) {
      pendingDecoder_.reset(new CMCH265Decoder);
      info_->outputKind = kFrameX210;
      info_->hevc = true;
    } else {
      pendingDecoder_.reset(new CMCH264Decoder);
      info_->outputKind = kFrameNV12;
      info_->hevc = false;
    }
    // This plain pointer stays usable after ownership moves to the thread, because release() hands
    // over the same object. DecodeFrame, OpenDecoder and CloseDecoder go through it.
    decoder_ = pendingDecoder_.get();
    ComPtr<ITVRVideoClipRecord> keep;
    if (const BasicVideoInfo* record = ClipVideoInfo(in, keep))
      info_->outputKind = RefineFrameKind(info_->outputKind, *record);
  }
  if (!decoder_) return S_OK;
  if (info_->inputFourCC != 0 && !thread_) {
    thread_.reset(new CDecodeThread(pendingDecoder_.release(), info_.get()));
    // Passes on a callback that was set before the thread existed.
    thread_->SetNotifyCallback(callback_, context_);
    if (!thread_->DeliverThread() && m_pOutput) thread_->SetDeliverThread(new CDeliverThread(m_pOutput));
  }
  return S_OK;
}

HRESULT CMovieDecodeFilter::AlterQuality(const Quality& quality) {
  // A lateness of zero or less means the frames are on time, so there is nothing to drop.
  if (quality.Late < 1 || !thread_) return S_FALSE;
  // The queue's lock is held across the drop, so no other thread can add or remove entries
  // meanwhile.
  CUAutoLock hold(&thread_->Queue().Lock());
  if (info_->dropMode == 1) return thread_->DropFrameNormal(quality.Late, quality.TimeStamp) == 1 ? S_OK : S_FALSE;
  return S_FALSE;
}

void CMovieDecodeFilter::GetSampleTable(std::vector<std::int64_t>* /*list*/) {}

bool CMovieDecodeFilter::DecodeFrame(const std::uint8_t* data, std::uint32_t size, bool* produced,
                                     std::uint32_t* consumed) {
  bool made = false;
  std::uint32_t taken = 0;
  if (decoder_) {
    // Works on a copy of the input. Null data or a zero size gives an empty vector, and the
    // decoder is then called with a null pointer and size 0.
    const std::vector<std::uint8_t> input(data && size ? data : nullptr, data && size ? data + size : nullptr);
    const std::uint32_t frameSize = GetDecodeFrameSize();
    std::vector<std::uint8_t> output(frameSize, 0);
    std::uint32_t frameBytes = 0;
    decoder_->Decode(input.empty() ? nullptr : input.data(), static_cast<std::uint32_t>(input.size()),
                     output.empty() ? nullptr : output.data(), frameSize, &frameBytes, &made, &taken);
    // The reported byte count is capped at the buffer's size before copying. When no frame was
    // made, the frame from an earlier call stays in place.
    if (made) frameBuffer_.assign(output.begin(), output.begin() + std::min<std::size_t>(frameBytes, output.size()));
  }
  if (produced) *produced = made;
  if (consumed) *consumed = taken;
  return made;
}

std::uint32_t CMovieDecodeFilter::GetDecodeFrameSize() {
  return GetImageBufferSize(info_->outputKind, info_->codedWidth, info_->codedHeight);
}

bool CMovieDecodeFilter::GetDecodeFrame(FrameDataHeader* header, std::vector<std::uint8_t>* frame) {
  if (header) *header = frameHeader_;
  // The caller must size its vector to exactly the stored frame, which can be smaller than
  // GetDecodeFrameSize() if the decoder reported fewer bytes. The header has been filled in by
  // this point even when false is returned.
  if (!frame || frameBuffer_.empty() || frame->size() != frameBuffer_.size()) {
    TraceEntry(1, "CMovieDecodeFilter::GetDecodeFrame[%d]", __LINE__);
    return false;
  }
  std::memcpy(frame->data(), frameBuffer_.data(), frameBuffer_.size());
  return true;
}

void CMovieDecodeFilter::OpenDecoder() {
  // Has no effect until CompleteConnect has chosen a decoder.
  if (decoder_) decoder_->SetOutputKind(info_->outputKind, false);
}

void CMovieDecodeFilter::CloseDecoder() {
  if (decoder_) decoder_->Close();
}

void CMovieDecodeFilter::SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) {
  // Kept as well as passed on, so a thread created later receives it too.
  callback_ = callback;
  context_ = context;
  if (thread_) thread_->SetNotifyCallback(callback, context);
}

}  // namespace tvrflts
