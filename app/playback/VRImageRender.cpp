/*
 * Turns one still on disk into a bitmap for the view: the file is decoded to RGB, a lens transform
 * is created and optionally calibrated, the pixels are converted on the CPU or through CUDA, and
 * the result is copied out blue first. The steps share the working setting, the output size and
 * the converted flag, so order matters: decoding sets the nominal width that sizes the output, and
 * the transform must exist before calibration and conversion. Later setting changes copy the
 * stored values into the working setting and push them into the same transform.
 */
#include "app/playback/VRImageRender.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/VRImageRenderThread.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/debug/Debug.h"

namespace {

// Indexed by resolution index, so the position of each entry matters: index 4 is 4096, 8 is 8192
// and 10 is 16384.
constexpr std::uint32_t kWidths[] = {256, 512, 1024, 2048, 4096, 5760, 6144, 7368, 8192, 12288, 16384};

// The nominal resolution index of a decoded width: the largest decoded
// width of each index, the last one for anything wider.
struct NominalStep {
  std::uint32_t upTo;
  std::uint32_t index;
};
// Must stay in ascending order, because NominalIndex takes the first step that fits. A decoded
// width of 5760 gives index 5 and so 5760; 7000 gives index 8 and so 8192, which means the nominal
// width can exceed the decoded one. No step leads to index 7.
constexpr NominalStep kNominalSteps[] = {{4800, 4}, {5808, 5}, {6960, 6}, {8192, 8}, {12000, 9}};
constexpr std::uint32_t kLargestIndex = 10;

std::uint32_t NominalIndex(std::uint32_t decodedWidth) {
  for (const NominalStep& step : kNominalSteps)
    if (decodedWidth <= step.upTo) return step.index;
  return kLargestIndex;
}

// Model group 3 stills are single-lens: their outputs are the 2D formats.
constexpr std::uint32_t kSingleLensGroup = 3;
// Single-lens layout without 2D format.
constexpr std::uint32_t kLayoutSingleLens = 100;
// Trimming codes with a ratio of their own.
constexpr std::uint32_t kTrimming32To9 = 6;
// This code has no ratio of its own: with format output it takes the 16:9 height. It is the one
// code for which CreateOptra and ApplyOptra let the lens image adjustment be switched on.
constexpr std::uint32_t kTrimmingWithLensAdjust = 4;
constexpr std::uint32_t kTrimming16To9 = 102;
constexpr std::uint32_t kTrimming9To16 = 103;
constexpr std::uint32_t kTrimming4To3 = 104;
constexpr std::uint32_t kTrimming3To4 = 105;

bool IsSingleLens(const VRImageSetting& s) { return s.modelGroup == kSingleLensGroup; }

HLXOptraIF* LibraryCPU(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight) {
  return HLXOptraDLL::CreateCPU(path, threads, inFlight);
}
HLXOptraIF* LibraryCUDA(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight, std::int32_t device) {
  return HLXOptraDLL::CreateCUDA(path, threads, inFlight, device);
}
constexpr FBCMovieKitOptraFactory kLibraryFactory = {LibraryCPU, LibraryCUDA};
// Null stands for the library's own factory. The pointer is not owned, so a factory set here must
// live as long as renders may create transforms.
std::atomic<const FBCMovieKitOptraFactory*> g_factory{nullptr};

const FBCMovieKitOptraFactory& Factory() {
  const FBCMovieKitOptraFactory* factory = g_factory.load();
  return factory != nullptr ? *factory : kLibraryFactory;
}

void PostLensProcessFailure() {
  if (!VRPostToMainWindow(kVRMsgErrorLensProcess, nullptr))
    hlx::debug::Output("ImageRender: no main window for 40820\n");
}

}  // namespace

// An index past the table gives 0 instead of reading beyond it.
std::uint32_t ResolutionIndexToWidth(std::uint32_t index) {
  return index < std::size(kWidths) ? kWidths[index] : 0;
}

void ImageRender::SetTransformFactory(const FBCMovieKitOptraFactory* factory) { g_factory.store(factory); }

// Format output takes precedence over the equirectangular flag. Single-lens stills use 4, 2 or 1
// and the others 5, 3 or 1; each group looks at its own format flag, formatOutput2D or
// formatOutput.
std::uint32_t ImageRender::OutputType(const VRImageSetting& s) {
  if (IsSingleLens(s)) return s.formatOutput2D ? 4 : (s.equirectangular ? 2 : 1);
  return s.formatOutput ? 5 : (s.equirectangular ? 3 : 1);
}

