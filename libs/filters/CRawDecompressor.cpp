/*
 * Holds the parameters the SDK reads and performs the decoding of one frame. Decompress packs the
 * header entries, asks the SDK for the output size, allocates an image buffer and has KrxGetImage
 * fill it. It takes no lock itself: callers hold the context's lock around it. The process
 * reference must be created beforehand and released by the owner.
 */
#include "libs/filters/CRawDecompressor.h"

#include <cstring>

#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {

using namespace hlx::com;

RawDecodeContext::RawDecodeContext() {
  lock.Create();
  image.words[0] = sizeof(KrxDevelopRecord);
  image.words[1] = 0x40102;
  output.words[0] = sizeof(KrxDecodeRecord);
  output.words[1] = 0x40002;
  output.words[11] = 16;
  output.words[12] = 1;
  output.words[13] = 17;
  output.words[14] = 1;
  output.words[15] = 1;
  SetFormat(kRawDecodeDefaultFormat);
}

void RawDecodeContext::SetFormat(std::uint32_t formatId) {
  // Both records have to name the same format. CreateProcessRef reads it from image, so a change
  // made afterwards does not reach an existing process reference.
  image.words[2] = formatId;
  output.words[2] = formatId;
}

// The array given must hold kRawHeaderEntryCount entries. Null data counts as length 0, whatever
// length the entry states.
void RawDecodeContext::SetEntries(const RawHeaderEntry* given) {
  if (!given) return;
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    const auto* bytes = static_cast<const std::uint8_t*>(given[i].data);
    const std::uint32_t length = bytes ? given[i].length : 0;
    entryData[i].assign(bytes, bytes + length);
    // Points into the context's own copy, so the entry is valid until entryData[i] is next
    // refilled.
    entries[i] = RawHeaderEntry{given[i].kind, 0, entryData[i].empty() ? nullptr : entryData[i].data(), length, 0};
  }
}

CRawDecompressor::~CRawDecompressor() = default;

KrxError CRawDecompressor::CreateProcessRef() {
  if (!sdk_.KrxCreateProcessRef) return -1;
  const KrxError e = sdk_.KrxCreateProcessRef(&process_, context_->image.words[2], 1, 0, 2, 4);
  if (e != 0) {
    DebugTraceW(u" KrxCreateProcessRef err 0x%x", static_cast<unsigned>(e));
    TraceEntry(3, "CRawDecompressor::CreateProcessRef[%d]", __LINE__);
  }
  return e;
}

void CRawDecompressor::ReleaseProcessRef() {
  if (process_ && sdk_.KrxReleaseProcessRef) sdk_.KrxReleaseProcessRef(process_);
  process_ = nullptr;
}

HRESULT CRawDecompressor::Decompress(const void* data, std::uint32_t size, void** decoded, std::uint32_t* decodedSize,
                                     const RawHeaderEntry* entries, std::uint32_t* width, std::uint32_t* height) {
  if (decoded) *decoded = nullptr;
  if (decodedSize) *decodedSize = 0;
  if (!sdk_.KrxCreateHeaderPack || !sdk_.KrxAllocate || !sdk_.KrxDeallocate || !sdk_.KrxGetOutImageSize ||
      !sdk_.KrxGetImage || !entries)
    return E_FAIL;
  // Kept in a local so the pack is freed with the same kind it was allocated with.
  const std::uint32_t kind = context_->memoryKind;
  std::uint32_t packSize = 0;
  // With no buffer, this call just asks for the size. If packSize stays 0, nothing is allocated
  // and the frame fails below.
  KrxError e = sdk_.KrxCreateHeaderPack(entries, 3, nullptr, 0, &packSize);
  if (e != kKrxPackSizeKnown && e != 0) DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] pack size %d", e);
  void* pack = nullptr;
  if (packSize > 0 && (e = sdk_.KrxAllocate(&pack, packSize, kind)) != 0) {
    DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] KrxAllocate pack %d", e);
    pack = nullptr;
  }
  // Without a pack the SDK cannot know the frame's geometry: the frame fails.
  if (!pack) {
    TraceEntry(3, "CRawDecompressor::Decompress[%d]", __LINE__);
    return E_FAIL;
  }
  if ((e = sdk_.KrxCreateHeaderPack(entries, 3, pack, packSize, &packSize)) != 0)
    DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] KrxCreateHeaderPack %d", e);
  std::uint32_t w = 0, h = 0;
  if ((e = sdk_.KrxGetOutImageSize(&context_->output, &w, &h, pack, packSize)) != 0)
    DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] KrxGetOutImageSize %d", e);
  if (width) *width = w;
  if (height) *height = h;
  // Two bytes per pixel, and one row more than the image: 4096 x 2160 gives a pitch of 8192 and
  // 2161 x 8192 = 17702912 bytes. A width left at 0 makes the size 0 and fails the frame.
  const std::uint32_t pitch = w * 2;
  const std::uint32_t bufferSize = (h + 1) * pitch;
  void* image = nullptr;
  if (bufferSize == 0 || (e = sdk_.KrxAllocate(&image, bufferSize, 1)) != 0 || !image) {
    DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] KrxAllocate image %d", e);
    sdk_.KrxDeallocate(pack, kind);
    return E_FAIL;
  }
  std::uint32_t written = 0;
  e = sdk_.KrxGetImage(process_, image, bufferSize, &written, 0, 0, pitch, 0, data, size, &context_->image,
                       &context_->output, packSize < 1 ? nullptr : pack, packSize);
  HRESULT result = S_OK;
  if (e != 0) {
    DebugTraceW(u"[ERROR][CRawDecompressor::Decompress] KrxGetImage err %x", static_cast<unsigned>(e));
    TraceEntry(3, "CRawDecompressor::Decompress[%d]", __LINE__);
    notifier_.Notify(kNotifySdkImageFailed);
    // Sends the image to the freeing branch below, so the caller gets a null pointer along with
    // E_FAIL.
    written = 0;
    result = E_FAIL;
  }
  if (decodedSize) *decodedSize = written;
  // Ownership passes to the caller here. If the SDK reports success but writes 0 bytes, the result
  // is S_OK with no image, and the worker drops that frame without a notice.
  if (written != 0 && decoded) {
    *decoded = image;  // the payload's now
  } else {
    sdk_.KrxDeallocate(image, 1);
  }
  sdk_.KrxDeallocate(pack, kind);
  return result;
}

}  // namespace tvrflts
