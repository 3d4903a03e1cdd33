/*
 * Opens H.264 and HEVC decoder instances through creation functions shared by the whole process,
 * feeds them bytes and takes at most one picture per call. Constructing a decoder loads its
 * library if need be; Initialize then creates the instance and sends its settings, and must
 * succeed before pictures can be expected. DecodeSample alternates feeding with FetchPicture,
 * which writes the picture in the current FourCC and recovers the header that travelled with the
 * sample. Each object's instance, FourCC and thread count are guarded by its own lock, held for a
 * whole decode step.
 */
#include "libs/filters/CMCDecoder.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitMovieDecoder.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRFltsTrace.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace tvrflts {
namespace {

// Attaches a block to the data that follows / asks for the block attached
// to the current picture.
constexpr std::uint32_t kRequestAttachData = 0x10008;
constexpr std::uint32_t kRequestAttachedData = 0x10009;
// Any of these bits: the event is a picture. Bit 24: it could not be decoded.
constexpr std::uint32_t kStatusPicture = 0x600000;
constexpr std::uint32_t kStatusPictureFlag = 0x1000000;

// Atomic, so CreateInstance can read them without the mutex, which only keeps loads and
// replacements from overlapping.
std::atomic<mc_create_avc_fn> g_createAvc{nullptr};
std::atomic<mc_create_hevc_fn> g_createHevc{nullptr};
std::mutex g_loadMutex;

struct Setting {
  // Ignored when isThreadCount is set: Initialize then sends the thread count it has just worked
  // out.
  std::int64_t value;
  std::uint32_t request;
  bool isThreadCount;
};

// The settings sent after the reset, in order (as the program's wrappers).
constexpr Setting kH264Settings[] = {{16, 0x10002, false}, {0, 0x10001, false}, {1, 0x101B7, false},
                                     {1, 0x10085, false},  {0, 0x101B5, true},  {0, 0x1008A, false}};
constexpr Setting kHevcSettings[] = {{16, 0x10002, false}, {0, 0x10001, false},  {0, 0x10084, false},
                                     {-1, 0x101B7, false}, {0, 0x10081, false},  {1, 0x10085, false},
                                     {0, 0x101B5, true},   {0, 0x1008A, false},  {-1, 0x10302, false},
                                     {0, 0x1008F, false},  {10, 0x10089, false}};

void DoNothingCallback() {}

// The library reads a FourCC with its first character in the low byte;
// the frame-kind table keeps it in the high byte.
std::uint32_t DecoderFourCC(std::uint32_t kind) { return __builtin_bswap32(FrameKindFourCC(kind)); }

// Loads the codec's library from the program's folder once it is needed;
// nothing else is tried when that fails.
void StaticInitDecoder(bool hevc) {
  std::lock_guard hold(g_loadMutex);
  // A function already installed by SetDecoderCreateFunctions also ends the search. A failed load
  // is not remembered, so the next decoder constructed tries again.
  if (hevc ? g_createHevc.load() != nullptr : g_createAvc.load() != nullptr) return;
  const std::string path = DecoderLibraryPath(hevc);
  hlx::dynlib::Library library;
  void* entry = nullptr;
  if (!path.empty() && library.Open(path)) entry = library.Symbol(hevc ? "createDecoderHEVC" : "createDecoderAVC");
  if (!entry) {
    DebugTraceW(hevc ? u"CMCDecoderBase::StaticInitHevcDecoder[%d]" : u"CMCDecoderBase::StaticInitH264Decoder[%d]",
                __LINE__);
    return;
  }
  // Instances and the entry stay valid for the life of the process.
  library.KeepLoaded();
  if (hevc) g_createHevc.store(reinterpret_cast<mc_create_hevc_fn>(entry));
  else g_createAvc.store(reinterpret_cast<mc_create_avc_fn>(entry));
}

}  // namespace

std::string DecoderLibraryPath(bool hevc) {
  return hlx::dynlib::LibraryPathBesideProgram(hevc ? "mc_dec_hevc" : "mc_dec_avc");
}

void SetDecoderCreateFunctions(mc_create_avc_fn avc, mc_create_hevc_fn hevc) {
  std::lock_guard hold(g_loadMutex);
  // Open instances are unaffected. After a null, the library is looked for when the next decoder
  // of that codec is constructed, not by Initialize.
  g_createAvc.store(avc);
  g_createHevc.store(hevc);
}

FrameDataHeader CMCDecoderBase::EmptyHeader() {
  FrameDataHeader h;
  // DecodeSample takes this frame number to mean that there is nothing to attach.
  h.frame = 0xFFFFFFFFu;
  h.timescale = 0;
  h.decodeTime = ~std::uint64_t{0};
  h.presentTime = ~std::uint64_t{0};
  h.duration = 0;
  return h;
}

