/*
 * Turns container samples into decoded pictures with their frame numbers. CSyncDecoder_MC::open
 * checks the source, builds the parameter sets into a header and loads a codec wrapper. Its decode
 * then loops over reading a sample, converting it in place in workBuffer and feeding it, until the
 * wrapper reports a picture or a failed one. Bytes the library leaves untaken stay at the front of
 * workBuffer and go first in the next feed. A request that does not follow the last output
 * restarts at the preceding sync sample, so open must succeed before decode and pictures come out
 * in sequence from there.
 */
#include "libs/stabreader/SyncDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppHEVCEntry.h"
#include "outside/mcdec/McDecApi.h"
#include "platform/bytes/ByteReader.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/sysinfo/WorkerCount.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

using hlx::bytes::LoadBE32;

// Process-wide library state, one per codec.
struct CodecLibrary {
  // Guards the other fields. CMCDecoderWrapper::open takes it while holding the wrapper's own
  // mutex_, so code that holds this one must not go on to lock a wrapper.
  std::mutex mutex;
  hlx::dynlib::Library module;
  void* entry = nullptr;
  std::uint32_t uses = 0;
  std::uint32_t processors = 1;
};

// Both records are function-local statics, built on the first call under the language's
// thread-safe initialisation and shared by all wrappers of a codec.
CodecLibrary& LibraryOf(CMCDecoderWrapper::Codec codec) {
  static CodecLibrary h264, hevc;
  return codec == CMCDecoderWrapper::Codec::kH264 ? h264 : hevc;
}

// Set-up codes the library keeps without using; where a library does not
// know them it answers "unsupported", which costs nothing here.
bool SettingAccepted(std::uint32_t request, std::int32_t status) {
  if (status == 0) return true;
  return status == MC_ERR_UNSUPPORTED && (request == 0x1008D || request == 0x101B3);
}

}  // namespace

// Works in place because a length field and a start code are both 4 bytes, so nothing moves. For a
// 9-byte sample starting 00 00 00 05, the length is 5, size - at - 4 is also 5, and at ends at 9.
// An empty sample returns true.
bool ConvertLengthPrefixed(std::uint8_t* sample, std::size_t size) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 4) return false;
    const std::uint64_t length = LoadBE32(sample + at);
    // Compared by subtraction, which cannot wrap since at least 4 bytes are known to remain. A
    // length of 0 passes, and at still moves on by 4, so the loop ends.
    if (length > size - at - 4) return false;
    std::memcpy(sample + at, kStartCode, 4);
    at += 4 + static_cast<std::size_t>(length);
  }
  return true;
}

// Computed in 64 bits so that large dimensions do not wrap. At 1920 x 1080, NV12 gives 3110400
// bytes and X210 gives 8294400. In v210 a row is rounded up to groups of 6 pixels in 16 bytes:
// (1920 + 5) / 6 = 320 groups, 5120 bytes a row.
std::uint32_t PictureFrameSize(std::uint32_t width, std::uint32_t height, std::uint32_t fourCC) {
  const std::uint64_t pixels = std::uint64_t(width) * height;
  std::uint64_t bytes = 0;
  if (fourCC == kFourCC_NV12) bytes = pixels * 3 / 2;
  else if (fourCC == kFourCC_X210) bytes = pixels * 4;
  else if (fourCC == FourCCLE("YUY2")) bytes = pixels * 2;
  else if (fourCC == FourCCLE("BGR3")) bytes = pixels * 3;
  else if (fourCC == FourCCLE("v210")) bytes = std::uint64_t((width + 5) / 6) * 16 * height;
  // A size beyond 32 bits also becomes 0, which fetchPicture refuses just as it refuses an unknown
  // layout.
  return bytes > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(bytes);
}

IMCDecoder::~IMCDecoder() = default;

// ---- the wrappers ----

CMCDecoderWrapper::CMCDecoderWrapper(Codec codec) : codec_(codec) {
  // The first field of the caller record is the caller's context.
  CMCDecoderWrapper* self = this;
  std::memcpy(callbacks_, &self, sizeof self);
  std::memcpy(callbacks2_, &self, sizeof self);
}

