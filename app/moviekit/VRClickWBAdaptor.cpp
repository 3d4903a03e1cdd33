/*
 * Finds a white balance from one clicked frame in two SDK passes: the stored frame is decompressed
 * into a plane, the plane is developed with the clicked point, and the SDK is then asked for its
 * gains. Initialize must succeed first, since it opens the clip, creates one process per pass and
 * prepares a parameter record for each. AnalyzeFrame reuses them on each call and carries the
 * plane's size and the click into the second record. A failed read, allocation or pass gives
 * sixteen zero bytes.
 */
#include "app/moviekit/VRClickWBAdaptor.h"

#include <cstring>
#include <vector>

#include "app/moviekit/VRMovieSourceReader.h"

namespace {

// Capacity for one compressed frame: 20 x 1,048,576 = 20,971,520 bytes.
constexpr std::uint32_t kReadBufferBytes = 0x1400000;
constexpr int kDecodeWord3 = 3;
constexpr int kDecodeOutputWidth = 7;
constexpr int kDecodeOutputHeight = 8;
constexpr int kDecodeReduction = 15;
constexpr int kDevelopWhiteBalance = 3;
constexpr int kDevelopClickX = 4;

// An SDK block that goes back to the SDK with its holder.
class SdkBlock {
 public:
  // A failed allocation leaves the block null, so Get must be tested before use; the destructor
  // then has nothing to return.
  SdkBlock(const KrxSdkFunc& sdk, std::uint32_t size) : m_sdk(sdk), m_size(size) {
    if (m_sdk.KrxAllocate == nullptr || m_sdk.KrxAllocate(&m_block, size, kKrxMemoryKindHost) != 0) m_block = nullptr;
  }
  ~SdkBlock() {
    if (m_block != nullptr && m_sdk.KrxDeallocate != nullptr) m_sdk.KrxDeallocate(m_block, kKrxMemoryKindHost);
  }
  // A copy would hand the same block back to the SDK twice.
  SdkBlock(const SdkBlock&) = delete;
  SdkBlock& operator=(const SdkBlock&) = delete;
  void* Get() const { return m_block; }
  std::uint32_t Size() const { return m_size; }

 private:
  // Held by reference, so the function table must outlive the block; AnalyzeFrame passes the
  // adaptor's own member.
  const KrxSdkFunc& m_sdk;
  void* m_block = nullptr;
  std::uint32_t m_size;
};

}  // namespace

CUSharedPtr<VRClickWBAdaptor> VRClickWBAdaptor::Create(const std::u16string& path,
                                                       const FBCMovieKitRAWMovieDeveloperTaskInitParam& parameters,
                                                       const KrxSdkFunc& sdk) {
  CUSharedPtr<VRClickWBAdaptor> adaptor(new VRClickWBAdaptor());
  if (!adaptor->Initialize(path, parameters, sdk)) return {};
  return adaptor;
}

VRClickWBAdaptor::~VRClickWBAdaptor() {
  if (m_sdk.KrxReleaseProcessRef != nullptr) {
    if (m_decompressor != nullptr) m_sdk.KrxReleaseProcessRef(m_decompressor);
    if (m_developer != nullptr) m_sdk.KrxReleaseProcessRef(m_developer);
  }
  // m_headers is declared before m_sdk and would otherwise be destroyed after the function table
  // it was built on.
  m_headers.reset();
  m_reader.reset();
}

bool VRClickWBAdaptor::Initialize(const std::u16string& path,
                                  const FBCMovieKitRAWMovieDeveloperTaskInitParam& parameters, const KrxSdkFunc& sdk) {
  // The reader opens any path; a clip without a raw video track is no clip
  // to analyse.
  m_reader = VRRAWMovieSourceReader::Create(path);
  if (!m_reader || !m_reader->GetRAWVideoTrackReader()) return false;
  m_sdk = sdk;
  if (m_sdk.KrxCreateProcessRef == nullptr) return false;
  const auto mode = static_cast<std::uint32_t>(parameters.modeValue);
  if (m_sdk.KrxCreateProcessRef(&m_decompressor, parameters.formatId, 1, 0, 2, mode) != 0) {
    // Null marks the process as not created, so the destructor does not release it.
    m_decompressor = nullptr;
    return false;
  }
  if (m_sdk.KrxCreateProcessRef(&m_developer, parameters.formatId,
                                static_cast<std::uint32_t>(parameters.processorSetting.mode),
                                parameters.processorSetting.deviceMask, 1, mode) != 0) {
    m_developer = nullptr;
    return false;
  }
  m_blockSize = parameters.blockSize;
  // m_basic drives the decompressor and m_full the developer; AnalyzeFrame never mixes the two.
  m_basic = VRRAWMovieParameter::CreateBasic(parameters.formatId);
  m_full = VRRAWMovieParameter::CreateWithDefaults(parameters.formatId);
  if (!m_basic || !m_full) return false;
  m_basic->decode.words[kDecodeReduction] = 4;
  m_full->develop.words[kDevelopWhiteBalance] = 3;
  m_full->decode.words[kDecodeWord3] = 2;
  m_full->decode.words[kDecodeReduction] = 4;
  m_headers = std::make_unique<FBCMovieKitRAWMovieHeaders>(m_sdk);
  if (parameters.headerEntries != nullptr) m_headers->Copy(parameters.headerEntries);
  return true;
}

