/*
 * Connects the decode worker to the filter graph and to the program's control interface.
 * Connecting the input fills the shared context and creates the decompressor and its thread, so
 * CreateProcessRef has an effect only after that. Playback then runs on the worker, while
 * DecompressFrame decodes one frame on the caller's thread and parks the result in frame_ until
 * GetDecompressDataBuffer collects it. Both routes share one decompressor and one context, and the
 * context's lock keeps them apart.
 */
#include "libs/filters/CRawDecompressFilter.h"

#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;
namespace rf = rawformat;

CRawDecompressFilter::CRawDecompressFilter()
    : QueuedTransformFilter(u"CRawDecompressFilter", CLSID_CRawDecompressFilter), context_(new RawDecodeContext) {}

CUnknown* CRawDecompressFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<CRawDecompressFilter, CRawPayloadOutputPin>(result);
}

HRESULT CRawPayloadOutputPin::Deliver(IMediaSample* sample) {
  const HRESULT hr = CTransformOutputPin::Deliver(sample);
  // Compares with S_OK rather than using FAILED, because S_FALSE, a success code, also means the
  // sample was not taken. The caller must not return the buffer a second time.
  if (hr != S_OK && sample) KRXStatic::GetInstance().deallocateKrxMediaSample(sample);
  return hr;
}

// The explicit order matters: members are destroyed in reverse order of declaration, so context_
// would otherwise go before thread_ while the worker could still be reading it.
CRawDecompressFilter::~CRawDecompressFilter() {
  TraceEntry(0, "CRawDecompressFilter::~CRawDecompressFilter[%d]", __LINE__);
  // The worker and its deliver thread use the output pin and the context.
  thread_.reset();
  decompressor_ = nullptr;
  context_.reset();
}

HRESULT CRawDecompressFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IRawDecompressFilter) return GetInterface(static_cast<IRawDecompressFilter*>(this), object);
  return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Refuses no type. Its work is the side effect of noting the compression and size; GetMediaType
// later replaces width and height with those of the video description.
HRESULT CRawDecompressFilter::CheckInputType(const MediaType& input) {
  if (input.cbFormat() > 0 && context_) {
    context_->compression = input.Read<std::uint32_t>(rf::kBiCompression);
    context_->width = input.Read<std::uint32_t>(rf::kBiWidth);
    context_->height = input.Read<std::uint32_t>(rf::kBiHeight);
  }
  return S_OK;
}

HRESULT CRawDecompressFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request || !m_pInput) return E_POINTER;
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  request->cBuffers = static_cast<LONG>(KRXStatic::GetInstance().VideoBufferCount());
  // This size need not grow with the image: an output sample holds a reference-form payload, and
  // the decoded plane stays in SDK memory.
  request->cbBuffer = kRawDecompressBufferBytes;
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