// The instance is finished and released while the library still counts this wrapper as a user. The
// loaded_ test keeps the count right when unloadLibrary was already called from outside, as
// ~CSyncDecoder_MC does.
CMCDecoderWrapper::~CMCDecoderWrapper() {
  if (instance_ != nullptr) {
    instance_->ops->finish(instance_, 0);
    instance_->ops->release(instance_);
    instance_ = nullptr;
  }
  if (loaded_) unloadLibrary();
}

bool CMCDecoderWrapper::loadLibrary(const std::u16string& folder) {
  CodecLibrary& lib = LibraryOf(codec_);
  std::lock_guard<std::mutex> lock(lib.mutex);
  // Once the module is open with its entry point, later loads only add a use, and the folder they
  // pass plays no part.
  if (lib.module.IsOpen() && lib.entry != nullptr) {
    ++lib.uses;
    loaded_ = true;
    return true;
  }
  const std::string path = hlx::dynlib::LibraryPathIn(hlx::text::Utf16ToUtf8(folder),
                                                      codec_ == Codec::kH264 ? "mc_dec_avc" : "mc_dec_hevc");
  // A module left open by an earlier call that found no entry point is not opened again; only the
  // symbol is looked up once more.
  if (!lib.module.IsOpen() && !lib.module.Open(path)) return false;
  lib.entry = lib.module.Symbol(codec_ == Codec::kH264 ? "createDecoderAVC" : "createDecoderHEVC");
  lib.processors = hlx::sysinfo::UsableProcessorCount();
  // A library without its entry point cannot make a decoder: refused here.
  if (lib.entry == nullptr) return false;
  ++lib.uses;
  loaded_ = true;
  return true;
}

// Gives back this wrapper's use but leaves the module open, so the next load finds it ready. Since
// loaded_ is cleared, a second call changes nothing.
void CMCDecoderWrapper::unloadLibrary() {
  CodecLibrary& lib = LibraryOf(codec_);
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (loaded_ && lib.uses > 0) --lib.uses;
  loaded_ = false;
}

// Sends the settings in a fixed order and stops at the first one refused, as the && chain
// short-circuits. It needs a live instance_ and is called by open with mutex_ held.
bool CMCDecoderWrapper::configure(std::uint32_t threads) {
  auto set = [this](std::int64_t value, std::uint32_t request) {
    return SettingAccepted(request, instance_->ops->control(instance_, value, request, nullptr, 0));
  };
  if (codec_ == Codec::kH264) {
    return set(0, 0x10000) && set(0x400210, 0x10002) && set(1, 0x101B7) && set(threads, MC_REQ_THREADS) &&
           set(1, 0x10085) && set(0, 0x1008D) && set(0, 0x1008A) && set(0, 0x10089) && set(0, 0x10302) &&
           set(0, 0x101B3) && set(decodeMode_, 0x10001);
  }
  // The status of this request is deliberately not part of the result, unlike that of the settings
  // below.
  instance_->ops->control(instance_, 2, 0x200001, nullptr, 0);
  return set(0, 0x10000) && set(16, 0x10002) && set(decodeMode_, 0x10001) && set(-1, 0x101B7) &&
         set(1, 0x10085) && set(threads, MC_REQ_THREADS) && set(0, 0x1008A);
}

// Creates the instance on the first call and only configures it again on later ones, so it can be
// called after each reset. Without a successful loadLibrary there is no instance and it returns
// false.
bool CMCDecoderWrapper::open(bool useGivenThreads, std::uint32_t threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  CodecLibrary& lib = LibraryOf(codec_);
  void* entry = nullptr;
  std::uint32_t processors = 1;
  {
    // The shared values are copied out, so the library lock is not held while the decoder is
    // created and configured.
    std::lock_guard<std::mutex> libLock(lib.mutex);
    entry = lib.entry;
    processors = lib.processors;
  }
  if (instance_ == nullptr && entry != nullptr && loaded_) {
    if (codec_ == Codec::kH264) {
      const std::uint8_t settings[72] = {};
      instance_ = reinterpret_cast<mc_create_avc_fn>(entry)(callbacks_, nullptr, settings);
    } else {
      std::uint8_t settings[56] = {};
      std::memset(settings, 0xFF, 8);  // the first 64-bit field is -1
      instance_ = reinterpret_cast<mc_create_hevc_fn>(entry)(callbacks_, callbacks2_, settings);
    }
  }
  if (instance_ == nullptr) return false;
  // Without a given count, the processor count is used up to 16: 8 processors give 8 threads, 24
  // give 16. A given count is passed on unchanged, including 0.
  threadsUsed_ = useGivenThreads ? threads : std::min<std::uint32_t>(processors, 16);
  return configure(threadsUsed_);
}

