// The information manager on arbitrary files: the first byte picks the
// file's kind (an MP4, a raw movie or a JPEG still), the rest is the file.
// The manager chosen by the extension analyses it and every answer it gives
// is asked for: the basic records, the display and property lists, the
// sound streams, the support reasons and the stabilisation checks. The
// first bytes also go through the time-code conversion. Built with
// HLX_MEDIAINFO_WRITE_SEEDS it writes the seed corpus instead: clips and
// stills of the manager's fixture writer.
#ifdef HLX_MEDIAINFO_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/mediainfo/manager/tests/ClipFixtures.h"

// Each seed is a clip from the fixture writer with the kind byte put in front, the same layout the
// fuzz target takes apart.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  // One scratch file serves all seeds in turn: it is written, read back and overwritten by the
  // next, then removed after the loop.
  const fs::path scratch = fs::temp_directory_path() / "mediainfo_fuzz_seed";
  struct Seed {
    const char* name;
    mi_clips::ClipKind kind;
    // The values index kNames in the fuzz target, so both orders must agree. As a char it is
    // streamed as one raw byte, not as a decimal number.
    char kindByte;
    bool audio;
  };
  const Seed seeds[] = {{"mp4", mi_clips::ClipKind::Mp4, 0, true},
                        {"mp4_silent", mi_clips::ClipKind::Mp4, 0, false},
                        {"krx", mi_clips::ClipKind::Krx, 1, true},
                        {"jpeg", mi_clips::ClipKind::Jpeg, 2, false}};
  for (const Seed& s : seeds) {
    mi_clips::ClipPlan plan;
    plan.kind = s.kind;
    plan.width = 64;
    plan.height = 32;
    plan.frames = 3;
    if (s.kind == mi_clips::ClipKind::Krx) plan.brandText = "TovinKRX0002_fixture";
    if (!s.audio) plan.audio.clear();
    if (!mi_clips::WriteClip(plan, scratch.string())) return 1;
    std::ifstream in(scratch, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(folder / s.name, std::ios::binary) << s.kindByte << bytes;
  }
  fs::remove(scratch);
  return 0;
}

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "libs/mediainfo/manager/HLXUnsupportReasonList.h"
#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/manager/Timecode.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SetUp.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_mediainfoFuzzSink = 0;

namespace {

namespace fs = std::filesystem;

// The folder is made on first use and kept for the process, so each input overwrites the file the
// previous one of its kind left there.
const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("mediainfo_manager_fuzz");
  return folder;
}

}  // namespace

// libFuzzer calls this once before the first input, so the metadata core is loaded before any
// manager is created.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hlx_fuzz::Require(PNXMXKManagerDLL::InitializeMXK(hlx_fuzz::OutsideLibrary("ipTovinMXK").u16string().c_str()),
                    "the metadata core does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // 13 is the kind byte plus 8 bytes of frame count and 4 of rate. These bytes are not used up:
  // they are also the start of the file written below.
  if (size >= 13) {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    // Copying avoids a misaligned read, since data + 1 has no alignment guarantee.
    std::memcpy(&frames, data + 1, 8);
    std::memcpy(&rate, data + 9, 4);
    hlx::mediainfo::TimecodeFields fields;
    // The top two bits give 0 to 3 independently of the size check: a first byte of 0x81 passes 2
    // here and, as 129 % 3 is 0, picks the MP4 name below.
    hlx::mediainfo::FramesToTimecode(frames, rate, data[0] >> 6, fields);
    g_mediainfoFuzzSink += fields.hours + fields.minutes + fields.seconds;
  }
  static const char* const kNames[] = {"clip.MP4", "clip.KRX", "still.JPG"};
  const fs::path path = Folder() / kNames[data[0] % 3];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // An input of one byte writes nothing, and 0 == 0 counts as success, so the empty file is
  // analysed too.
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  // Closing flushes the buffered bytes, so this has to come before the manager opens the path.
  std::fclose(f);
  if (!written) return 0;

  // The manager is owned here and destroyed at the end of each input. The temporary path string
  // lives only until this statement ends.
  std::unique_ptr<HLXInformationManager4> manager(
      hlx::mediainfo::CreateInformationManager(path.u16string().c_str(), nullptr));
  if (!manager) return 0;
  // A failed analysis does not end the run: the questions below are then asked of a manager whose
  // file was rejected.
  g_mediainfoFuzzSink += manager->Analyze() ? 1 : 0;
  g_mediainfoFuzzSink += manager->IsSupportedFile() + manager->IsSupportedLens() + manager->IsLongerThanTenSeconds();
  BasicCommonInfo common;
  manager->GetBasicCommonInfo(common);
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  BasicAudioInfo audio;
  manager->GetBasicAudioInfo(audio);
  BasicTimecodeInfo timecode;
  manager->GetBasicTimecodeInfo(timecode);
  BasicTimedMetadataInfo timed;
  manager->GetBasicTimedMetadataInfo(timed);
  BasicImageInfo image;
  manager->GetBasicImageInfo(image);
  g_mediainfoFuzzSink += common.fileKind + video.streamIndex + audio.streamIndex;
  manager->BuildPropertyList();
  manager->BuildDisplayInformation();
  manager->CollectUnsupportReasons();
  const std::uint64_t shown = manager->GetDisplayInformationCount();
  // The cap bounds the time spent when a file leads to a very large count; the index also stays
  // below the reported count.
  for (std::uint64_t i = 0; i < shown && i < 4096; ++i) {
    DisplayInformationEntry entry;
    g_mediainfoFuzzSink += manager->GetDisplayInformation(i, entry) ? 1 : 0;
  }
  const std::uint64_t properties = manager->GetPropertyCount();
  for (std::uint64_t i = 0; i < properties && i < 4096; ++i) {
    PropertyEntry entry;
    // The value is read only when the manager says it filled the entry.
    if (manager->GetProperty(i, entry)) g_mediainfoFuzzSink += entry.value;
  }
  const std::uint32_t sounds = manager->GetAudioStreamCount();
  for (std::uint32_t i = 0; i < sounds && i < 64; ++i) {
    BasicAudioInfo stream;
    g_mediainfoFuzzSink += manager->GetAudioStreamInfo(i, stream) ? stream.streamIndex : 0;
  }
  // The list belongs to the caller and may be null, hence the test before its count is read.
  std::unique_ptr<HLXUnsupportReasonList> reasons(manager->CreateUnsupportReasonList());
  if (reasons) g_mediainfoFuzzSink += reasons->GetCount();
  for (std::int32_t mode = 0; mode <= 3; ++mode)
    g_mediainfoFuzzSink += manager->CanStabilize(mode) + manager->HasStabilizationData(mode);
  g_mediainfoFuzzSink += manager->HasStabilizationDataForMode1();
  std::int16_t first = 0;
  std::uint16_t second = 0;
  g_mediainfoFuzzSink += manager->GetMakerNotePair(first, second) ? second : 0;
  return 0;
}

#endif
