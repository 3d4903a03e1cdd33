// The readers and the library's entry points.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/stabreader/GpuDeviceInventory.h"
#include "libs/stabreader/HLXLUTUtilLib.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "libs/stabreader/KrxSdkBinding.h"
#include "libs/stabreader/ThreadPlayer.h"
#include "platform/text/Text.h"

// Puts a player behind the HLXReader interface. The reader owns the player, and most calls go
// straight to it; reading a frame and its metadata add checks and copying into the caller's
// objects.
class HLXReaderBase : public HLXReader {
 public:
  explicit HLXReaderBase(std::unique_ptr<ThreadPlayerBase> p) : player(std::move(p)) {}
  ~HLXReaderBase() override = default;

  // Requires an object made with new, as the Create functions do; the pointer is dead afterwards.
  void release() override { delete this; }
  std::uint32_t getWidth() override { return player->getWidth(); }
  std::uint32_t getHeight() override { return player->getHeight(); }
  double getFrameRate() override {
    std::uint32_t denominator = 0, numerator = 0;
    // The player takes the denominator first. 1001 and 30000 give about 29.97.
    player->getFrameRate(denominator, numerator);
    return double(numerator) / double(denominator);
  }
  bool isOpened() override { return player->isOpened(); }
  // The answers for 0 and 1 are the two image types that readFrame lets past its first type check.
  std::int32_t getChannelFormat(std::int32_t index) override {
    if (index < 0) return 2;
    if (index == 0) return 5;
    if (index == 1) return 16;
    return -1;
  }
  std::int32_t readFrame(std::int32_t index, tu::IImg* image) override;
  std::uint64_t getFrameCount() override { return player->getFrameCount(); }
  bool hasFrameMetadata() override { return player->hasFrameMetadata(); }
  bool getFrameMetadata(tu::FrameMetadataRecord* record, std::int32_t index) override;
  bool setStartFrame(std::uint64_t step) override { return player->start(step); }
  bool getFilePath(char16_t* buffer, std::uint64_t length) override { return player->getFilePath(buffer, length); }
  // The timing pointers lead into the player and end with the reader.
  const HLXTimingRecord* getDecodeTiming() override { return player ? &player->decodeTiming : nullptr; }
  const HLXTimingRecord* getConvertTiming() override { return player ? &player->convertTiming : nullptr; }
  const HLXTimingRecord* getImageTiming() override { return player ? &player->imageTiming : nullptr; }
  virtual std::int32_t readFrameInto(zve::XMat_<float>& target, std::int32_t index);

  ThreadPlayerBase* Player() const { return player.get(); }

 protected:
  std::unique_ptr<ThreadPlayerBase> player;
  // -1 means the image's own type decides in readFrame.
  std::int32_t formatOverride = -1;
  std::int32_t reserved = 0;
};

// This class and the next add no behaviour; CreateHLXReaderW picks one by the kind of player it
// got.
class HLXMP4Reader final : public HLXReaderBase {
 public:
  using HLXReaderBase::HLXReaderBase;
};
class HLXKRXReader final : public HLXReaderBase {
 public:
  using HLXReaderBase::HLXReaderBase;
};

std::int32_t HLXReaderBase::readFrame(std::int32_t index, tu::IImg* image) {
  // The negative test comes first because the cast would turn -1 into a huge index.
  if (index < 0 || std::uint64_t(index) >= getFrameCount()) return kReaderNoSuchFrame;
  if (image == nullptr) return kReaderWrongType;
  const int type = image->type();
  if (type != 5 && type != 16) return kReaderFrameFailed;
  // An image that already has rows must match the frame size exactly; one without rows is
  // allocated here at that size.
  if (image->rows() >= 1) {
    if (std::uint32_t(image->rows()) != getHeight() || std::uint32_t(image->cols()) != getWidth())
      return kReaderFrameFailed;
  } else {
    image->create(static_cast<int>(getHeight()), static_cast<int>(getWidth()), type, -1);
    if (image->data() == nullptr) return kReaderFrameFailed;
  }
  const int required = formatOverride != -1 ? formatOverride : image->type();
  // With no override, an image of type 16 ends here with kReaderWrongType.
  if (required != 5) return kReaderWrongType;
  zve::XMat_<float> view;
  // The view shares the image's memory, so readFrameInto writes directly into the caller's pixels.
  view.attach(image->rows(), image->cols(), image->type(), image->data(), image->step(true));
  return readFrameInto(view, index);
}

std::int32_t HLXReaderBase::readFrameInto(zve::XMat_<float>& target, std::int32_t index) {
  ThreadPlayerBase::Take why = ThreadPlayerBase::Take::Frame;
  std::unique_ptr<LumaFrame> frame = player->takeFrame(static_cast<std::uint64_t>(index), why);
  // Without a frame, the player's reason separates a stopped worker from an index that has no
  // frame.
  if (!frame) return why == ThreadPlayerBase::Take::WorkerGone ? kReaderFrameFailed : kReaderNoSuchFrame;
  if (!frame->decoded) return kReaderFrameFailed;
  // Four bytes a pixel: a width of 1920 gives 7680 bytes. The target's step may be larger, so rows
  // are copied one at a time and its padding stays untouched.
  const std::size_t rowBytes = std::size_t(frame->width) * 4;
  const std::size_t rows = std::min<std::size_t>(target.rows(), frame->height);
  if (std::size_t(target.step(true)) < rowBytes || std::size_t(target.cols()) != frame->width)
    return kReaderFrameFailed;
  auto* out = static_cast<std::uint8_t*>(target.data());
  const auto* in = reinterpret_cast<const std::uint8_t*>(frame->pixels.data());
  for (std::size_t r = 0; r < rows; ++r) std::memcpy(out + r * target.step(true), in + r * rowBytes, rowBytes);
  return kReaderSucceeded;
}