// Asks for the next event, then the picture's dimensions, then has the library write the picture
// straight into output. The caller must hold mutex_ and have an instance. A failure after the
// event was taken gives -1 rather than 0, so the frame is still counted.
int CMCDecoderWrapper::fetchPicture(std::uint32_t fourCC, std::uint8_t* output, std::uint32_t capacity,
                                    std::uint32_t& pictureSize, std::uint8_t& statusBit) {
  const std::uint32_t status =
      static_cast<std::uint32_t>(instance_->ops->control(instance_, 0, MC_REQ_NEXT_EVENT, nullptr, 0));
  if (status == 0) return 0;
  if ((status & MC_STATUS_PICTURE) == 0 || (status & MC_STATUS_ERROR) != 0) return -1;
  alignas(8) std::uint8_t area[48] = {};
  if (instance_->ops->control(instance_, 0, MC_REQ_PICTURE_INFO, area, sizeof area) != 0) return -1;
  // The library answers with a pointer to its picture record in the first bytes of area; memcpy
  // reads it without an aliasing cast.
  const mc_picture_info* info = nullptr;
  std::memcpy(&info, area, sizeof info);
  if (info == nullptr) return -1;
  // The picture's own dimensions decide the size, not those the caller expected, so a larger
  // picture than the buffer holds is refused before anything is written.
  const std::uint32_t size = frameSize(info->width, info->height, fourCC);
  if (size == 0 || output == nullptr || capacity < size) return -1;
  mc_frame_desc desc{};
  desc.width = info->width;
  desc.height = info->height;
  desc.fourcc = fourCC;
  const std::uint64_t pixels = std::uint64_t(info->width) * info->height;
  if (fourCC == kFourCC_NV12) {
    desc.plane[0] = output;
    desc.plane[1] = output + pixels;
    desc.stride[0] = desc.stride[1] = info->width;
  } else if (fourCC == kFourCC_X210) {
    // Three planes lie one behind the other, the first with 2 bytes a pixel and the others with 1.
    // At 1920 x 1080 they start at 0, 4147200 and 6220800 and end at 8294400, the size
    // PictureFrameSize gives.
    desc.plane[0] = output;
    desc.plane[1] = output + pixels * 2;
    desc.plane[2] = output + pixels * 3;
    desc.stride[0] = info->width * 2;
    desc.stride[1] = desc.stride[2] = info->width;
  } else {
    desc.plane[0] = output;
    // For a single-plane layout the row length follows from the total size, which includes the
    // padding of v210 rows. The max guards the division.
    desc.stride[0] = static_cast<std::uint32_t>(size / std::max<std::uint32_t>(info->height, 1));
  }
  if (instance_->ops->control(instance_, 0, MC_REQ_FILL_FRAME, &desc, sizeof desc) != 0) return -1;
  statusBit = static_cast<std::uint8_t>((status >> 24) & 1);
  pictureSize = size;
  return 1;
}