std::array<std::uint8_t, 16> VRClickWBAdaptor::AnalyzeFrame(std::uint64_t clickPoint, std::int64_t frameIndex) {
  std::array<std::uint8_t, 16> result{};
  CUSharedPtr<VRRAWVideoTrackReader> video = m_reader ? m_reader->GetRAWVideoTrackReader() : CUSharedPtr<VRRAWVideoTrackReader>();
  if (!video || frameIndex < 0 || m_blockSize <= 0 || m_sdk.KrxGetImage == nullptr ||
      m_sdk.KrxGetOutImageSize == nullptr || m_sdk.KrxGetWBGain == nullptr)
    return result;
  std::vector<std::uint8_t> frame;
  try {
    frame.resize(kReadBufferBytes);
  } catch (const std::bad_alloc&) {
    return result;
  }
  std::uint32_t frameBytes = 0;
  if (!video->ReadSample(static_cast<std::uint64_t>(frameIndex), frame.data(), frame.size(), &frameBytes, nullptr))
    return result;
  void* pack = nullptr;
  std::uint32_t packLength = 0;
  const std::vector<std::uint8_t> metadata = m_reader->ReadTimedMetadata(static_cast<std::uint32_t>(frameIndex));
  // Timed metadata is optional: without it the pack stays null with length 0, and the analysis
  // goes on.
  if (!metadata.empty() && metadata.size() <= UINT32_MAX &&
      m_headers->SetTimedMetadata(metadata.data(), static_cast<std::uint32_t>(metadata.size())))
    pack = m_headers->BuildPack(&packLength);
  const auto blockSize = static_cast<std::uint32_t>(m_blockSize);
  {
    // The inner scope gives both blocks back to the SDK before the pack is freed below.
    SdkBlock plane(m_sdk, blockSize);
    std::uint32_t width = 0, height = 0, written = 0;
    m_sdk.KrxGetOutImageSize(&m_basic->decode, &width, &height, pack, packLength);
    if (plane.Get() != nullptr &&
        m_sdk.KrxGetImage(m_decompressor, plane.Get(), blockSize, &written, 0, 0, 2 * width, 0, frame.data(),
                          frameBytes, &m_basic->develop, &m_basic->decode, pack, packLength) == 0) {
      // The second pass takes the first pass's size as its input, and both words must be set
      // before KrxGetOutImageSize reads this record.
      m_full->decode.words[kDecodeOutputWidth] = width;
      m_full->decode.words[kDecodeOutputHeight] = height;
      // Eight bytes fill words 4 and 5 at once: 0x0000006400000032 puts 50 (x) in word 4 and 100
      // (y) in word 5.
      std::memcpy(&m_full->develop.words[kDevelopClickX], &clickPoint, sizeof clickPoint);
      SdkBlock rgb(m_sdk, blockSize);
      std::uint32_t developedWidth = 0, developedHeight = 0, developed = 0;
      m_sdk.KrxGetOutImageSize(&m_full->decode, &developedWidth, &developedHeight, pack, packLength);
      if (rgb.Get() != nullptr &&
          m_sdk.KrxGetImage(m_developer, rgb.Get(), blockSize, &developed, 8, 3, 3 * developedWidth, 1, plane.Get(),
                            written, &m_full->develop, &m_full->decode, pack, packLength) == 0) {
        std::array<std::uint8_t, 16> gains{};
        m_sdk.KrxGetWBGain(m_developer, gains.data());
        result = gains;
      }
    }
  }
  // No return lies between building the pack and this line, so it is released whether or not the
  // passes succeeded.
  m_headers->FreePack(pack);
  return result;
}
