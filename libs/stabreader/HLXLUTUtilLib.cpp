/*
 * Turns X210 and NV12 frames into RGB24 by calling a LUT library whose functions are looked up by
 * name at run time. BindLUTUtilLibrary must succeed before Create can return a converter, since
 * each converter fetches its functions from the one shared binder. The constructor opens a LUT
 * handle and sets it up for a colour kind; conversions then work on row ranges of a frame. The
 * threaded converter cuts the frame into such ranges and runs them on its pool, all sharing the
 * one handle.
 */
#include "libs/stabreader/HLXLUTUtilLib.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/MyThreadTask.h"
#include "libs/lut/PNXLUTUtil.h"
#include "platform/text/Text.h"

namespace {

// Every name passed to Fn must stand here, because Find knows only what Load resolved from this
// list.
constexpr std::array<const char*, 12> kFunctionNames = {
    "PNXLut_Init",          "PNXLut_Release",           "PNXLut_SetRgbOrder",
    "PNXLut_SetMatrixYUVtoRGB", "PNXLut_SetRangeConversion", "PNXLut_SetInputColorInfo",
    "PNXLut_SetOutputRgbFormat", "PNXLut_SetFullCoverageLut", "PNXLut_EnableLut",
    "PNXLut_NV12toRGB",     "PNXLut_X210toRGB",         "PNXLut_SetHDRViewAssistInfo"};

// The colour kinds: words 1 to 3 of the input colour record, LUT on, HDR
// view assist.
struct ColourKind {
  // word1 doubles as the argument of the matrix call, which SetUp leaves out when it is 2.
  std::uint32_t word1, word2, word3;
  bool lut;
  bool viewAssist;
};
// Indexed by kind, so the order is part of the interface and the limit of 17 in SetUp must follow
// the table's length. Kind 0 alone runs with the LUT off; kinds 7 and 8 alone switch view assist
// on.
constexpr ColourKind kColourKinds[18] = {
    {0, 1, 0, false, false}, {0, 1, 1, true, false}, {2, 2, 1, true, false}, {0, 1, 4, true, false},
    {2, 2, 4, true, false},  {0, 3, 4, true, false}, {2, 2, 0, true, false}, {2, 2, 2, true, true},
    {2, 2, 5, true, true},   {0, 1, 3, true, false}, {2, 2, 3, true, false}, {0, 3, 3, true, false},
    {0, 1, 6, true, false},  {2, 2, 6, true, false}, {0, 3, 6, true, false}, {0, 1, 7, true, false},
    {2, 2, 7, true, false},  {0, 3, 7, true, false}};

// The cast is unchecked: F has to be the type of the function called name. Callers take it with
// decltype from the library's header, so the signatures stay in step.
template <typename F>
F Fn(HLXLUTUtilBinder* binder, const char* name) {
  return binder != nullptr ? reinterpret_cast<F>(binder->Find(name)) : nullptr;
}

std::mutex g_bindLock;
// Converters keep this raw pointer for their whole life, so the binder must not be deleted or
// replaced once made.
HLXLUTUtilBinder* g_binder = nullptr;

}  // namespace

bool HLXLUTUtilBinder::Load(const std::u16string& path_) {
  path = path_;
  loaded = false;
  if (!module.Open(hlx::text::Utf16ToUtf8(path))) return false;
  for (const char* name : kFunctionNames) {
    void* address = module.Symbol(name);
    // One missing name leaves loaded false although earlier names stay in the map, so callers must
    // ask IsLoaded and not judge by Find.
    if (address == nullptr) return false;
    functions[name] = address;
  }
  loaded = true;
  return true;
}

void* HLXLUTUtilBinder::Find(const char* name) const {
  const auto found = functions.find(name);
  return found == functions.end() ? nullptr : found->second;
}

bool BindLUTUtilLibrary(const std::u16string& path) {
  std::lock_guard<std::mutex> hold(g_bindLock);
  if (g_binder == nullptr) {
    g_binder = new (std::nothrow) HLXLUTUtilBinder();
    if (g_binder == nullptr) return false;
    // The result is kept in the binder, failed or not; only a failed allocation lets a later call
    // try again.
    g_binder->Load(path);
  }
  return g_binder->IsLoaded();
}

HLXLUTUtilBinder* LUTUtilBinder() {
  std::lock_guard<std::mutex> hold(g_bindLock);
  return g_binder;
}