// Returns false only when there is no instance; a picture that failed is reported through
// failedPicture with a true result. Feeding stops at the first event, so consumed may be less than
// size and the caller must offer the rest again.
bool CMCDecoderWrapper::decode(const std::uint8_t* data, std::int32_t size, std::uint32_t& consumed,
                               std::uint32_t fourCC, std::uint8_t* output, std::uint32_t capacity,
                               std::uint32_t& pictureSize, std::uint8_t& statusBit, bool& failedPicture) {
  std::lock_guard<std::mutex> lock(mutex_);
  consumed = 0;
  pictureSize = 0;
  statusBit = 0;
  failedPicture = false;
  if (instance_ == nullptr) return false;
  // A drain yields at most one picture per call, so the caller repeats it to get those still held.
  if (data == nullptr || size <= 0) {
    instance_->ops->feed(instance_, nullptr, 0);
    const int got = fetchPicture(fourCC, output, capacity, pictureSize, statusBit);
    failedPicture = got < 0;
    return true;
  }
  std::uint32_t remaining = static_cast<std::uint32_t>(size);
  for (;;) {
    // Clamped to what was offered, so that remaining cannot wrap below zero.
    const std::uint32_t fed = std::min(instance_->ops->feed(instance_, data + consumed, remaining), remaining);
    consumed += fed;
    remaining -= fed;
    const int got = fetchPicture(fourCC, output, capacity, pictureSize, statusBit);
    if (got != 0) {
      failedPicture = got < 0;
      return true;
    }
    // Ends without a picture when all bytes are taken, or when the library takes none, which would
    // otherwise loop for ever.
    if (fed == 0 || remaining == 0) return true;
  }
}

// A failed request and a cleared indicator both give false, so the result alone does not tell them
// apart.
bool CMCDecoderWrapper::queryStreamFlag() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (instance_ == nullptr) return false;
  const bool avc = codec_ == Codec::kH264;
  std::vector<std::uint8_t> record(avc ? MC_STREAM_RECORD_SIZE_AVC : MC_STREAM_RECORD_SIZE_HEVC);
  if (instance_->ops->control(instance_, 0, MC_REQ_STREAM_RECORD, record.data(),
                              static_cast<std::uint32_t>(record.size())) != 0)
    return false;
  return avc ? record[MC_STREAM_INDICATOR_OFFSET_AVC] != 0 : record[MC_STREAM_INDICATOR_OFFSET_HEVC] != 0;
}

// Only stores the mode; configure sends it, so it takes effect at the next open.
bool CMCDecoderWrapper::setDecodeMode(std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (instance_ == nullptr || mode > 2) return false;
  decodeMode_ = mode;
  return true;
}

bool CMCDecoderWrapper::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (instance_ != nullptr) {
    // Takes one waiting event and drops it before the reset request. Neither status is looked at,
    // and reset reports true even without an instance.
    instance_->ops->control(instance_, 0, MC_REQ_NEXT_EVENT, nullptr, 0);
    instance_->ops->control(instance_, 0, MC_REQ_RESET, nullptr, 0);
  }
  return true;
}

// ---- the synchronous decoder ----

CSyncDecoder::~CSyncDecoder() = default;

CSyncDecoder_MC::CSyncDecoder_MC() = default;

CSyncDecoder_MC::~CSyncDecoder_MC() {
  if (decoder) {
    decoder->reset();
    decoder->unloadLibrary();
  }
}

bool CSyncDecoder_MC::open(SyncDecoderSource src, const std::u16string& folder) {
  source = std::move(src);
  const std::vector<std::uint8_t>& entry = source.sampleEntry;
  // The sample entry begins with a 32-bit box size followed by its type, so the type is read from
  // byte 4. An entry shorter than 8 bytes gives 0 and is refused below.
  codec = entry.size() >= 8 ? LoadBE32(entry.data() + 4) : 0;
  if (codec != FourCCBE("avc1") && codec != FourCCBE("hvc1")) {
    error = "the video is neither avc1 nor hvc1";
    codec = 0;
    return false;
  }
  // decode takes index modulo the sync interval, so 0 must not get past here.
  if (source.gopLength == 0) {
    error = "no sync interval";
    return false;
  }
  if (!source.readSample || source.maxSampleSize == 0 || source.sampleCount == 0) {
    error = "no samples";
    return false;
  }
  gopLength = source.gopLength;
  sampleCount = source.sampleCount;
  maxSampleSize = source.maxSampleSize;
  width = source.width;
  height = source.height;
  largeFrame = false;
  threadCount = 0;
  return openDecoder(folder);
}

