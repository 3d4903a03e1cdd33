#pragma once
// What the raw decompress and developer tests share: the stand-in SDK's
// table with scripted failures in front of it, a record of the filters'
// callbacks, samples with times, and the planes and pictures the stand-in
// itself makes of a fixture frame.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libs/filters/RawFramePayload.h"
#include "libs/filters/tests/raw/RawFixtures.h"
#include "outside/krxsdk/KrxFrameWriter.h"
#include "platform/dshow/Interfaces.h"

namespace tvrflts::rawdevtest {

using namespace hlx::dshow;
using rawtest::Bytes;
using rawtest::KrxClip;
using rawtest::TheSdk;

// The stand-in, loaded and initialised once for the process, as the
// program does before it makes any process reference.
inline bool SdkReady() {
  static const bool ready = TheSdk().loaded && TheSdk().table.KrxInitializeSDK &&
                            TheSdk().table.KrxInitializeSDK() == 0;
  return ready;
}

// Scripted failures of the SDK, consulted by the wrapped entry points.
struct Script {
  std::atomic<int> failDecompressImage{0};  // this many decompressions fail
  std::atomic<int> zeroDecompress{0};       // this many decode 0 bytes
  std::atomic<std::uint32_t> failAllocateSize{0};  // allocations of this size fail
  std::atomic<int> developCreates{0};
  std::atomic<int> developReleases{0};
};

inline Script& TheScript() {
  static Script script;
  return script;
}

inline void ResetScript() {
  Script& s = TheScript();
  s.failDecompressImage = 0;
  s.zeroDecompress = 0;
  s.failAllocateSize = 0;
  s.developCreates = 0;
  s.developReleases = 0;
}

namespace detail {
inline KrxError Allocate(void** block, std::uint32_t size, std::uint32_t kind) {
  if (size != 0 && size == TheScript().failAllocateSize.load()) {
    if (block) *block = nullptr;
    return 5;
  }
  return TheSdk().table.KrxAllocate(block, size, kind);
}
inline KrxError GetImage(void* process, void* destination, std::uint32_t capacity, std::uint32_t* written,
                         std::uint32_t bits, std::uint32_t channels, std::uint32_t pitch, std::uint32_t layout,
                         const void* source, std::uint32_t sourceLength, const KrxDevelopRecord* develop,
                         const KrxDecodeRecord* decode, const void* pack, std::uint32_t packLength) {
  Script& s = TheScript();
  const bool decompressing = bits == 0;
  if (decompressing && s.failDecompressImage.load() > 0) {
    --s.failDecompressImage;
    return 3;
  }
  const KrxError e = TheSdk().table.KrxGetImage(process, destination, capacity, written, bits, channels, pitch, layout,
                                                source, sourceLength, develop, decode, pack, packLength);
  if (decompressing && e == 0 && s.zeroDecompress.load() > 0) {
    --s.zeroDecompress;
    *written = 0;
  }
  return e;
}
inline KrxError CreateProcess(void** process, std::uint32_t format, std::uint32_t p1, std::uint32_t p2,
                              std::uint32_t kind, std::uint32_t mode) {
  const KrxError e = TheSdk().table.KrxCreateProcessRef(process, format, p1, p2, kind, mode);
  if (e == 0 && kind == 1) ++TheScript().developCreates;
  return e;
}
}  // namespace detail

// The stand-in's table with the scripted entry points in front.
inline KrxSdkFunc ScriptedTable() {
  KrxSdkFunc t = TheSdk().table;
  t.KrxAllocate = &detail::Allocate;
  t.KrxGetImage = &detail::GetImage;
  t.KrxCreateProcessRef = &detail::CreateProcess;
  return t;
}

// The codes the filters report, in order.
struct CallbackLog {
  std::mutex lock;
  std::vector<std::int32_t> codes;
  static void Record(std::int32_t code, std::int64_t context) {
    auto* log = reinterpret_cast<CallbackLog*>(context);
    std::lock_guard hold(log->lock);
    log->codes.push_back(code);
  }
  std::vector<std::int32_t> Codes() {
    std::lock_guard hold(lock);
    return codes;
  }
  std::int64_t Context() { return reinterpret_cast<std::int64_t>(this); }
};

// The plane the fixture writer mosaicked for frame k, at reduction r
// (its frames are uniform, so the binned plane is the same mosaic smaller).
inline std::vector<std::uint16_t> SourcePlane(const KrxClip& clip, std::uint32_t k, std::uint32_t r) {
  const std::uint32_t w = clip.width / r / 2 * 2, h = clip.height / r / 2 * 2;
  const std::uint16_t grey = clip.greyLevels[k % clip.greyLevels.size()];
  const std::vector<std::uint16_t> rgb(std::size_t(w) * h * 3, grey);
  return krx::MosaicRggb(rgb.data(), w, h, clip.black, clip.white);
}

// The stand-in's own RGB24 development of `plane` (w x h) with the given
// blocks, through a process of its own.
inline Bytes DevelopDirectly(const std::vector<RawHeaderEntry>& entries, const std::vector<std::uint16_t>& plane,
                             std::uint32_t w, std::uint32_t h, const KrxDevelopRecord& image,
                             const KrxDecodeRecord& output) {
  const KrxSdkFunc& sdk = TheSdk().table;
  std::uint32_t packSize = 0;
  sdk.KrxCreateHeaderPack(entries.data(), 3, nullptr, 0, &packSize);
  Bytes pack(packSize);
  if (sdk.KrxCreateHeaderPack(entries.data(), 3, pack.data(), packSize, &packSize) != 0) return {};
  void* process = nullptr;
  if (sdk.KrxCreateProcessRef(&process, image.words[2], 1, 0, 1, 4) != 0) return {};
  Bytes out(std::size_t(w) * 3 * h);
  std::uint32_t written = 0;
  const KrxError e = sdk.KrxGetImage(process, out.data(), static_cast<std::uint32_t>(out.size()), &written, 8, 3, w * 3,
                                     1, plane.data(), static_cast<std::uint32_t>(plane.size() * 2), &image, &output,
                                     pack.data(), packSize);
  sdk.KrxReleaseProcessRef(process);
  if (e != 0) return {};
  out.resize(written);
  return out;
}

// A sample over its own bytes, with times, counting its own end.
class TimedSample final : public CUnknown, public IMediaSample {
 public:
  static TimedSample* Make(const Bytes& bytes, REFERENCE_TIME start, std::atomic<int>* ended = nullptr) {
    auto* sample = new TimedSample(bytes, start, ended);
    sample->NonDelegatingAddRef();
    return sample;
  }
  ~TimedSample() override {
    if (ended_) ++*ended_;
  }
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IMediaSample) return GetInterface(static_cast<IMediaSample*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (start) *start = start_;
    if (stop) *stop = start_ + 1;
    return S_OK;
  }
  HRESULT SetTime(const REFERENCE_TIME*, const REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(bool) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(bool) override { return S_OK; }
  LONG GetActualDataLength() override { return actual_; }
  HRESULT SetActualDataLength(LONG length) override {
    if (length < 0 || length > GetSize()) return E_FAIL;
    actual_ = length;
    return S_OK;
  }
  HRESULT GetMediaType(MediaType** type) override {
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(const MediaType*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(bool) override { return S_OK; }

 private:
  TimedSample(const Bytes& bytes, REFERENCE_TIME start, std::atomic<int>* ended)
      : CUnknown(u"TimedSample"), bytes_(bytes), actual_(static_cast<LONG>(bytes.size())), start_(start), ended_(ended) {}
  Bytes bytes_;
  LONG actual_;
  REFERENCE_TIME start_;
  std::atomic<int>* ended_;
};

// A reference-form payload over a fresh SDK block of `bytes` bytes.
inline Bytes PayloadWithBlock(std::uint64_t frame, std::uint32_t bytes = 64) {
  void* block = nullptr;
  TheSdk().table.KrxAllocate(&block, bytes, 1);
  RawFrameHeader header;
  header.frameIndex = frame;
  header.dataSize = bytes;
  Bytes out(kRawReferencePayloadFixedSize);
  WriteReferencePayload(out.data(), out.size(), header, nullptr, block);
  return out;
}

}  // namespace tvrflts::rawdevtest