HLXLUTUtilLib* HLXLUTUtilLib::Create(std::uint32_t kind, bool fullRange, std::uint32_t width, std::uint32_t height) {
  HLXLUTUtilBinder* binder = LUTUtilBinder();
  if (binder == nullptr || !binder->IsLoaded()) return nullptr;
  HLXLUTUtilLibThreadedImpl* lib = nullptr;
  // Construction can throw, for instance when the pool cannot be allocated; the finished base part
  // is then destroyed and gives its handle back. A set-up failure does not throw and shows in
  // IsReady. The caller owns the returned object.
  try {
    lib = new HLXLUTUtilLibThreadedImpl(kind, fullRange, width, height, binder);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!lib->IsReady()) {
    delete lib;
    return nullptr;
  }
  return lib;
}

HLXLUTUtilLibImpl::HLXLUTUtilLibImpl(std::uint32_t kind_, bool fullRange_, std::uint32_t width_,
                                     std::uint32_t height_, HLXLUTUtilBinder* binder_)
    : kind(kind_), fullRange(fullRange_), width(width_), height(height_), binder(binder_) {
  auto init = Fn<decltype(&PNXLut_Init)>(binder, "PNXLut_Init");
  // A failed init clears the handle so that the destructor releases nothing. If SetUp fails
  // instead, the handle stays set and is released while ready remains false.
  if (init == nullptr || init(&handle) != 0) {
    handle = nullptr;
    return;
  }
  ready = SetUp();
}

bool HLXLUTUtilLibImpl::SetUp() {
  // The RGB24 pitch of 3 x width is passed as a signed 32-bit number: 715827882 x 3 = 2147483646
  // still fits, one pixel more would not.
  if (kind > 17 || width == 0 || height == 0 || width > INT32_MAX / 3 || height > INT32_MAX) return false;
  const ColourKind& k = kColourKinds[kind];
  const PNXLutInputColorInfo colour = {k.word1, k.word2, k.word3, fullRange ? 0u : 3u};
  auto setInput = Fn<decltype(&PNXLut_SetInputColorInfo)>(binder, "PNXLut_SetInputColorInfo");
  auto setMatrix = Fn<decltype(&PNXLut_SetMatrixYUVtoRGB)>(binder, "PNXLut_SetMatrixYUVtoRGB");
  auto setRange = Fn<decltype(&PNXLut_SetRangeConversion)>(binder, "PNXLut_SetRangeConversion");
  auto setOutput = Fn<decltype(&PNXLut_SetOutputRgbFormat)>(binder, "PNXLut_SetOutputRgbFormat");
  auto setOrder = Fn<decltype(&PNXLut_SetRgbOrder)>(binder, "PNXLut_SetRgbOrder");
  auto enable = Fn<decltype(&PNXLut_EnableLut)>(binder, "PNXLut_EnableLut");
  auto setAssist = Fn<decltype(&PNXLut_SetHDRViewAssistInfo)>(binder, "PNXLut_SetHDRViewAssistInfo");
  // Nothing is sent to the handle until all seven functions are known.
  if (!setInput || !setMatrix || !setRange || !setOutput || !setOrder || !enable || !setAssist) return false;
  if (setInput(handle, &colour) != 0) return false;
  if (k.word1 != 2 && setMatrix(handle, k.word1) != 0) return false;
  if (setRange(handle, fullRange ? 0u : 3u) != 0) return false;
  const PNXLutOutputRgbFormat output = {5, 0, 0, 8, 255};
  if (setOutput(handle, &output, 0) != 0) return false;
  if (setOrder(handle, 5) != 0) return false;
  if (enable(handle, k.lut ? 1 : 0) != 0) return false;
  if (k.viewAssist) {
    const PNXLutHDRViewAssistInfo assist = {100, 0};
    if (setAssist(handle, &assist) != 0) return false;
  }
  return true;
}

HLXLUTUtilLibImpl::~HLXLUTUtilLibImpl() {
  if (handle == nullptr) return;
  if (auto release = Fn<decltype(&PNXLut_Release)>(binder, "PNXLut_Release")) release(handle);
}