bool CSyncDecoder_MC::buildHeader() {
  const std::vector<std::uint8_t>& entry = source.sampleEntry;
  if (entry.size() > 0xFFFFFFFFu) return false;
  // Points into hevc or avc, which are declared outside the branches so that the sets live until
  // they are copied below.
  std::vector<const std::vector<std::uint8_t>*> sets;
  VppHEVCEntryInfo hevc;
  std::unique_ptr<VppAVC1Entry> avc;
  if (codec == FourCCBE("hvc1")) {
    if (entry.size() < 86 || LoadBE32(entry.data()) > entry.size()) return false;
    if (!VppParseHEVCEntry(&hevc, entry.data(), static_cast<std::uint32_t>(entry.size())) || !hevc.hvcCRead)
      return false;
    if (hevc.vps.size() != 1 || hevc.sps.size() != 1 || hevc.pps.size() != 1) return false;
    sets = {&hevc.vps[0], &hevc.sps[0], &hevc.pps[0]};
  } else {
    bool ok = false;
    avc = std::make_unique<VppAVC1Entry>(entry.data(), static_cast<std::uint32_t>(entry.size()), &ok);
    if (!ok || !avc->HasConfiguration() || avc->SpsCount() != 1 || avc->PpsCount() != 1) return false;
    sets = {&avc->Sps(), &avc->Pps()};
  }
  parameterHeader.clear();
  // Each set gets its own start code. An SPS of 25 bytes and a PPS of 4 give a header of 4 + 25 +
  // 4 + 4 = 37 bytes.
  for (const std::vector<std::uint8_t>* set : sets) {
    if (set->empty()) return false;
    parameterHeader.insert(parameterHeader.end(), kStartCode, kStartCode + 4);
    parameterHeader.insert(parameterHeader.end(), set->begin(), set->end());
  }
  headerSize = static_cast<std::uint32_t>(parameterHeader.size());
  return true;
}

bool CSyncDecoder_MC::openDecoder(const std::u16string& folder) {
  // A large frame makes decode pass threadCount, here 0, to the wrapper instead of letting it use
  // the processor count. 2048 x 1080 is not yet large, 3840 x 2160 is.
  if (!largeFrame && (width > 2048 || height > 1080)) {
    largeFrame = true;
    threadCount = 0;
  }
  if (!buildHeader()) {
    error = "the parameter sets of the sample entry do not parse";
    return false;
  }
  // Depends on headerSize, so the header is built first. The limit is the largest signed 32-bit
  // value, because the wrapper's decode takes its size as one.
  const std::uint64_t capacity = std::uint64_t(headerSize) + 2ull * maxSampleSize;
  if (capacity > 0x7FFFFFFFu) {
    error = "samples too large";
    return false;
  }
  try {
    workBuffer.assign(capacity, 0);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return false;
  }
  workCapacity = static_cast<std::uint32_t>(capacity);
  // A wrapper given beforehand (tests, fuzzing) is kept.
  if (decoder) return true;
  std::unique_ptr<IMCDecoder> made;
  if (codec == FourCCBE("avc1")) made = std::make_unique<CMCH264Decoder>();
  else made = std::make_unique<CMCH265Decoder>();
  // The wrapper becomes the member only after its library has loaded, so decoder is not left set
  // to one that cannot open.
  if (!made->loadLibrary(folder)) {
    error = "the decoder library does not load or lacks its entry point";
    return false;
  }
  decoder = std::move(made);
  return true;
}

std::uint32_t CSyncDecoder_MC::outputSize(std::uint32_t fourCC) {
  return decoder ? decoder->frameSize(width, height, fourCC) : PictureFrameSize(width, height, fourCC);
}

// Expects room for maxSampleSize bytes at into. A read error, an empty sample and a faulty NAL
// length all end with size 0, and into may then hold a partly converted sample that must not be
// fed.
bool CSyncDecoder_MC::readConverted(std::uint32_t index, std::uint8_t* into, std::uint32_t& size) {
  size = 0;
  std::uint32_t read = 0;
  const bool ok = source.readSample(index, into, maxSampleSize, read);
  size = std::min(read, maxSampleSize);
  if (ok && size > 0 && ConvertLengthPrefixed(into, size)) return true;
  size = 0;
  return false;
}