// The trimming code doubles as the layout code, but only while the format output of the still's
// group is on. Otherwise the layout is fixed: 100 for single-lens stills, 1 for the rest.
std::uint32_t ImageRender::LayoutCode(const VRImageSetting& s) {
  if (IsSingleLens(s)) return s.formatOutput2D ? s.trimming : kLayoutSingleLens;
  return s.formatOutput ? s.trimming : 1;
}

// The setting is kept twice: m_setting is the working copy that the steps read and change,
// m_stored a second copy beside it. Linking happens in the body, when the other members are
// already constructed.
ImageRender::ImageRender(const VRImageSetting& setting, ImageRenderThread* thread)
    : m_requestedWidth(setting.requestedWidth),
      m_setting(setting),
      m_renderThread(thread),
      m_settingThread(std::make_unique<VRImageSettingThread>()),
      m_done(new CUManualResetEvent(true)),
      m_stored(setting) {
  m_settingThread->Link(this);
}

ImageRender::~ImageRender() {
  // The setting thread's link lock comes before this render's lock: an
  // update in work ends first, then the thread is joined.
  m_settingThread->Unlink();
  m_settingThread->Stop();
  m_settingThread.reset();
  CUAutoLock hold(&m_lock);
  m_renderThread = nullptr;
  m_pixels.clear();
  // The output goes before the transform, since on the GPU path the image came from the
  // transform's allocator.
  ReleaseOutput();
  delete m_transform;
  m_transform = nullptr;
  // Set at the end so that a waiter is let go even if no picture was handed out.
  m_done->Set();
}

void ImageRender::SignalDone() { m_done->Set(); }

void ImageRender::RequestSettingUpdate(std::uint32_t id) { m_settingThread->Request(id); }

// Calls the render thread's handler directly, on the calling thread, with the still's path as
// text. Without a render thread the step is dropped silently.
void ImageRender::NotifyStep(std::int32_t kind, std::int32_t code) {
  ImageStepMessage message;
  message.step = kind;
  message.code = code;
  message.text = m_setting.path;
  if (m_renderThread != nullptr) m_renderThread->HandleImageProccessingCallback(message);
}

// Fills m_pixels with tightly packed RGB rows and derives the nominal width from the decoded one.
// The size members change only after the pixels were copied, so a failed load leaves the earlier
// size in place.
std::int32_t ImageRender::LoadRawImage() {
  if (m_setting.path.empty()) return kImageRenderNoPath;
  std::uint32_t width = 0, height = 0;
  EColorspaceEx colorspace{};
  PNXSimpleBinaryData decoded;  // frees the library's buffer
  if (!PNXJPEGDLL::GetJPEGMainImageRGB24(m_setting.path.c_str(), true, width, height, colorspace, decoded) ||
      width == 0 || height == 0)
    return kImageRenderNotDecoded;
  // Computed in 64 bits: 40000 by 40000 pixels need 4.8 billion bytes, more than 32 bits hold.
  const std::uint64_t bytes = std::uint64_t{width} * height * 3;
  if (decoded.data == nullptr || decoded.size < bytes) return kImageRenderPixelsNotCopied;
  try {
    m_pixels.assign(decoded.data, decoded.data + bytes);
  } catch (const std::bad_alloc&) {
    return kImageRenderPixelsNotCopied;
  }
  m_width = width;
  m_height = height;
  m_setting.resolutionIndex = NominalIndex(width);
  m_nominalWidth = ResolutionIndexToWidth(m_setting.resolutionIndex);
  return kImageRenderOK;
}

