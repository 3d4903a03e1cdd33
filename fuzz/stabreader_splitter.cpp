// The frame reader's source splitter on arbitrary bytes opened as an MP4 and
// as a raw movie: the records, the raw header blob, every video and
// timed-metadata sample of the first frames, and the acquisition items of
// each metadata sample. Built with HLX_STABREADER_WRITE_SEEDS it writes the
// seed corpus instead: raw and MP4 clips of the reader's fixture writers.
#ifdef HLX_STABREADER_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/krx/ReaderClips.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  namespace kx = hlx::testkrx;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  kx::KrxClip raw;
  raw.width = 16;
  raw.height = 8;
  raw.frames = raw.metadataSamples = 2;
  if (!kx::WriteKrxClip(raw, (folder / "raw0.KRX").string())) return 1;
  raw.metadataSamples = 1;
  raw.coding = 0;
  if (!kx::WriteKrxClip(raw, (folder / "raw1.KRX").string())) return 1;
  kx::Mp4Clip mp4;
  mp4.width = 32;
  mp4.height = 16;
  mp4.frames = mp4.metadataSamples = 2;
  std::string error;
  if (!kx::WriteMp4Clip(mp4, (folder / "mp40.MP4").string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

#else

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/stabreader/SplitterForParamCreator.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SetUp.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_stabreaderFuzzSink = 0;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxFrames = 16;

// One file per process, reached under both extensions.
const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("stabreader_fuzz");
  return folder;
}

void ReadClip(const fs::path& path, std::int32_t packetKind) {
  SplitterForParamCreatorBase splitter;
  if (!splitter.open(path.u16string())) return;
  g_stabreaderFuzzSink += splitter.HeaderBlob().size() + splitter.getFrameCount();
  if (!splitter.openStreams()) return;
  QAM::TovinAcquisitionMetadataParserImpl parser;
  const std::uint64_t frames = std::min<std::uint64_t>(splitter.getFrameCount(), kMaxFrames);
  for (std::uint64_t k = 0; k <= frames; ++k) {
    SampleInfo info;
    std::vector<std::uint8_t> video, metadata;
    bool mismatch = false;
    splitter.readSample(k, info, video, metadata, mismatch);
    g_stabreaderFuzzSink += video.size() + info.presentTime + (mismatch ? 1 : 0);
    if (metadata.empty() || parser.Parse(packetKind, metadata.data(), metadata.size()) != 0) continue;
    FrameMetadataWork work;
    g_stabreaderFuzzSink += ExtractFrameMetadata(parser, work) ? work.exposureTimeDenominator : 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hlx_fuzz::Require(PNXMXKManagerDLL::InitializeMXK(hlx_fuzz::OutsideLibrary("ipTovinMXK").u16string().c_str()),
                    "the metadata core does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path mp4 = Folder() / "clip.MP4", krx = Folder() / "clip.KRX";
  for (const fs::path& path : {mp4, krx}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
  }
  ReadClip(mp4, 1);
  ReadClip(krx, 2);
  return 0;
}

#endif