CMCDecoderBase::CMCDecoderBase(Codec codec) : codec_(codec), fourcc_(DecoderFourCC(kFrameNV12)) {
  lock_.Create();
  CMCDecoderBase* self = this;
  // The record starts with this object's own address, so the object must stay where it was built;
  // the deleted copy operations help to keep that so.
  std::memcpy(callbacks_, &self, sizeof self);
  if (codec_ == Codec::kHevc) {
    void (*nothing)() = DoNothingCallback;
    std::memcpy(callbacks2_ + 40, &nothing, sizeof nothing);
    std::memcpy(callbacks2_ + 64, &nothing, sizeof nothing);
  }
  StaticInitDecoder(codec_ == Codec::kHevc);
}

CMCDecoderBase::~CMCDecoderBase() { CloseInstance(); }

mc_stream* CMCDecoderBase::CreateInstance() {
  if (codec_ == Codec::kH264) {
    const mc_create_avc_fn create = g_createAvc.load();
    // The settings live only for the creation call, whereas the callback records are members
    // because the instance may go on using them.
    unsigned char settings[72] = {};
    return create ? create(callbacks_, nullptr, settings) : nullptr;
  }
  const mc_create_hevc_fn create = g_createHevc.load();
  unsigned char settings[56] = {};
  std::memset(settings, 0xFF, 8);  // the first 64-bit field is -1
  return create ? create(callbacks_, callbacks2_, settings) : nullptr;
}

bool CMCDecoderBase::Initialize(std::uint32_t fourcc, bool singleThread) {
  CmtAutoLock hold(&lock_);
  // CloseInstance takes lock_ again while it is held here, so the lock must admit the same thread
  // twice.
  CloseInstance();
  instance_ = CreateInstance();
  // Kept even if the creation failed, so a later call with 0 uses this FourCC.
  if (fourcc != 0) fourcc_ = fourcc;
  if (!instance_) return false;
  const mc_stream_ops* ops = instance_->ops;
  if (codec_ == Codec::kHevc) ops->control(instance_, 2, 0x200001, nullptr, 0);
  // A refusal here or in the loop below returns false but leaves the instance open, until the next
  // Initialize, Close or the destructor ends it.
  if (ops->control(instance_, 0, MC_REQ_RESET, nullptr, 0) != 0) return false;
  // The leading :: names the program's own wrapper class, not the class of the same name in this
  // namespace.
  threadCount_ = ::CMCDecoderBase::ThreadCountFor(singleThread, GetWorkerThreadCount());
  const Setting* begin = codec_ == Codec::kH264 ? std::begin(kH264Settings) : std::begin(kHevcSettings);
  const Setting* end = codec_ == Codec::kH264 ? std::end(kH264Settings) : std::end(kHevcSettings);
  for (const Setting* s = begin; s != end; ++s) {
    const std::int64_t value = s->isThreadCount ? static_cast<std::int64_t>(threadCount_) : s->value;
    if (ops->control(instance_, value, s->request, nullptr, 0) != 0) return false;
  }
  return true;
}

bool CMCDecoderBase::SetOutputKind(std::uint32_t kind, bool singleThread) {
  // For NV12 the table's 0x4E563132 becomes 0x3231564E. An unknown kind gives 0, which Initialize
  // takes as keeping the current FourCC.
  return Initialize(DecoderFourCC(kind), singleThread);
}

std::uint32_t CMCDecoderBase::OutputFourCC() {
  CmtAutoLock hold(&lock_);
  return fourcc_;
}

std::uint32_t CMCDecoderBase::ThreadCount() {
  CmtAutoLock hold(&lock_);
  return threadCount_;
}

bool CMCDecoderBase::Close() {
  CloseInstance();
  return true;
}

void CMCDecoderBase::CloseInstance() {
  CmtAutoLock hold(&lock_);
  if (!instance_) return;
  instance_->ops->control(instance_, 0, MC_REQ_NEXT_EVENT, nullptr, 0);
  instance_->ops->control(instance_, 0, MC_REQ_RESET, nullptr, 0);
  instance_->ops->finish(instance_, 0);
  instance_->ops->release(instance_);
  // Cleared under the lock, so a second close does nothing and a later DecodeSample returns with
  // its outputs reset.
  instance_ = nullptr;
}

void CMCDecoderBase::Decode(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output,
                            std::uint32_t space, std::uint32_t* frameBytes, bool* produced, std::uint32_t* consumed) {
  bool pictureFlag = false;
  FrameDataHeader header;
  // The empty header keeps DecodeSample from attaching anything. With the flag dropped, a failed
  // picture shows here as `produced` true with `frameBytes` 0.
  DecodeSample(EmptyHeader(), data, length, output, space, frameBytes, produced, &pictureFlag, &header, consumed);
}