// Offers one type, built from the input's, and also loads the shared context from that input. A
// call for position 0 is therefore not a pure query: it resets dropMode and the clip sizes too.
HRESULT CRawDecompressFilter::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  const MediaType in = m_pInput->CurrentMediaType();
  MediaType out(MEDIATYPE_Video, MEDIASUBTYPE_QRAWDecompressed, FORMAT_VideoInfo2);
  out.bFixedSizeSamples = true;
  out.lSampleSize = 1;
  std::vector<std::uint8_t> block(rf::kSize, 0);
  if (const BYTE* source = in.pbFormat(); source && in.cbFormat() >= rf::kSize) {
    // Only the listed fields are carried over, each to the same offset. The rest of the block
    // starts at zero, and the reduction mode stays zero in the output type.
    const auto copy = [&](std::size_t at, std::size_t bytes) { std::memcpy(block.data() + at, source + at, bytes); };
    copy(rf::kVideoDescription, 64);
    copy(rf::kMetadataRecord, 16);
    copy(rf::kFormatId, 4);
    copy(rf::kValue112, 4);
    copy(rf::kFrameRate, 8);
    copy(rf::kWord120, 4);
  }
  out.SetFormat(block.data(), block.size());
  // The clip path rides in the side record.
  out.SetSideRecord(in.SideRecord());
  const std::int32_t width = in.Read<std::int32_t>(rf::kBiWidth);
  const std::int32_t height = in.Read<std::int32_t>(rf::kBiHeight);
  out.Write<std::uint32_t>(rf::kBiSize, 40);
  out.Write<std::uint16_t>(rf::kBiPlanes, 1);
  out.Write<std::uint16_t>(rf::kBiBitCount, in.Read<std::uint16_t>(rf::kBiBitCount));
  out.Write<std::uint32_t>(rf::kBiCompression, in.Read<std::uint32_t>(rf::kBiCompression));
  out.Write<std::int32_t>(rf::kBiWidth, width);
  out.Write<std::int32_t>(rf::kBiHeight, height);
  // The format starts with the source and target rectangles, 16 bytes each, with right at +8 and
  // bottom at +12. For 4096 x 2160, offsets 8 and 24 get 4096, and 12 and 28 get 2160.
  for (const std::size_t rect : {std::size_t{0}, std::size_t{16}}) {
    out.Write<std::int32_t>(rect + 8, width);
    out.Write<std::int32_t>(rect + 12, height);
  }
  out.Write<std::int64_t>(rf::kAvgTimePerFrame, in.Read<std::int64_t>(rf::kAvgTimePerFrame));
  *type = out;

  context_->dropMode = 0;
  context_->videoProperty = in.Read<std::uint32_t>(rf::kVideoCodec);
  context_->frameCount = in.Read<std::uint64_t>(rf::kVideoFrameCount);
  context_->fullWidth = in.Read<std::uint32_t>(rf::kVideoWidth);
  context_->fullHeight = in.Read<std::uint32_t>(rf::kVideoHeight);
  context_->width = context_->fullWidth;
  context_->height = context_->fullHeight;
  context_->SetFormat(in.Read<std::uint32_t>(rf::kFormatId));
  return S_OK;
}

HRESULT CRawDecompressFilter::CompleteConnect(PIN_DIRECTION /*direction*/, IPin* /*pin*/) {
  if (!m_pInput || !m_pInput->IsConnected() || !context_) return S_OK;
  const MediaType in = m_pInput->CurrentMediaType();
  if (in.cbFormat() == 0) return S_OK;
  context_->reductionMode = in.Read<std::uint32_t>(rf::kReductionMode);
  context_->fullWidth = in.Read<std::uint32_t>(rf::kVideoWidth);
  context_->fullHeight = in.Read<std::uint32_t>(rf::kVideoHeight);
  context_->priority = 0;
  // The program creates the process reference right after this connection,
  // before the output type exists: the format is the input's from here on.
  if (in.cbFormat() >= rf::kSize) context_->SetFormat(in.Read<std::uint32_t>(rf::kFormatId));
  // A later connection finds the thread in place and keeps it, so the worker, its queue and the
  // process reference carry over. The thread owns the decompressor; decompressor_ is just a view
  // of it.
  if (!thread_) {
    auto* decompressor = new CRawDecompressor(context_.get());
    decompressor->SetErrorCallback(callback_, callbackContext_);
    decompressor_ = decompressor;
    thread_.reset(new CRawDecodeThread(context_.get(), decompressor));
    thread_->SetErrorCallback(callback_, callbackContext_);
    if (!thread_->DeliverThread() && m_pOutput) thread_->SetDeliverThread(new CRawDeliverThread(m_pOutput));
  }
  return S_OK;
}

// S_FALSE is returned whether or not frames were dropped. A dropMode other than 0 or 1 keeps late
// frames. DropFrameNormal takes the queue's lock again, so that lock has to be re-entrant.
HRESULT CRawDecompressFilter::AlterQuality(const Quality& quality) {
  if (quality.Late < 1 || !thread_) return S_FALSE;
  CUAutoLock hold(&thread_->Queue().Lock());
  if (context_->dropMode == 0 || context_->dropMode == 1) thread_->DropFrameNormal(quality.Late, quality.TimeStamp);
  return S_FALSE;
}

