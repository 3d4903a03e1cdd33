// Opens arbitrary bytes as an MP4 and as a raw clip and reads every sample
// the kit's track readers deliver: each video track in Annex B form and as
// stored, with the key-frame queries, every sound track by record and by
// range (and as a pair of either kind), the timed-metadata and time-code
// tracks, and through the two source readers the maker's box, the raw
// sample entry and the time-code values. Built with
// HLX_MOVIEKIT_WRITE_SEEDS it writes the seed corpus instead: the kit's
// test clips made by ffmpeg and raw clips of the project's fixture writers.
#ifdef HLX_MOVIEKIT_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <string>

#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/movies/MakerClips.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using hlx::testmovies::ClipKind;
  using Audio = hlx::testmovies::ClipShape::Audio;
  fs::create_directories(argv[1]);
  struct Seed {
    ClipKind kind;
    Audio audio;
    int tracks;
  };
  const Seed seeds[] = {
      {ClipKind::kH264WithBFrames, Audio::kAAC, 1}, {ClipKind::kHevcWithBFrames, Audio::kNone, 1},
      {ClipKind::kHevc422x10, Audio::kNone, 1},     {ClipKind::kH264AllIntra, Audio::kTwos, 1},
      {ClipKind::kH264WithBFrames, Audio::kSowt, 4}, {ClipKind::kH264WithBFrames, Audio::kIn24, 1},
  };
  int n = 0;
  for (const Seed& s : seeds) {
    hlx::testmovies::ClipShape shape;
    shape.kind = s.kind;
    shape.audio = s.audio;
    shape.audioTracks = s.tracks;
    shape.frames = 6;
    shape.width = 64;
    shape.height = 32;
    std::string error;
    const std::string path = hlx::testmovies::MakeClip(shape, &error);
    if (path.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    fs::copy_file(path, fs::path(argv[1]) / ("seed" + std::to_string(n++) + ".MP4"),
                  fs::copy_options::overwrite_existing);
  }
  // Raw clips: a QRAW track with four mono sound tracks, time code and
  // timed metadata; one with a stereo track; and the maker's bare raw movie.
  for (const std::size_t sounds : {std::size_t{4}, std::size_t{1}}) {
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Krx;
    plan.width = 64;
    plan.height = 32;
    plan.frames = 4;
    plan.brandText = "TovinKRX0002_fixture";
    plan.audio.assign(sounds, {"sowt", static_cast<std::uint16_t>(sounds == 4 ? 1 : 2), 16, 48000});
    const fs::path path = fs::path(argv[1]) / ("raw" + std::to_string(n++) + ".KRX");
    if (!mi_clips::WriteClip(plan, path.string())) return 1;
  }
  hlx::testjpeg::MakerMovieOptions bare;
  bare.raw = true;
  bare.width = 64;
  bare.height = 32;
  bare.qzdaJpeg = std::vector<std::uint8_t>(32, 0x5A);
  if (!hlx::testsupport::WriteFile((fs::path(argv[1]) / ("raw" + std::to_string(n++) + ".KRX")).string(),
                                   hlx::testjpeg::BuildMakerMovie(bare)))
    return 1;
  return 0;
}

#else

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/VRAudioTrackReader.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_moviekitFuzzSink = 0;

namespace {

// Limits that keep one input fast: the parser itself bounds the sizes.
constexpr std::uint64_t kMaxSamples = 24;
constexpr std::uint32_t kBlock = 1 << 18;

// One block for every read, made once: a fresh megabyte per input would
// cost more than the reads themselves.
std::uint8_t* Block() {
  static std::vector<std::uint8_t> block(kBlock);
  return block.data();
}

// Every sample of a video track reader of either kind, with the key-frame
// queries.
template <class Reader>
void ReadVideoSamples(Reader& video) {
  std::uint8_t* buffer = Block();
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(video->frameCount, 0)), kMaxSamples);
  for (std::uint64_t i = 0; i <= count; ++i) {
    std::uint32_t size = 0;
    SampleTiming timing;
    if (video->ReadSample(i, buffer, kBlock, &size, &timing)) {
      if (size > kBlock) __builtin_trap();
      g_moviekitFuzzSink += size + buffer[size ? size - 1 : 0] + timing.duration;
    }
    g_moviekitFuzzSink += static_cast<std::uint64_t>(video->GetKeyFrameAtOrBefore(i));
    std::int64_t next = 0;
    if (i < 4 && video->FindNextKeyFrame(i, &next)) g_moviekitFuzzSink += static_cast<std::uint64_t>(next);
  }
}