bool HLXLUTUtilLibImpl::ConvertX210Rows(const void* source, void* destination, std::uint32_t begin,
                                        std::uint32_t end) {
  // An empty range succeeds before any other check, even on a converter that is not ready.
  if (end <= begin) return true;
  auto convert = Fn<decltype(&PNXLut_X210toRGB)>(binder, "PNXLut_X210toRGB");
  if (!ready || convert == nullptr || source == nullptr || destination == nullptr) return false;
  const auto* base = static_cast<const std::uint8_t*>(source);
  const std::size_t w = width, h = height;
  // Chroma has a row for each luma row, so begin applies to all three planes. At 1920 x 1080 with
  // begin 135, luma starts at 135 x 3840 = 518400, Cb at 4147200 + 259200 = 4406400 and Cr at
  // 6220800 + 259200 = 6480000.
  const void* planes[3] = {base + begin * 2 * w, base + 2 * w * h + begin * w, base + 3 * w * h + begin * w};
  const std::int32_t pitches[3] = {std::int32_t(2 * w), std::int32_t(w), std::int32_t(w)};
  auto* out = static_cast<std::uint8_t*>(destination) + begin * 3 * w;
  return convert(handle, planes, pitches, std::int32_t(w), std::int32_t(end - begin), out, std::int32_t(3 * w)) == 0;
}

bool HLXLUTUtilLibImpl::ConvertNV12Rows(const void* source, void* destination, std::uint32_t begin,
                                        std::uint32_t end) {
  if (end <= begin) return true;
  auto convert = Fn<decltype(&PNXLut_NV12toRGB)>(binder, "PNXLut_NV12toRGB");
  if (!ready || convert == nullptr || source == nullptr || destination == nullptr) return false;
  const auto* base = static_cast<const std::uint8_t*>(source);
  const std::size_t w = width, h = height;
  // One interleaved chroma row serves two luma rows, hence begin / 2: rows 134 and 135 both use
  // chroma row 67. The call also receives begin and the full height, which the X210 call does not.
  const void* planes[2] = {base + begin * w, base + w * h + (begin / 2) * w};
  auto* out = static_cast<std::uint8_t*>(destination) + begin * 3 * w;
  return convert(handle, planes, std::int32_t(w), std::int32_t(w), std::int32_t(end - begin), out,
                 std::int32_t(3 * w), begin, height) == 0;
}

bool HLXLUTUtilLibImpl::ConvertX210toRGB24(const void* source, void* destination) {
  return ConvertX210Rows(source, destination, 0, height);
}

bool HLXLUTUtilLibImpl::ConvertNV12toRGB24(const void* source, void* destination) {
  return ConvertNV12Rows(source, destination, 0, height);
}

// ---- threaded ----

namespace {

// Carries a row conversion to the pool. Slices may end on different workers, so failure is an
// atomic flag that is set and never cleared; the remaining slices still run.
class ConvertRowsTask : public MyThreadTask {
 public:
  template <typename Convert>
  ConvertRowsTask(std::uint32_t rows, Convert convert) : rows_(rows), convert_(convert) {}
  int GetTotalCount() override { return static_cast<int>(rows_); }
  void RunSlice(int begin, int end) override {
    if (!convert_(std::uint32_t(begin), std::uint32_t(end))) failed.store(true);
  }
  std::atomic<bool> failed{false};

 private:
  std::uint32_t rows_;
  std::function<bool(std::uint32_t, std::uint32_t)> convert_;
};

}  // namespace

// The base is built first, so the LUT set-up is over before any worker exists.
HLXLUTUtilLibThreadedImpl::HLXLUTUtilLibThreadedImpl(std::uint32_t kind_, bool fullRange_, std::uint32_t width_,
                                                     std::uint32_t height_, HLXLUTUtilBinder* binder_)
    : HLXLUTUtilLibImpl(kind_, fullRange_, width_, height_, binder_), pool(new HLXQueueThread(8, 8)) {}

// The pool goes while the base, and with it the LUT handle that slices use, is still alive.
HLXLUTUtilLibThreadedImpl::~HLXLUTUtilLibThreadedImpl() { pool.reset(); }

bool HLXLUTUtilLibThreadedImpl::RunSlices(bool nv12, const void* source, void* destination) {
  if (!ready || source == nullptr || destination == nullptr) return false;
  // The task and the lambda's references live on this stack frame, so Run must not return before
  // the last slice has ended.
  ConvertRowsTask task(height, [&](std::uint32_t begin, std::uint32_t end) {
    return nv12 ? ConvertNV12Rows(source, destination, begin, end)
                : ConvertX210Rows(source, destination, begin, end);
  });
  try {
    pool->Run(task);
  } catch (const std::exception&) {
    return false;
  }
  return !task.failed.load();
}

bool HLXLUTUtilLibThreadedImpl::ConvertX210toRGB24(const void* source, void* destination) {
  return RunSlices(false, source, destination);
}

bool HLXLUTUtilLibThreadedImpl::ConvertNV12toRGB24(const void* source, void* destination) {
  return RunSlices(true, source, destination);
}
