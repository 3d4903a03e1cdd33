// The playback filters' source side on arbitrary files: the first byte picks
// the file's kind (MP4 or raw movie), the rest is the file. An MP4 goes
// through the container front end of the filters, the MP4 stream manager
// and the MP4 parser filter's load; a raw movie through the raw stream
// manager and the raw parser filter with the raw-SDK stand-in. The first
// frames of every kind are read. Built with HLX_FILTERS_WRITE_SEEDS it
// writes the seed corpus instead: the fixture writers' MP4 and raw clips.
#ifdef HLX_FILTERS_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/krx/ReaderClips.h"

namespace {

// Writes the kind as one raw byte, not a digit, followed by the whole clip, then deletes the
// source clip. The result tells only whether the source held any bytes, so a missing or empty clip
// gives false.
bool Seed(const std::filesystem::path& from, const std::filesystem::path& to, char kind) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(to, std::ios::binary) << kind << bytes;
  std::filesystem::remove(from);
  return !bytes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  namespace kx = hlx::testkrx;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  // The clip writers need real files, so each clip is first made under this name plus its
  // extension and then moved into the corpus by Seed.
  const fs::path scratch = fs::temp_directory_path() / "filters_fuzz_seed";
  kx::KrxClip raw;
  raw.width = 16;
  raw.height = 8;
  raw.frames = raw.metadataSamples = 2;
  // The order of the test matters: Seed runs only after the clip was written. Its kind byte 1 has
  // the low bit set, which is what sends the input to the raw readers.
  if (!kx::WriteKrxClip(raw, scratch.string() + ".KRX") ||
      !Seed(scratch.string() + ".KRX", folder / "raw", 1))
    return 1;
  kx::Mp4Clip mp4;
  mp4.width = 32;
  mp4.height = 16;
  mp4.frames = mp4.metadataSamples = 3;
  std::string error;
  // Kind 0 leaves the low bit clear and selects the MP4 readers. The message is the clip writer's,
  // so it is empty when only Seed failed.
  if (!kx::WriteMp4Clip(mp4, scratch.string() + ".MP4", &error) || !Seed(scratch.string() + ".MP4", folder / "mp4", 0)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/VppParserUtil.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SetUp.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_filtersFuzzSink = 0;

namespace {

namespace fs = std::filesystem;
using namespace tvrflts;
using hlx::com::S_OK;

// Limits the frames asked of each kind, so that a file claiming a huge count cannot stretch a run.
constexpr std::uint64_t kFrames = 4;

// The folder is made on the first call and kept for the rest of the process, so later runs reuse
// it.
const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("filters_sources_fuzz");
  return folder;
}

// Loaded once at start and then passed to the raw readers on each run; ReadRaw does nothing while
// g_haveSdk is false.
KrxSdkFunc g_sdk;
bool g_haveSdk = false;

// Runs for both kinds of file before the reader of that kind, so the front end has to cope with
// either format.
void ReadCommon(const std::u16string& path) {
  VppParserUtil util;
  if (!util.Open(path)) return;
  ParserVideoRecord video;
  ParserAudioRecord audio;
  MakerItemRecord items;
  for (std::uint32_t i = 0; i < 2; ++i) {
    // A record is reused between indexes, so its field is counted only when the call reports
    // success.
    g_filtersFuzzSink += util.GetVideoRecord(i, video) ? video.width : 0;
    g_filtersFuzzSink += util.GetAudioRecord(i, audio) ? audio.channelCount : 0;
  }
  g_filtersFuzzSink += util.GetMakerItems(items) ? items.firstValue : 0;
  std::shared_ptr<YbxMetadata> metadata;
  // The result is not checked: the pointer goes on to GetClipNameDate even if it is still null.
  util.GetMetadata(metadata);
  ClipNameDateRecord name;
  util.GetClipNameDate(metadata, name);
  g_filtersFuzzSink += name.number;
}

void ReadMp4(const std::u16string& path) {
  StreamManager manager;
  if (manager.LoadWithPath(path)) {
    std::uint64_t rate = 0;
    manager.GetFrameRate(&rate);
    g_filtersFuzzSink += rate + manager.GetVideoWidth() + manager.GetAudioChannels();
    const std::uint64_t frames = manager.GetSampleCount(0);
    for (std::uint32_t kind = 0; kind < 4; ++kind) {
      // The bound includes the frame count itself, so a short clip is also asked for one frame
      // past its end: with 2 frames the loop asks for 0, 1 and 2, with 100 for 0 to 3. The count
      // comes from kind 0 and bounds the other kinds as well.
      for (std::uint64_t k = 0; k < kFrames && k <= frames; ++k) {
        std::vector<std::uint8_t> out;
        FrameDataSizes sizes;
        g_filtersFuzzSink += manager.GetFrameData(k, out, sizes, kind) ? out.size() : 0;
      }
    }
  }
  hlx::com::CUnknown* unknown = TVRParseFilter::CreateInstance(nullptr, nullptr);
  if (auto* filter = dynamic_cast<TVRParseFilter*>(unknown)) {
    // This reference keeps the filter alive during the calls below. The matching release stands
    // outside the load test, so it also runs when the load fails.
    filter->NonDelegatingAddRef();
    if (filter->Load(path.c_str(), nullptr) == S_OK) {
      // No frame count is consulted here, so a clip with fewer than four frames is asked for
      // frames it does not have.
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(kFrames); ++k) {
        // The cast makes a negative result wrap as an unsigned number, so adding it to the sink is
        // well defined.
        g_filtersFuzzSink += static_cast<std::uint64_t>(filter->LoadVideoFrame(k));
        g_filtersFuzzSink += static_cast<std::uint64_t>(filter->LoadIPBGroup(k));
      }
    }
    filter->NonDelegatingRelease();
  }
}

void ReadRaw(const std::u16string& path) {
  if (!g_haveSdk) return;
  CRawStreamManager manager;
  if (manager.LoadWithPath(path, g_sdk)) {
    const auto rate = manager.GetFrameRate();
    g_filtersFuzzSink += rate.first + manager.GetAudioTrackCount() + manager.GetAudioChannelCount();
    // Not a plain range: kinds 3 and 4 are left out and 5 is included.
    for (std::uint32_t kind : {0u, 1u, 2u, 5u}) {
      for (std::uint64_t k = 0; k < kFrames; ++k) {
        RawFrameHeader header;
        std::vector<std::uint8_t> out;
        g_filtersFuzzSink += manager.GetFrameData(kind, k, header, out) ? out.size() : 0;
      }
    }
  }
  hlx::com::CUnknown* unknown = CRawParseFilter::CreateInstance(nullptr, nullptr);
  if (auto* filter = dynamic_cast<CRawParseFilter*>(unknown)) {
    filter->NonDelegatingAddRef();
    if (filter->LoadClip(path.c_str(), g_sdk) == S_OK) {
      for (std::int64_t k = 0; k < static_cast<std::int64_t>(kFrames); ++k) {
        // The buffer is prepared first and fetched only when the reported size is positive. The
        // key frame question below is asked either way.
        const std::int64_t size = filter->PrepareVideoBuffer(k);
        std::vector<std::uint8_t> buffer;
        if (size > 0) g_filtersFuzzSink += filter->getVideoBuffer(k, &buffer) ? buffer.size() : 0;
        g_filtersFuzzSink += static_cast<std::uint64_t>(filter->GetKeyFrameIndex(k));
      }
    }
    filter->NonDelegatingRelease();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The folder must be set before the SDK and the metadata core are loaded, since both come from
  // outside libraries.
  VRSetOutsideLibraryFolder(HLX_FUZZ_OUTSIDE_DIR);
  g_haveSdk = KrxSdkFunc::LoadSdk(g_sdk);
  hlx_fuzz::Require(g_haveSdk, "the raw SDK does not load");
  // The temporary UTF-16 string lives until the whole expression ends, so the pointer stays valid
  // during the call.
  hlx_fuzz::Require(PNXMXKManagerDLL::InitializeMXK(hlx_fuzz::OutsideLibrary("ipTovinMXK").u16string().c_str()),
                    "the metadata core does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Only the lowest bit counts: 0, 2 and 4 select an MP4, 1 and 3 a raw movie.
  const bool raw = (data[0] & 1) != 0;
  // Each kind has one fixed name, and opening it with "wb" empties what the previous run left. The
  // extension follows the chosen kind.
  const fs::path path = Folder() / (raw ? "clip.KRX" : "clip.MP4");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // An input of one byte writes nothing, and 0 equals size - 1, so the empty file still goes to
  // the readers.
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  // Closing flushes the buffered bytes, so this must come before the readers open the path.
  std::fclose(f);
  if (!written) return 0;
  const std::u16string wide = path.u16string();
  ReadCommon(wide);
  if (raw)
    ReadRaw(wide);
  else
    ReadMp4(wide);
  return 0;
}

#endif