void CRawDecompressFilter::SetHeaderEntries(const RawHeaderEntry* entries) {
  if (!entries) return;
  // SetEntries refills the buffers that the entries point into, so it must not run while
  // Decompress is reading them.
  CmtAutoLock hold(&context_->lock);
  context_->SetEntries(entries);
}

void CRawDecompressFilter::SetDecodeOption(std::uint32_t option) {
  CmtAutoLock hold(&context_->lock);
  context_->output.words[15] = option;
}

// Takes the form in which the compressed bytes follow the metadata, not the pointer form that the
// worker reads. An unreadable header leaves frame_ empty, but a failed Decompress still yields a
// payload, with data size 0. The decoded buffer is not freed in this filter: whoever collects the
// payload has to return it.
void CRawDecompressFilter::DecompressFrame(const std::vector<std::uint8_t>& payload) {
  frame_.clear();
  RawFrameHeader header;
  if (!decompressor_ || !ReadRawFrameHeader(payload.data(), payload.size(), header)) return;
  // The context is the decode thread's too, should a grab meet playback.
  CmtAutoLock hold(&context_->lock);
  // Added in 64 bits so a huge metadata size cannot wrap around and pass the check below, which
  // has to come before the metadata is copied.
  const std::uint64_t dataAt = kRawFrameHeaderSize + std::uint64_t{header.metadataSize};
  if (dataAt > payload.size()) return;
  const std::uint8_t* metadata = payload.data() + kRawFrameHeaderSize;
  context_->lastMetadata.assign(metadata, metadata + header.metadataSize);
  // Taken from what is left, not from the header: 1000 payload bytes with the data at 300 give
  // 700.
  const auto compressedSize = static_cast<std::uint32_t>(payload.size() - dataAt);
  void* decoded = nullptr;
  std::uint32_t decodedSize = 0, width = 0, height = 0;
  decompressor_->Decompress(payload.data() + dataAt, compressedSize, &decoded, &decodedSize,
                            context_->entries.data(), &width, &height);
  header.dataSize = decodedSize;
  header.outputWidth = width;
  header.outputHeight = height;
  std::vector<std::uint8_t> result(ReferencePayloadSize(header.metadataSize));
  WriteReferencePayload(result.data(), result.size(), header, metadata, decoded);
  frame_ = std::move(result);
}

bool CRawDecompressFilter::GetDecompressDataBuffer(std::vector<std::uint8_t>* buffer) {
  // The caller sizes the array with GetDecompressDataSize first. On a mismatch the frame is kept,
  // so the call can be repeated.
  if (!buffer || buffer->size() != frame_.size()) {
    TraceEntry(3, "CRawDecompressFilter::GetDecompressDataBuffer[%d]", __LINE__);
    return false;
  }
  std::memcpy(buffer->data(), frame_.data(), frame_.size());
  frame_.clear();
  return true;
}

void CRawDecompressFilter::StopDecoding() {
  // Final for this filter: the thread's stop flag is not cleared again, and CompleteConnect does
  // not replace an existing thread.
  if (thread_) thread_->StopDecoding();
}

void CRawDecompressFilter::CreateProcessRef(KrxSdkFunc sdk) {
  if (!decompressor_) return;
  CmtAutoLock hold(&context_->lock);
  // A second call replaces the reference instead of losing the first.
  decompressor_->ReleaseProcessRef();
  decompressor_->SetSdk(sdk);
  decompressor_->CreateProcessRef();
}

void CRawDecompressFilter::SetErrorCallback(FilterNotifyCallback callback, std::int64_t context) {
  // Kept as well as passed on, because the callback may be set before CompleteConnect creates the
  // objects that use it.
  callback_ = callback;
  callbackContext_ = context;
  if (decompressor_) decompressor_->SetErrorCallback(callback, context);
  if (thread_) thread_->SetErrorCallback(callback, context);
}

}  // namespace tvrflts
