#pragma once
// What the raw filters' tests share: the raw-SDK stand-in loaded once with
// its live-block count, KRX clips written into a folder of the test's own,
// and the bytes the fixture writer put into a sound track's units.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/movies/MakerClips.h"

namespace tvrflts::rawtest {

using Bytes = std::vector<std::uint8_t>;
using hlx::testkrx::KrxClip;

// The stand-in SDK, loaded for the rest of the process (its block table
// outlives every block), and its count of live blocks.
struct Sdk {
  KrxSdkFunc table;
  std::size_t (*live)() = nullptr;
  bool loaded = false;
};

inline Sdk& TheSdk() {
  static Sdk* sdk = [] {
    auto* s = new Sdk;
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    s->loaded = KrxSdkFunc::LoadSdk(s->table);
    static hlx::dynlib::Library blocks;
    if (s->loaded && blocks.Open(std::string(HLX_BIN_DIR) + "/libcudart64_110.so"))
      s->live = blocks.Function<std::size_t (*)()>("KrxBlockCount");
    s->loaded = s->loaded && s->live;
    hlx::testmovies::LoadMetadataCore();
    return s;
  }();
  return *sdk;
}

// A folder of the test's own, removed with it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rawsrc-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes the clip as `name` in the folder; the wide path, empty on failure.
inline std::u16string WriteClip(const TempFolder& folder, const KrxClip& clip, const std::string& name) {
  const std::string path = folder.Path() + "/" + name;
  if (folder.Path().empty() || !hlx::testkrx::WriteKrxClip(clip, path)) return {};
  return hlx::text::Utf8ToUtf16(path);
}

// The track id of sound track `t` (0-based) as the writer numbers them.
inline std::uint32_t SoundTrackId(const KrxClip& clip, std::size_t t) {
  return 3 + (clip.firstTimecode ? 1u : 0u) + static_cast<std::uint32_t>(t);
}

// The sample frames of one sound track (as long as the video at 48 kHz)
// and the bytes of each, as the writer lays them.
inline std::uint64_t SoundFrames(const KrxClip& clip) {
  return (std::uint64_t{clip.frames} * clip.frameDuration * 48000 + clip.timeScale - 1) / clip.timeScale;
}

// The whole sound track `t` as the file holds it.
inline Bytes SoundTrackBytes(const KrxClip& clip, std::size_t t) {
  const std::uint32_t frameBytes = clip.soundBits / 8u * clip.soundChannels.at(t);
  const std::uint32_t id = SoundTrackId(clip, t);
  Bytes out;
  for (std::uint64_t s = 0; s < SoundFrames(clip); ++s)
    for (std::uint32_t k = 0; k < frameBytes; ++k)
      out.push_back(hlx::testsupport::SampleByte(0, id, static_cast<std::uint32_t>(s), k));
  return out;
}

// The writer's units: chunks of this many sample frames.
inline constexpr std::uint32_t kUnitFrames = 1024;

}  // namespace tvrflts::rawtest