void CMCDecoderBase::DecodeSample(const FrameDataHeader& inHeader, const std::uint8_t* data, std::uint32_t length,
                                  std::uint8_t* output, std::uint32_t space, std::uint32_t* frameBytes,
                                  bool* produced, bool* pictureFlag, FrameDataHeader* outHeader,
                                  std::uint32_t* consumed) {
  CmtAutoLock hold(&lock_);
  *frameBytes = 0;
  *produced = false;
  *pictureFlag = false;
  *consumed = 0;
  *outHeader = EmptyHeader();
  if (!instance_) return;
  const mc_stream_ops* ops = instance_->ops;
  if (data) {
    if (length == 0) return;
    if (inHeader.frame != 0xFFFFFFFFu && inHeader.timescale != 0 && static_cast<std::uint32_t>(inHeader.duration) != 0) {
      std::uint8_t block[kFrameDataHeaderSize];
      inHeader.WriteTo(block);
      // Sent before the first feed, because the block belongs to the data that follows it.
      ops->control(instance_, 0, kRequestAttachData, block, sizeof block);
    }
    std::uint32_t taken = 0;
    // Stops at the first picture. Of 1000 bytes, if 400 are taken and a picture comes out,
    // `consumed` is 400 and the caller has to offer the other 600 again; if none comes out, the
    // next pass feeds those 600.
    for (;;) {
      const std::uint32_t remaining = length - taken;
      std::uint32_t fed = ops->feed(instance_, data + taken, remaining);
      // Keeps `taken` from passing `length`, which would make the unsigned remainder wrap.
      if (fed > remaining) fed = remaining;
      taken += fed;
      if (FetchPicture(output, space, frameBytes, pictureFlag, outHeader)) {
        *produced = true;
        break;
      }
      // No bytes taken and no picture means no progress, so going on could loop forever.
      if (fed == 0 || taken == length) break;
    }
    *consumed = taken;
    return;
  }
  // Draining also yields one picture per call, so the caller repeats it until `produced` stays
  // false.
  for (;;) {
    const std::uint32_t fed = ops->feed(instance_, nullptr, 0);
    if (FetchPicture(output, space, frameBytes, pictureFlag, outHeader)) {
      *produced = true;
      return;
    }
    if (fed == 0) return;
  }
}

// The caller holds lock_. True means a picture left the decoder, even a failed one; false means
// the event was not a picture and more data may be fed.
bool CMCDecoderBase::FetchPicture(std::uint8_t* output, std::uint32_t space, std::uint32_t* frameBytes,
                                  bool* pictureFlag, FrameDataHeader* outHeader) {
  *outHeader = EmptyHeader();
  if (!instance_) return false;
  const mc_stream_ops* ops = instance_->ops;
  const auto status = static_cast<std::uint32_t>(ops->control(instance_, 0, MC_REQ_NEXT_EVENT, nullptr, 0));
  if ((status & kStatusPicture) == 0) return false;
  bool failed = (status & kStatusPictureFlag) != 0;
  unsigned char area[48] = {};
  std::uint32_t width = 0, height = 0;
  if (ops->control(instance_, 0, MC_REQ_PICTURE_INFO, area, sizeof area) == 0) {
    const std::uint32_t* info = nullptr;
    // The area's first bytes hold a pointer to the width and height. If the request fails or the
    // pointer is null, both stay 0.
    std::memcpy(&info, area, sizeof info);
    if (info) {
      width = info[0];
      height = info[1];
    }
  }
  const std::uint64_t size = fourcc_ != 0 ? ::CMCDecoderBase::CalcFrameSize(fourcc_, width, height, nullptr) : 0;
  // A picture that cannot be laid out or does not fit is taken from the
  // decoder all the same and reported as failed, so the count of pictures
  // out keeps pace with the samples in.
  if (size == 0 || !output || space < size) failed = true;
  if (!failed) {
    mc_frame_desc desc{};
    // The planes are laid out first, and the decoder is asked to fill them only if that worked.
    if (!::CMCDecoderBase::SetupFramePlanes(&desc, output, fourcc_, width, height) ||
        ops->control(instance_, 0, MC_REQ_FILL_FRAME, &desc, sizeof desc) != 0)
      failed = true;
  }
  void* attached = nullptr;
  // Asked for failed pictures too, so the caller can tell which sample was lost. The block is read
  // out at once, as the pointer leads to memory the decoder supplied.
  if (ops->control(instance_, 0, kRequestAttachedData, &attached, sizeof attached) == 0 && attached)
    *outHeader = FrameDataHeader::ReadFrom(static_cast<const std::uint8_t*>(attached));
  *pictureFlag = failed;
  *frameBytes = failed ? 0 : static_cast<std::uint32_t>(size);
  return true;
}

CMCH264Decoder::CMCH264Decoder() : CMCDecoderBase(Codec::kH264) {}
// The base destructor closes once more and then finds no instance.
CMCH264Decoder::~CMCH264Decoder() { CloseInstance(); }

CMCH265Decoder::CMCH265Decoder() : CMCDecoderBase(Codec::kHevc) {}
CMCH265Decoder::~CMCH265Decoder() { CloseInstance(); }

}  // namespace tvrflts
