#pragma once
// One raw clip into one output. The raw chain, upstream first: raw source
// -> raw decompress -> raw developer -> optical transform -> export
// multiplexer, with the audio source (or one per track) feeding the same
// multiplexer. There is no decoder, pixel converter or upscaler: the
// developer delivers RGB frames. The exporters keep VRMovieExporter's
// interface and notifications; the export manager makes VRRAWMovieExporter
// with new and VRRAWMovieExporter2 (four audio tracks, DPX) through Create.
//
// The movie-source operations (SetExportRange, GetCurrentTimeStamp,
// GetFirstTimecodeValue, AlignEndToGop) have no movie source to act on here:
// they do nothing, report an empty stamp and 0, and leave the frame as it is.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/VRMovieExporter.h"
#include "app/moviekit/FBCMovieKitRAWMovieDecompressTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieDeveloperTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"

// True when the clip is a raw movie: its path ends in ".KRX", compared
// ignoring ASCII case (cards are FAT/exFAT; "clip.krx" is a raw clip too).
bool VRIsRawMoviePath(std::u16string_view path);

// The job's development settings into the developer's own record, in the
// order the developer takes them, with the click white-balance result; the
// record the SDK develops with.
void VRCopyRawDevelopment(const VRRAWMovieParameter& job, const std::array<std::uint8_t, 16>& clickResult,
                          VRRAWMovieParameter& own);

class VRRAWMovieExporter : public VRMovieExporter {
 public:
  VRRAWMovieExporter() = default;
  // Drains when the chain still runs, then releases the raw tasks.
  ~VRRAWMovieExporter() override;

  void Start() override;
  std::uint32_t Build(const CUSharedPtr<VRExportParam>& job) override;

  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> GetRawSource() const { return rawSource; }
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> GetDecompress() const { return decompress; }
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> GetDeveloper() const { return developer; }
  // The click white-balance result handed to the developer (words 12 to 15).
  const std::array<std::uint8_t, 16>& GetClickWhiteBalance() const { return m_clickResult; }

 protected:
  // The raw part of a build shared by both exporters: raw source, sizes,
  // range, format check, transform, decompress and developer tasks, click
  // white balance and development settings, and the parameters of the
  // multiplexer. The audio tasks are the caller's.
  struct RawBuildState {
    std::uint32_t result = 0;
    CUSharedPtr<VRExportMultiplexerInitParam> muxParameters;
  };
  std::uint32_t BuildRaw(const CUSharedPtr<VRExportParam>& job, RawBuildState& state, bool singleAudio);
  // Makes the multiplexer of the job's format; empty with the result set.
  virtual CUSharedPtr<VRExportMultiplexer> MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                              RawBuildState& state);
  // Output kinds, range, links and failure callbacks of the video chain.
  void WireRaw(const CUSharedPtr<VRExportParam>& job);
  std::vector<FBCMovieKitMovieTask*> ChainTasks() override;
  void Unlink() override;
  void ReleaseRawTasks();

  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> rawSource;
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress;
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> developer;
  std::array<std::uint8_t, 16> m_clickResult{};
};

class VRRAWMovieExporter2 : public VRRAWMovieExporter {
 public:
  // Made and built for the job; empty when the build fails.
  static CUSharedPtr<VRMovieExporter> Create(const CUSharedPtr<VRExportParam>& job);
  VRRAWMovieExporter2() = default;

  std::uint32_t Build(const CUSharedPtr<VRExportParam>& job) override;

 protected:
  CUSharedPtr<VRExportMultiplexer> MakeRawMultiplexer(const CUSharedPtr<VRExportParam>& job,
                                                      RawBuildState& state) override;
};