// Picks the smallest of a quarter, half or all of the nominal width that reaches the requested
// one. With a nominal 8192, a request of 2048 gives 2048, 3000 gives 4096 and 5000 gives 8192; a
// larger request still gets 8192, and zero or less gets the quarter. The height is derived
// afterwards.
void ImageRender::ComputeOutputSize(std::int32_t requested, std::uint32_t nominal) {
  // Portrait outputs are limited by the still's height, so their nominal width comes from it,
  // rounded down to a multiple of 256. For 9:16 and a height of 4000, 2250 becomes 2048.
  if (m_setting.formatOutput2D && (m_setting.trimming == kTrimming9To16 || m_setting.trimming == kTrimming3To4)) {
    const double ratio = m_setting.trimming == kTrimming9To16 ? 0.5625 : 0.75;
    nominal = static_cast<std::uint32_t>(m_height * ratio) / 256 * 256;
  }
  // Signed and 64 bits wide, so a negative request compares as negative instead of as a huge
  // unsigned number.
  const std::int64_t r = requested;
  if (nominal / 4 >= r) m_outputWidth = nominal / 4;
  else if (nominal / 2 >= r) m_outputWidth = nominal / 2;
  else m_outputWidth = nominal;
  // A single-lens still without 2D format is square, half the width each way.
  if (IsSingleLens(m_setting) && !m_setting.formatOutput2D) m_outputWidth /= 2;
  ComputeOutputHeight();
}

// Works from the current m_outputWidth, so it must run again after each change of width, format or
// trimming.
void ImageRender::ComputeOutputHeight() {
  const double w = m_outputWidth;
  if (IsSingleLens(m_setting)) {
    if (!m_setting.formatOutput2D) {
      m_outputHeight = m_outputWidth;
      return;
    }
    double ratio = 0;
    switch (m_setting.trimming) {
      case kTrimming16To9: ratio = 16.0 / 9.0; break;
      case kTrimming4To3: ratio = 4.0 / 3.0; break;
      case kTrimming9To16: ratio = 0.5625; break;
      case kTrimming3To4: ratio = 0.75; break;
      // A height from an earlier call therefore survives a trimming code that is not listed here.
      default: return;  // no ratio of its own: the height stays
    }
    m_outputHeight = static_cast<std::uint32_t>(w / ratio);
    return;
  }
  if (m_setting.formatOutput) {
    // A width of 4096 gives 1152 rows at 32:9 and 2304 at 16:9, which serves every other trimming
    // code.
    m_outputHeight = static_cast<std::uint32_t>(w / (m_setting.trimming == kTrimming32To9 ? 32.0 / 9.0 : 16.0 / 9.0));
    return;
  }
  // Plain output is twice as wide as high: 8192 gives 4096.
  m_outputHeight = m_outputWidth / 2;
}

// Needs a transform and a size already computed; callers check the first and call
// ComputeOutputSize for the second. It announces rows of width times 3 bytes without padding, and
// the new output is not followed by ApplyParameters here.
bool ImageRender::SetOutput() {
  HLXOptraIF& t = *m_transform;
  if (IsSingleLens(m_setting)) {
    t.SetLensImageAdjustState(0);
    t.SetLensMaskState(0);
  } else if (m_setting.formatOutput) {
    t.SetLensMaskState(0);
  } else {
    t.SetLensImageAdjustState(0);
  }
  m_setting.outputType = OutputType(m_setting);
  return t.SetOutputImageInfo(m_setting.outputType, m_outputWidth, m_outputHeight, m_outputWidth * 3,
                              static_cast<EStereoscopicImageType>(LayoutCode(m_setting)));
}