void ReadVideo(const std::shared_ptr<YbxMediaStreamInfo>& info, const std::shared_ptr<YbxMediaDataHandler>& data) {
  if (CUSharedPtr<VRVideoTrackReader> video = VRVideoTrackReader::Create(info, data)) ReadVideoSamples(video);
  if (CUSharedPtr<VRRAWVideoTrackReader> raw = VRRAWVideoTrackReader::Create(info, data)) ReadVideoSamples(raw);
}

// The source readers' own opening of the clip: what they keep of it.
void ReadThroughSourceReaders(const std::u16string& path) {
  if (std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(path)) {
    g_moviekitFuzzSink += mp4->GetFirstTimecodeValue() + mp4->GetLastTimecodeValue() + mp4->GetGOPLength();
    for (std::uint32_t i = 0; i < 3; ++i) g_moviekitFuzzSink += mp4->ReadTimedMetadata(i).size();
  }
  if (std::shared_ptr<VRRAWMovieSourceReader> raw = VRRAWMovieSourceReader::Create(path)) {
    g_moviekitFuzzSink += raw->GetMetadataBox().size() + raw->GetRawSampleEntry().size() + raw->GetGOPLength();
    g_moviekitFuzzSink += raw->GetFirstTimecodeValue() + raw->ReadTimedMetadata(0).size();
    if (CUSharedPtr<VRRAWVideoTrackReader> video = raw->GetRAWVideoTrackReader()) ReadVideoSamples(video);
  }
}

void ReadSound(VRAudioTrackReader& audio) {
  std::uint8_t* buffer = Block();
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(audio.sampleCount, 0)), kMaxSamples);
  for (std::uint64_t i = 0; i <= count; ++i) {
    std::int32_t size = 0;
    std::int64_t first = 0;
    if (audio.readFrame(&audio, i, buffer, kBlock, &size, &first)) {
      if (size < 0 || static_cast<std::uint32_t>(size) > kBlock) __builtin_trap();
      g_moviekitFuzzSink += static_cast<std::uint64_t>(size) + static_cast<std::uint64_t>(first);
    }
  }
  if (audio.readRange(&audio, 100, 2000, buffer, 8000)) g_moviekitFuzzSink += buffer[7999];
  if (audio.readRange(&audio, 0, 100, buffer, 400)) g_moviekitFuzzSink += buffer[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("moviekit-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::u16string wide(path.begin(), path.end());
  {
    VppStreamInfo streams;
    YbxLocationList list;
    YbxLocation location;
    YbxCellSetText16(wide.data(), true, static_cast<std::uint32_t>(wide.size()), location.value.Cell());
    list.Append(location);
    if (streams.Open(list)) {
      std::vector<std::pair<std::shared_ptr<YbxMediaStreamInfo>, std::shared_ptr<YbxMediaDataHandler>>> sounds;
      for (std::uint32_t i = 0; i < streams.GetStreamCount() && i < 8; ++i) {
        std::shared_ptr<YbxMediaStreamInfo> info(streams.CreateMediaStreamInfo(i));
        if (!info) continue;
        std::shared_ptr<YbxMediaDataHandler> handler(streams.CreateMediaDataHandler(i, false));
        switch (info->GetHandlerType()) {
          case kYbxKindVideo:
            ReadVideo(info, handler);
            break;
          case kYbxKindSound: {
            if (CUSharedPtr<VRAudioTrackReader> audio = VRAudioTrackReader::Create(info, handler)) ReadSound(*audio);
            sounds.emplace_back(info, handler);
            break;
          }
          case kYbxKindMetadata:
          case kYbxKindTimecode: {
            auto holder = VRTimedMetaDataTrackReader::Create(info, handler);
            if (holder && holder->maxSampleSize > 0 && holder->maxSampleSize <= kBlock) {
              std::vector<std::uint8_t> bytes(holder->maxSampleSize);
              std::uint32_t n = 0;
              if (holder->dataHandler->ReadSamples(0, 1, bytes.data(), static_cast<std::int32_t>(bytes.size()), &n)) {
                g_moviekitFuzzSink += n;
              }
            }
            break;
          }
          default:
            break;
        }
      }
      if (sounds.size() >= 2) {
        for (auto make : {&VRAudioTrackReader2::Create, &VRRAWAudioTrackReader2::Create}) {
          CUSharedPtr<VRAudioTrackReader> pair = make(sounds[0].first, sounds[0].second, sounds[1].first, sounds[1].second);
          if (pair) ReadSound(*pair);
        }
      }
    }
  }
  ReadThroughSourceReaders(wide);
  ::close(fd);
  return 0;
}

#endif