bool HLXReaderBase::getFrameMetadata(tu::FrameMetadataRecord* record, std::int32_t index) {
  if (record == nullptr) return false;
  FrameMetadataWork work;
  // Items that were found are copied even when the result is false; those not found keep the
  // caller's values. Only frameNumber is written in every case.
  const bool ok = player->getFrameMetadata(work, index);
  if (work.hasExposure) {
    record->exposureTimeNumerator = work.exposureTimeNumerator;
    record->exposureTimeDenominator = work.exposureTimeDenominator;
  }
  if (work.hasMotionSampleInfo) std::memcpy(record->motionSampleInfo, work.motionSampleInfo, 3);
  if (work.hasGyroSamples) std::memcpy(record->gyroSamples, work.gyroSamples, sizeof record->gyroSamples);
  if (work.hasExtraSamples) std::memcpy(record->extraSamples, work.extraSamples, sizeof record->extraSamples);
  if (work.hasItemE222) record->itemE222 = work.itemE222;
  if (work.hasItemE20B) record->itemE20B = work.itemE20B;
  record->frameNumber = -1;
  return ok;
}

// ---- entry points ----

namespace {

std::mutex g_libraryLock;
std::unique_ptr<KrxSdkLoader> g_loader;
// Declared after the loader it points to, so it is destroyed before it at exit.
std::unique_ptr<KrxSdkHandle> g_handle;

std::u16string Text(const char16_t* s) { return s == nullptr ? std::u16string() : std::u16string(s); }

// The folder of a path, cut to 259 characters first.
std::u16string FolderOf(std::u16string path) {
  // The cut comes before the search, so an overlong path gives the folder of its first 259
  // characters. "/opt/app/x.so" gives "/opt/app", "/x.so" gives "/", and a bare name gives an
  // empty text.
  if (path.size() > 259) path.resize(259);
  const std::size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return {};
  if (slash == 0) return u"/";
  return path.substr(0, slash);
}

// Strict UTF-8: any invalid sequence refuses the whole path.
bool StrictUtf8ToUtf16(const char* s, std::u16string& out) {
  const std::string_view in(s);
  // The converter marks bad input with U+FFFD, which a path may also contain in its own right. The
  // two counts agree only if each one in the result was written in the input: a lone byte FF gives
  // 1 against 0 and is refused.
  out = hlx::text::Utf8ToUtf16(in);
  std::size_t replacements = 0;
  for (char16_t c : out) replacements += c == 0xFFFD;
  std::size_t written = 0;
  for (std::size_t at = in.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = in.find("\xEF\xBF\xBD", at + 3))
    ++written;
  return replacements == written;
}

}  // namespace

// Returns true whatever happens, so success says nothing about which parts were loaded. The order
// matters: the SDK handle needs a loaded loader, and the device inventory runs only after the SDK
// is initialised. A stop or exception on the way leaves the earlier steps in force.
extern "C" bool InitializeHLXReaderDLL(const char16_t* mxkCorePath, const char16_t* modulePath,
                                       const char16_t* /*extraPath*/, const char16_t* lutDllPath,
                                       const char16_t* krxSdkPath) {
  try {
    {
      std::lock_guard<std::mutex> lock(g_libraryLock);
      BindLUTUtilLibrary(Text(lutDllPath));
    }
    SetReaderModuleFolder(FolderOf(Text(modulePath)));
    if (mxkCorePath != nullptr) PNXMXKManagerDLL::InitializeMXK(mxkCorePath);
    // A repeated call keeps the first loader and handle, whatever path it brings.
    if (!g_loader) g_loader = std::make_unique<KrxSdkLoader>(Text(krxSdkPath));
    if (!g_loader->IsLoaded()) return true;
    if (!g_handle) {
      g_handle = std::make_unique<KrxSdkHandle>(g_loader.get());
      SetKrxSdkProcessHandle(g_handle.get());
    }
    if (!InitializeKrxSdk(g_handle.get())) return true;
    TakeGpuDeviceInventory(krxSdkPath);
  } catch (const std::exception&) {
  }
  return true;
}

extern "C" HLXReader* CreateHLXReaderW(const char16_t* path) {
  if (path == nullptr) return nullptr;
  try {
    const std::u16string p(path);
    std::unique_ptr<ThreadPlayerBase> player = CreatePlayer(p);
    if (!player) return nullptr;
    // The type is tested before the move, which empties player. Any player that is not an MP4 one
    // gets the other reader.
    if (dynamic_cast<ThreadMP4Player*>(player.get()) != nullptr) return new HLXMP4Reader(std::move(player));
    return new HLXKRXReader(std::move(player));
  } catch (const std::exception&) {
    return nullptr;
  }
}

extern "C" HLXReader* CreateHLXReaderA(const char* path) {
  if (path == nullptr) return nullptr;
  char resolved[PATH_MAX];
  // The resolved path is tried first, and once it converts and fits, its outcome is final, even
  // null. Otherwise, as when the file does not exist, the path is used as given. Lengths count
  // UTF-16 units: up to 260 for the resolved path, up to 259 for the given one.
  if (::realpath(path, resolved) != nullptr) {
    std::u16string wide;
    if (StrictUtf8ToUtf16(resolved, wide) && !wide.empty() && wide.size() <= 260)
      return CreateHLXReaderW(wide.c_str());
  }
  std::u16string wide;
  if (!StrictUtf8ToUtf16(path, wide) || wide.size() >= 260) return nullptr;
  return CreateHLXReaderW(wide.c_str());
}