// Sends the eight lens values held in the working setting, which CalibOptra may have replaced.
// Callers go on to ApplyParameters only when the transform accepts them.
bool ImageRender::ReapplyLensAdjustment() {
  const auto& v = m_setting.lensAdjustment;
  return m_transform->SetLensImageAdjustParam(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Creates the transform on the first call and reuses it on later ones, then sends the whole
// working setting again. LoadRawImage has to come first, because the output size rests on its
// nominal width and height. A processor kind other than 1 or 2 creates nothing and returns
// kImageRenderNoTransform.
std::int32_t ImageRender::CreateOptra(const VRImageProcessorValues& processor) {
  if (m_transform == nullptr) {
    const std::uint32_t n = GetWorkerThreadCount();
    const FBCMovieKitOptraFactory& factory = Factory();
    // Cleared first and set only when a CUDA transform was really made; ApplyOptra chooses its
    // conversion path by this flag.
    m_gpu = false;
    if (processor.kind == 1) {
      m_transform = factory.createCPU(m_setting.path.c_str(), n, n);
    } else if (processor.kind == 2) {
      // Without a usable CUDA device the still is transformed on the CPU.
      if (processor.transformGPU) {
        m_transform = factory.createCUDA(m_setting.path.c_str(), n, n, processor.device);
        m_gpu = m_transform != nullptr;
      } else {
        m_transform = factory.createCPU(m_setting.path.c_str(), n, n);
      }
    }
    if (m_transform == nullptr) return kImageRenderNoTransform;
  }
  m_setting.processor = processor;
  HLXOptraIF& t = *m_transform;
  // A refusal here or at the output below keeps the transform, so a later call skips creation and
  // starts again from this point.
  if (!t.SetInputPixelFormat(m_inputFormat, 0, 0)) return kImageRenderRefused;
  ComputeOutputSize(m_requestedWidth, m_nominalWidth);
  t.SetCalibrationCorrectionFlag(m_setting.calibrationCorrection ? 1 : 0);
  t.SetParamMHCr(m_setting.manualHorizon[0], m_setting.manualHorizon[1], m_setting.manualHorizon[2]);
  t.SetAutoHorizontalCorrectionTiltFlag(m_setting.autoTilt);
  t.SetAutoHorizontalCorrectionRollFlag(m_setting.autoRoll);
  if (IsSingleLens(m_setting)) {
    t.SetLensImageAdjustState(0);
    t.SetLensMaskState(0);
  } else if (m_setting.formatOutput) {
    t.SetLensImageAdjustState(m_setting.trimming == kTrimmingWithLensAdjust && m_setting.lensImageAdjust ? 1 : 0);
    t.SetLensMaskState(0);
  } else {
    t.SetLensImageAdjustState(0);
    t.SetLensMaskState(m_setting.lensMask ? 1 : 0);
  }
  m_setting.outputType = OutputType(m_setting);
  if (!t.SetOutputImageInfo(m_setting.outputType, m_outputWidth, m_outputHeight, m_outputWidth * 3,
                            static_cast<EStereoscopicImageType>(LayoutCode(m_setting))))
    return kImageRenderRefused;
  return kImageRenderOK;
}

// A still with either skip flag counts as a success and sends no step messages. Otherwise a
// started message is followed by a finished one, whether or not calibration succeeded.
std::int32_t ImageRender::CalibOptra() {
  if (m_setting.skipCalibration1 || m_setting.skipCalibration2) return kImageRenderOK;
  if (m_transform == nullptr || m_pixels.empty()) return kImageRenderCalibrationFailed;
  NotifyStep(kImageStepCalibrationStarted, kImageRenderOK);
  double adjust[8] = {};
  HLXOptraCalibResult result;
  const bool found = m_transform->CreateCalibParam(m_pixels.data(), m_width, m_height, m_width * 3, 1, adjust, &result);
  // A failed run leaves the still's own values in place.
  if (found) std::copy(std::begin(adjust), std::end(adjust), m_setting.lensAdjustment.begin());
  // The payload is the eight doubles followed directly by the result record; the static assertion
  // keeps the announced size in step with both.
  auto payload = std::make_unique<std::uint8_t[]>(kImageCalibrationPayloadSize);
  std::memcpy(payload.get(), adjust, sizeof adjust);
  std::memcpy(payload.get() + sizeof adjust, &result, sizeof result);
  static_assert(sizeof adjust + sizeof result == kImageCalibrationPayloadSize);
  ImageStepMessage message;
  message.step = kImageStepCalibrationFinished;
  message.code = found ? kImageRenderOK : kImageRenderCalibrationFailed;
  message.text = m_setting.path;
  // The message only borrows the payload, which is freed when this method returns. A handler that
  // needs the data longer has to copy it during the call.
  message.data = payload.get();
  message.size = kImageCalibrationPayloadSize;
  if (m_renderThread != nullptr) m_renderThread->HandleImageProccessingCallback(message);
  return message.code;
}

// Sends the values CalibOptra left in the setting. The applied message reports whether the
// transform took them; a later refusal by ApplyParameters shows only in the return value.
std::int32_t ImageRender::SetCalibOptraParam() {
  if (m_transform == nullptr) return kImageRenderNoTransform;
  NotifyStep(kImageStepApplyingCalibration, kImageRenderOK);
  if (!ReapplyLensAdjustment()) {
    NotifyStep(kImageStepCalibrationApplied, kImageRenderCalibrationFailed);
    return kImageRenderCalibrationFailed;
  }
  NotifyStep(kImageStepCalibrationApplied, kImageRenderOK);
  return m_transform->ApplyParameters() ? kImageRenderOK : kImageRenderRefused;
}

// Bytes of a whole picture for each output format number, in 64 bits. An unknown format gives 0,
// which ConvertOnCPU treats as a mismatch.
std::uint64_t ImageRender::ExpectedOutputBytes() const {
  const std::uint64_t w = m_outputWidth, h = m_outputHeight, pixels = w * h;
  switch (m_outputFormat) {
    case 0:
    case 8: return pixels * 3;
    case 1:
    case 7: return pixels * 6;
    case 2: return pixels * 2;
    // Rows are rounded up to groups of 48 pixels at 128 bytes each: a width of 100 takes 3 groups,
    // or 384 bytes a row.
    case 3: return h * ((w + 47) / 48) * 128;
    case 4:
    case 6: return pixels * 4;
    case 5: return pixels * 3 / 2;
    default: return 0;
  }
}

// Works for either kind of output and when there is none. Clearing the flag is what makes GetImage
// report no output until the next conversion.
void ImageRender::ReleaseOutput() {
  if (m_outputImage != nullptr) m_outputImage->Release();
  m_outputImage = nullptr;
  m_outputBuffer.clear();
  m_outputBuffer.shrink_to_fit();
  m_converted = false;
}

// The return value is kImageRenderOK even without a transform or after a failed conversion.
// Whether a picture was made is told by m_converted, which GetImage checks.
std::int32_t ImageRender::ApplyOptra() {
  // Dropped before anything can fail, so that an old picture is not handed out as the result of
  // this run.
  ReleaseOutput();
  if (m_transform == nullptr) {
    hlx::debug::Output("ImageRender::ApplyOptra: no transform\n");
    return kImageRenderOK;
  }
  HLXOptraIF& t = *m_transform;
  if (IsSingleLens(m_setting)) {
    t.SetLensImageAdjustState(0);
    t.SetLensMaskState(0);
  } else if (m_setting.formatOutput) {
    t.SetLensMaskState(0);
    t.SetLensImageAdjustState(m_setting.trimming == kTrimmingWithLensAdjust && m_setting.lensImageAdjust ? 1 : 0);
  } else {
    t.SetLensMaskState(m_setting.lensMask ? 1 : 0);
  }
  ComputeOutputHeight();
  // Refused parameters are only logged; the conversion still runs.
  if (ReapplyLensAdjustment() && !t.ApplyParameters())
    hlx::debug::Output("ImageRender::ApplyOptra: parameters refused\n");
  if (m_gpu) ConvertOnGPU();
  else ConvertOnCPU(ExpectedOutputBytes());
  return kImageRenderOK;
}

// Converts into m_outputBuffer, after checking that the transform's stride times height equals the
// expected byte count. A mismatch there is only logged, while a wrong input size, lack of memory
// or a failed conversion also posts the lens process failure to the main window.
void ImageRender::ConvertOnCPU(std::uint64_t bytes) {
  HLXOptraIF& t = *m_transform;
  std::uint32_t kind = 0, width = 0, height = 0, stride = 0;
  EStereoscopicImageType layout{};
  if (bytes == 0 || !t.GetOutputImageInfo(kind, width, height, stride, layout) ||
      bytes != std::uint64_t{stride} * height) {
    hlx::debug::Output("ImageRender::ApplyOptra: the output does not match the picture\n");
    return;
  }
  // The buffer form reads the source by the size the transform holds: a
  // still whose decoded size differs from it is refused, never read past
  // its end.
  std::uint32_t inWidth = 0, inHeight = 0, inStride = 0;
  // Both sizes must match exactly. A reported stride of 0 passes; any other has to be the tight
  // width times 3 that m_pixels uses.
  if (!t.GetInputImageInfo(inWidth, inHeight, inStride) || inWidth != m_width || inHeight != m_height ||
      (inStride != 0 && inStride != m_width * 3)) {
    hlx::debug::Output("ImageRender::ApplyOptra: the still's size differs from the transform's\n");
    PostLensProcessFailure();
    return;
  }
  try {
    m_outputBuffer.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    PostLensProcessFailure();
    return;
  }
  if (t.ConvertBufferWithLayout(m_pixels.data(), m_outputBuffer.data(),
                                static_cast<EStereoscopicImageType>(LayoutCode(m_setting)), -1)) {
    m_converted = true;
    return;
  }
  ReleaseOutput();
  PostLensProcessFailure();
}

// Converts into an image taken from the transform's own allocator. Each failing exit after its
// creation releases that image, so m_outputImage is set only for a finished picture.
void ImageRender::ConvertOnGPU() {
  HLXOptraIF& t = *m_transform;
  const auto layout = static_cast<EStereoscopicImageType>(LayoutCode(m_setting));
  // The source pixels wrapped without a copy; the wrapper goes with this scope.
  HLXImageObject_RGB24 source(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, m_width, m_height,
                              std::uint64_t{m_width} * 3, m_pixels.size(), eStereoscopicImage_Single, m_pixels.data());
  source.fullRange = 1;
  HLXMemoryAllocator* allocator = t.GetMemoryAllocator();
  if (allocator == nullptr) {
    hlx::debug::Output("ImageRender::ApplyOptra: no allocator\n");
    return;
  }
  HLXImageObject* output = nullptr;
  // Format 0 gets 8-bit components; every other format number gets 16-bit ones.
  if (m_outputFormat == 0)
    output = allocator->CreateImageObject_RGB24(eMemoryType_HostPinned, m_outputWidth, m_outputHeight,
                                                m_outputWidth * 3ull, layout);
  else
    output = allocator->CreateImageObject_RGB48(eMemoryType_HostPinned, m_outputWidth, m_outputHeight,
                                                m_outputWidth * 6ull, layout);
  if (output == nullptr) return;
  std::uint32_t kind = 0, width = 0, height = 0, stride = 0;
  EStereoscopicImageType outLayout{};
  // The transform and the new image must agree on the size before anything is written into it.
  if (!t.GetOutputImageInfo(kind, width, height, stride, outLayout) || width != output->width ||
      height != output->height) {
    output->Release();
    return;
  }
  if (!t.ConvertImage(&source, output, -1)) {
    output->Release();
    PostLensProcessFailure();
    return;
  }
  // The reference now belongs to the render and is given back in ReleaseOutput.
  m_outputImage = output;
  m_converted = true;
}

// Hands out the converted picture once: the output is released here, so a second call gives
// kImageRenderNoOutput until ApplyOptra has run again. The return is kImageRenderOK even when the
// output was unusable and the frame stays null, so callers must test the frame as well. Each path
// signals the done event.
std::int32_t ImageRender::GetImage(std::unique_ptr<PictureFrame>& frame) {
  frame.reset();
  ComputeOutputHeight();
  if (!m_converted) {
    ReleaseOutput();
    SignalDone();
    return kImageRenderNoOutput;
  }
  const std::uint32_t w = m_outputWidth, h = m_outputHeight;
  const std::uint64_t bytes = ExpectedOutputBytes();
  const std::uint8_t* data = nullptr;
  std::uint64_t stride = 0;
  if (m_outputImage != nullptr) {
    // An image whose size differs from the current output, or whose buffer is shorter than its
    // rows need, is left out, and the frame stays null.
    if (m_outputImage->width == w && m_outputImage->height == h && m_outputImage->GetSize() > 0 &&
        m_outputImage->GetSize() >= m_outputImage->stride * h) {
      data = static_cast<const std::uint8_t*>(m_outputImage->GetBuffer());
      stride = m_outputImage->stride;
    }
  } else if (bytes > 0 && m_outputBuffer.size() == bytes) {
    data = m_outputBuffer.data();
    stride = h > 0 ? bytes / h : 0;
  }
  std::vector<std::uint8_t> pixels;
  if (data != nullptr && (m_outputFormat == 0 || m_outputFormat == 1)) {
    const std::size_t component = m_outputFormat == 0 ? 1 : 2;
    // Source rows may be padded but not shorter than the picture: at a width of 4096, 12288 bytes
    // for 8-bit components and 24576 for 16-bit ones.
    if (stride >= std::uint64_t{w} * 3 * component) {
      pixels.resize(std::size_t{w} * h * 3);
      for (std::uint32_t y = 0; y < h; ++y) {
        // Source rows step by their own stride, while the frame's rows are packed at three bytes a
        // pixel.
        const std::uint8_t* in = data + y * stride;
        std::uint8_t* out = pixels.data() + std::size_t{y} * w * 3;
        if (component == 1) {
          // Red and blue exchange places: the view's bitmap is blue first.
          for (std::uint32_t x = 0; x < w; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
          }
        } else {
          // The high byte of each little-endian 16-bit component, reversed.
          for (std::uint32_t x = 0; x < w; ++x, in += 6, out += 3) {
            out[0] = in[5];
            out[1] = in[3];
            out[2] = in[1];
          }
        }
      }
    }
  } else if (data != nullptr) {
    hlx::debug::Output("ImageRender::GetImage: an output format the view cannot show\n");
  }
  // Only now, since data points into the output that is being released.
  ReleaseOutput();
  if (!pixels.empty()) {
    frame = std::make_unique<PictureFrame>();
    frame->pixels = std::move(pixels);
    frame->width = w;
    frame->height = h;
    frame->path = m_setting.path;
  } else {
    hlx::debug::Output("ImageRender::GetImage: no valid output\n");
  }
  // Signalled after the frame is filled, so a waiter does not see it half made.
  SignalDone();
  return kImageRenderOK;
}

// Copies only the settings listed here. The path, model group, lens adjustment values, resolution
// index and processor keep their working values, so a calibration result survives a setting
// change.
void ImageRender::TakeStoredSettings() {
  const VRImageSetting stored = StoredSetting();
  m_setting.calibrationCorrection = stored.calibrationCorrection;
  m_setting.equirectangular = stored.equirectangular;
  m_setting.manualHorizon = stored.manualHorizon;
  m_setting.lensMask = stored.lensMask;
  m_setting.formatOutput = stored.formatOutput;
  m_setting.formatOutput2D = stored.formatOutput2D;
  m_setting.trimming = stored.trimming;
  m_setting.lensImageAdjust = stored.lensImageAdjust;
  m_setting.requestedWidth = stored.requestedWidth;
  m_setting.autoTilt = stored.autoTilt;
  m_setting.autoRoll = stored.autoRoll;
}

// Returns true when the output width changed, even if there is no transform or it refuses the new
// output. A request that lands on the same step changes nothing: at a nominal 8192, going from
// 3000 to 4000 stays at 4096.
bool ImageRender::ChangeSizeOutput() {
  const std::uint32_t before = m_outputWidth;
  m_requestedWidth = m_setting.requestedWidth;
  ComputeOutputSize(m_requestedWidth, m_nominalWidth);
  if (m_outputWidth == before) return false;
  if (m_transform == nullptr) {
    hlx::debug::Output("ImageRender::ChangeSizeOutput: no transform\n");
  } else if (!SetOutput()) {
    hlx::debug::Output("ImageRender::ChangeSizeOutput: output refused\n");
  }
  return true;
}

// Unlike the format and trimming setters, this one does not call ApplyParameters; ReUpdateSetting
// does so after its loop.
void ImageRender::SetEquirectangularConvertFlag(bool on) {
  m_setting.equirectangular = on;
  if (m_transform == nullptr) {
    hlx::debug::Output("ImageRender::SetEquirectangularConvertFlag: no transform\n");
    return;
  }
  HLXOptraIF& t = *m_transform;
  if (IsSingleLens(m_setting)) {
    t.SetLensImageAdjustState(0);
    t.SetLensMaskState(0);
  } else {
    t.SetLensMaskState(m_setting.lensMask ? 1 : 0);
    t.SetLensImageAdjustState(0);
  }
  // The same type, layout and height as every other output change, so the
  // picture's size check agrees with what the transform makes.
  ComputeOutputHeight();
  m_setting.outputType = OutputType(m_setting);
  if (!t.SetOutputImageInfo(m_setting.outputType, m_outputWidth, m_outputHeight, m_outputWidth * 3,
                            static_cast<EStereoscopicImageType>(LayoutCode(m_setting))))
    hlx::debug::Output("ImageRender::SetEquirectangularConvertFlag: output refused\n");
}

// Switches the flag that belongs to the still's lens group. The size is computed again because the
// 2D format affects both the halving of the width and the portrait limit.
void ImageRender::SetFormatOutputState(bool on) {
  if (IsSingleLens(m_setting)) m_setting.formatOutput2D = on;
  else m_setting.formatOutput = on;
  if (m_transform == nullptr) {
    hlx::debug::Output("ImageRender::SetFormatOutputState: no transform\n");
    return;
  }
  // The width is recomputed as well as the height, since changing between landscape and portrait
  // trimming changes both.
  ComputeOutputSize(m_requestedWidth, m_nominalWidth);
  if (!SetOutput() || !m_transform->ApplyParameters())
    hlx::debug::Output("ImageRender::SetFormatOutputState: refused\n");
}

void ImageRender::SetTrimmingImageType(std::uint32_t trimming) {
  m_setting.trimming = trimming;
  if (m_transform == nullptr) {
    hlx::debug::Output("ImageRender::SetTrimmingImageType: no transform\n");
    return;
  }
  // Going from 102 to 103, for example, bases the width on the still's height instead of the
  // nominal width.
  ComputeOutputSize(m_requestedWidth, m_nominalWidth);
  if (!SetOutput() || !m_transform->ApplyParameters())
    hlx::debug::Output("ImageRender::SetTrimmingImageType: refused\n");
}

// Releases the output before the transform that may have allocated it. With the pointer null, the
// next CreateOptra makes a new transform.
void ImageRender::DeleteOptra() {
  ReleaseOutput();
  delete m_transform;
  m_transform = nullptr;
  m_gpu = false;
}

// Loads the stored settings first, then pushes those named by the ids into the transform. The
// result is true when a known id was handled or the width changed, even if there was no transform
// to receive the values; an empty list gives false.
bool ImageRender::ReUpdateSetting(const std::vector<std::uint32_t>& ids) {
  TakeStoredSettings();
  bool applied = false;
  // The width is handled before the loop, wherever it stands in the list, so format and trimming
  // changes below already compute with the new requested width.
  if (std::find(ids.begin(), ids.end(), kImageSettingRequestedWidth) != ids.end()) applied = ChangeSizeOutput();
  for (const std::uint32_t id : ids) {
    if (id == kImageSettingRequestedWidth) continue;
    // The valid ids form one range; an id outside it is logged and skipped, and the rest are still
    // handled.
    if (id < kImageSettingCalibrationCorrection || id > kImageSettingAutoRoll) {
      hlx::debug::Output("ImageRender::ReUpdateSetting: unknown setting id\n");
      continue;
    }
    applied = true;
    if (m_transform == nullptr) {
      hlx::debug::Output("ImageRender::ReUpdateSetting: no transform\n");
      continue;
    }
    HLXOptraIF& t = *m_transform;
    switch (id) {
      case kImageSettingCalibrationCorrection:
        t.SetCalibrationCorrectionFlag(m_setting.calibrationCorrection ? 1 : 0);
        break;
      case kImageSettingEquirectangular:
        SetEquirectangularConvertFlag(m_setting.equirectangular);
        break;
      case kImageSettingManualHorizon:
        t.SetParamMHCr(m_setting.manualHorizon[0], m_setting.manualHorizon[1], m_setting.manualHorizon[2]);
        break;
      case kImageSettingLensMask:
        t.SetLensMaskState(m_setting.lensMask ? 1 : 0);
        // The lens values are sent again after the state changes, and applied only if they were
        // accepted.
        if (ReapplyLensAdjustment()) t.ApplyParameters();
        break;
      case kImageSettingFormatOutput:
        SetFormatOutputState(IsSingleLens(m_setting) ? m_setting.formatOutput2D : m_setting.formatOutput);
        break;
      case kImageSettingTrimming:
        SetTrimmingImageType(m_setting.trimming);
        break;
      case kImageSettingLensImageAdjust:
        t.SetLensImageAdjustState(m_setting.lensImageAdjust ? 1 : 0);
        if (ReapplyLensAdjustment()) t.ApplyParameters();
        break;
      case kImageSettingAutoTilt:
        t.SetAutoHorizontalCorrectionTiltFlag(m_setting.autoTilt);
        break;
      case kImageSettingAutoRoll:
        t.SetAutoHorizontalCorrectionRollFlag(m_setting.autoRoll);
        break;
      default:
        break;
    }
  }
  // One closing apply covers the cases above that only set a value, such as the horizon and the
  // automatic corrections.
  if (applied && m_transform != nullptr && !m_transform->ApplyParameters())
    hlx::debug::Output("ImageRender::ReUpdateSetting: parameters refused\n");
  return applied;
}