// Passes bytes to the wrapper and keeps what it did not take. A failed picture also sets
// gotPicture, so that it uses up a frame number.
bool CSyncDecoder_MC::feed(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t fourCC,
                           std::uint8_t* output, std::uint32_t capacity, bool& gotPicture, bool& failed,
                           std::uint8_t& statusBit) {
  std::uint32_t consumed = 0, pictureSize = 0;
  bool failedPicture = false;
  if (!decoder->decode(bytes, static_cast<std::int32_t>(size), consumed, fourCC, output, capacity, pictureSize,
                       statusBit, failedPicture))
    return false;
  if (consumed > size) return false;
  gotPicture = pictureSize != 0 || failedPicture;
  failed = failedPicture;
  pending = size - consumed;
  // The source is often workBuffer itself, so the ranges can overlap and memmove is required.
  if (pending > 0) std::memmove(workBuffer.data(), bytes + consumed, pending);
  return true;
}

// Delivers one frame and its number in outFrame, which can be lower than index after a restart.
// The caller then calls again with continuing true until the number matches. With a sync interval
// of 30 and index 47, the first call starts at sample 30 and reports frame 30.
bool CSyncDecoder_MC::decode(std::uint32_t index, bool continuing, std::uint32_t fourCC, std::uint8_t* output,
                             std::int32_t capacity, std::uint32_t& outFrame, bool& gotPicture,
                             std::uint8_t& statusBit) {
  gotPicture = false;
  lastFailed = false;
  if (capacity < 1 || !decoder || index >= sampleCount) return false;
  const std::uint32_t cap = static_cast<std::uint32_t>(capacity);
  if (!continuing && index != lastOutput + 1) needsReset = true;
  if (needsReset) {
    decoder->reset();
    decoder->open(largeFrame, threadCount);
    // Rounds down to the sync sample: 47 - 47 % 30 = 30. Feeding, numbering and the skipped set
    // all restart from it together; otherwise pictures would carry wrong numbers.
    currentSample = index - index % gopLength;
    nextSample = currentSample;
    nextNumber = currentSample;
    headerPending = true;
    skipped.clear();
    pending = 0;
    needsReset = false;
  }
  bool failed = false;
  for (int feeds = 0; !gotPicture; ++feeds) {
    // A sample that could not be read or whose NAL lengths run past it was
    // never fed: its frame is reported as not decoded in its turn, so the
    // numbers of the pictures that follow stay right.
    if (skipped.count(nextNumber) != 0) {
      gotPicture = true;
      failed = true;
      break;
    }
    if (feeds >= kMaxFeedsWithoutPicture) {
      error = "no picture after 32 feeds";
      return false;
    }
    // Leftover bytes come before any new sample, both to keep the stream in order and because
    // reading a sample would overwrite them.
    if (pending > 0) {
      if (!feed(workBuffer.data(), pending, fourCC, output, cap, gotPicture, failed, statusBit)) return false;
      continue;
    }
    if (nextSample >= sampleCount) {
      // Every sample was fed: drain what the decoder still holds.
      if (!feed(nullptr, 0, fourCC, output, cap, gotPicture, failed, statusBit)) return false;
      continue;
    }
    // After a reset the sample is read in behind the header, so both go out in one feed. The
    // header stays pending if that sample cannot be read and goes before the next one that can.
    const std::uint32_t offset = headerPending ? headerSize : 0;
    if (headerPending) std::memcpy(workBuffer.data(), parameterHeader.data(), headerSize);
    std::uint32_t size = 0;
    currentSample = nextSample++;
    if (!readConverted(currentSample, workBuffer.data() + offset, size)) {
      skipped.insert(currentSample);
      continue;
    }
    headerPending = false;
    if (!feed(workBuffer.data(), offset + size, fourCC, output, cap, gotPicture, failed, statusBit)) return false;
  }
  outFrame = nextNumber;
  // The number stops at the last sample, so it does not leave the valid range.
  if (nextNumber + 1 < sampleCount) ++nextNumber;
  lastOutput = outFrame;
  lastFailed = failed;
  return true;
}
