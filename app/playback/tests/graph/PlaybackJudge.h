#pragma once
// The judge of the frames a played graph showed: ffmpeg's decode of the
// clip, taken through the same conversions the filters make (the graph's
// LUT filter for the YCbCr frames, then a transform of the transform
// library set up from the clip's settings as the transform filter sets up
// its own), and compared by the MD5 lines of framemd5; and ffmpeg's own
// BT.709 RGB decode through that transform, compared by PSNR.
//
// The fixture clips' maker box does not pass the support check the
// transform library makes of a clip (their frame sizes are no camera's), so
// both the graph's transform filter and the judge take their lens from a
// still of the same camera and lens, the information manager's own fixture:
// the filter's transform is replaced through its test hook, and every frame
// is still transformed by the library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/playback/VRDirectShowGraph.h"
#include "app/playback/VRDirectShowOptraParts.h"
#include "app/playback/tests/graph/GraphTestSupport.h"
#include "libs/filters/OptraConfig.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "outside/krxsdk/KrxFrameWriter.h"
#include "tests/support/krx/ReaderClips.h"
#include "libs/filters/CRawDevelopFilter.h"

namespace graphtest {

// The MD5 column of ffmpeg's framemd5 of raw RGB32 (bgr0) frames in a file.
inline std::vector<std::string> FfmpegMd5OfBgr0(const std::string& file, std::uint32_t width, std::uint32_t height) {
  const std::string out = hlx::testmovies::RunCommand(
      "ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr0 -s " + std::to_string(width) + "x" +
      std::to_string(height) + " -i " + Quote(file) + " -f framemd5 - 2>/dev/null");
  std::vector<std::string> hashes;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? out.size() : end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    while (!hash.empty() && hash.front() == ' ') hash.erase(hash.begin());
    hashes.push_back(hash);
  }
  return hashes;
}

// The metadata core, the calibration library and the colour library, as
// the program binds them at start-up (the transform library reads the still
// through them); once per process.
inline void BindStillLibraries() {
  static const bool bound = [] {
    const auto lib = [](const char* name) {
      return hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, name));
    };
    const auto file = [](const char* name) { return hlx::text::Utf8ToUtf16(std::string(HLX_BIN_DIR) + "/" + name); };
    LoadOutsideLibraries();
    HLXOptraDLL::InitializeOptraDLL(lib("HLXAutoCalib").c_str());
    PNXJPEGDLL::InitializeJPEGLib(lib("Klr32P").c_str(), file("sRGB Profile.icc").c_str(),
                                  file("AdobeRGB.icc").c_str());
    return true;
  }();
  (void)bound;
}

// A lens still in the folder; its wide path, empty when it cannot be made.
inline std::u16string LensStill(const TempFolder& folder) {
  BindStillLibraries();
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Jpeg;
  const std::string path = folder.File("LENS.JPG");
  if (folder.Root().empty() || !mi_clips::WriteClip(plan, path)) return {};
  return hlx::text::Utf8ToUtf16(path);
}

// A CPU transform of the library for the still's lens, for RGB24 frames of
// w x h.
inline HLXOptraIF* StillTransform(const std::u16string& still, std::uint32_t w, std::uint32_t h,
                                  std::uint32_t threads) {
  std::unique_ptr<HLXOptraIF> t(HLXOptraDLL::CreateCPU(still.c_str(), threads, threads));
  if (!t || !t->SetInputPixelFormat(eOptraInput_RGB24, 0, 0) || !t->SetInputImageSize(w, h, w * 3)) return nullptr;
  return t.release();
}

// Gives the graph's transform filter a still-lens transform for w x h
// input: its test hook takes the factory (the filter's own class, the same
// definition the library was built from), and UpdateProcessor makes the
// transform anew through it and replays every setting.
inline bool UseStillTransform(hlx::playback::VRDirectShowGraph& graph, const std::u16string& still,
                              std::uint32_t w, std::uint32_t h) {
  hlx::com::ComPtr<tvrflts::ITVROptraFilter> filter;
  if (!graph.OptraFilter() ||
      hlx::com::FAILED(graph.OptraFilter()->QueryInterface(tvrflts::IID_ITVROptraFilter, filter.ReleaseAndGetVoidAddress())))
    return false;
  static_cast<tvrflts::TVROptraFilter*>(filter.Get())
      ->SetTransformFactory([still, w, h](const std::u16string&, bool, std::int32_t, std::uint32_t threads) {
        return StillTransform(still, w, h, threads);
      });
  const OptraProcessorChoice cpu;
  filter->UpdateProcessor(&cpu);
  return true;
}

inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;  // the unused byte of BGRX
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
    ++n;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// ffmpeg's BT.709 limited-range rgb24 conversion of decoded NV12 frames,
// with their chroma placed as the LUT filter's converter places it (4:4:4:
// each sample repeated across its pair, rows blended 3:1 with the nearer
// neighbouring chroma row, as for chroma sited between two luma rows), so
// the judge is the matrix and the range rather than the choice of chroma
// interpolation.
inline std::string FfmpegRgb24(const std::string& nv12, std::size_t frames, std::size_t width, std::size_t height) {
  std::string planar;
  const std::size_t lastChromaRow = height / 2 - 1;
  for (std::size_t f = 0; f < frames && (f + 1) * width * height * 3 / 2 <= nv12.size(); ++f) {
    const char* y = nv12.data() + f * width * height * 3 / 2;
    const char* uv = y + width * height;
    planar.append(y, width * height);
    for (int c = 0; c < 2; ++c)
      for (std::size_t row = 0; row < height; ++row) {
        const std::size_t own = row / 2;
        const std::size_t near = row % 2 == 0 ? (own > 0 ? own - 1 : 0) : std::min(own + 1, lastChromaRow);
        for (std::size_t x = 0; x < width; ++x) {
          const auto a = static_cast<unsigned char>(uv[own * width + (x / 2) * 2 + c]);
          const auto b = static_cast<unsigned char>(uv[near * width + (x / 2) * 2 + c]);
          planar.push_back(static_cast<char>((3 * a + b + 2) / 4));
        }
      }
  }
  TempFolder folder;
  const std::string yuv444 = folder.File("frames.yuv444");
  std::ofstream(yuv444, std::ios::binary).write(planar.data(), static_cast<std::streamsize>(planar.size()));
  return hlx::testmovies::RunCommand(
      "ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv444p -s " + std::to_string(width) + "x" +
      std::to_string(height) + " -i " + Quote(yuv444) +
      " -vf scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24"
      " -f rawvideo - 2>/dev/null");
}

class PlaybackJudge {
 public:
  PlaybackJudge(const std::string& path, const std::u16string& still, hlx::playback::VRDirectShowGraph& graph)
      : path_(path), still_(still), graph_(graph) {}

  // The transform of the clip as the transform filter makes it, for
  // RGB24 input of width x height; its RGB24 output turned into the
  // renderer's BGRX bytes.
  std::vector<std::uint8_t> Transform(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                      std::uint32_t height, std::int64_t frame) const {
    if (!transform_) {
      transform_.reset(StillTransform(still_, width, height, 2));
      if (!transform_) return {};
      config_ = std::make_unique<tvrflts::OptraConfig>(graph_.Request().optraSetting, width, height, false);
      config_->SetRawSource(graph_.IsRaw());
      config_->SetTransform(transform_.get());
      config_->ApplyAllSetting();
    }
    const std::uint32_t ow = config_->OutputWidth(), oh = config_->OutputHeight();
    std::vector<std::uint8_t> out(std::size_t(ow) * oh * 3);
    if (!transform_->ConvertBufferWithLayout(rgb.data(), out.data(),
                                             static_cast<EStereoscopicImageType>(config_->OutputMode()), frame))
      return {};
    std::vector<std::uint8_t> bgrx(std::size_t(ow) * oh * 4);
    for (std::size_t p = 0; p < std::size_t(ow) * oh; ++p) {
      bgrx[4 * p] = out[3 * p + 2];
      bgrx[4 * p + 1] = out[3 * p + 1];
      bgrx[4 * p + 2] = out[3 * p];
      bgrx[4 * p + 3] = 0;
    }
    width_ = ow;
    height_ = oh;
    return bgrx;
  }

  // MP4 frames: equal MD5 lines against ffmpeg's NV12 decode through the
  // LUT filter and the transform, and at least 35 dB against ffmpeg's
  // BT.709 rgb24 decode through the transform. The surface keeps a frame
  // only when it differs from the one before (a repaint is no new frame),
  // and the clip repeats some of its source's frames, so runs of equal
  // expected frames count once. The first frame of each run, in clip order.
  std::vector<std::size_t> ExpectFrames(const std::vector<std::vector<std::uint8_t>>& shown, std::size_t frameCount,
                                        std::uint32_t width, std::uint32_t height) const {
    constexpr std::uint32_t kW = 128, kH = 64;
    const std::size_t nv12Bytes = std::size_t(kW) * kH * 3 / 2, rgbBytes = std::size_t(kW) * kH * 3;
    const std::string nv12 = hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i " + Quote(path_) +
                                                         " -map 0:v:0 -pix_fmt nv12 -f rawvideo - 2>/dev/null");
    const std::string rgb = FfmpegRgb24(nv12, frameCount, kW, kH);
    std::vector<std::size_t> runs;
    EXPECT_EQ(nv12.size(), frameCount * nv12Bytes);
    EXPECT_EQ(rgb.size(), frameCount * rgbBytes);
    tvrflts::ITVRLUTFilter* lut = graph_.LUTFilter();
    EXPECT_TRUE(lut);
    if (!lut || nv12.size() != frameCount * nv12Bytes || rgb.size() != frameCount * rgbBytes) return runs;
    std::vector<std::vector<std::uint8_t>> expected, reference;
    for (std::size_t k = 0; k < frameCount; ++k) {
      std::vector<std::uint8_t> converted(lut->GetRGBBufferSize());
      lut->ConvertToRGBBufer(reinterpret_cast<const std::uint8_t*>(nv12.data()) + k * nv12Bytes, nv12Bytes,
                             &converted);
      std::vector<std::uint8_t> frame = Transform(converted, kW, kH, static_cast<std::int64_t>(k));
      const std::vector<std::uint8_t> ffmpegRgb(rgb.begin() + k * rgbBytes, rgb.begin() + (k + 1) * rgbBytes);
      if (expected.empty() || frame != expected.back()) {
        runs.push_back(k);
        expected.push_back(std::move(frame));
        reference.push_back(Transform(ffmpegRgb, kW, kH, static_cast<std::int64_t>(k)));
      }
    }
    EXPECT_EQ(width_, width);
    EXPECT_EQ(height_, height);
    EXPECT_EQ(shown.size(), expected.size());
    if (shown.size() != expected.size()) return {};
    const std::string ours = path_ + ".shown.bgr0";
    const std::string theirs = path_ + ".judge.bgr0";
    {
      std::ofstream oursFile(ours, std::ios::binary), theirsFile(theirs, std::ios::binary);
      for (std::size_t j = 0; j < shown.size(); ++j) {
        oursFile.write(reinterpret_cast<const char*>(shown[j].data()), std::streamsize(shown[j].size()));
        theirsFile.write(reinterpret_cast<const char*>(expected[j].data()), std::streamsize(expected[j].size()));
      }
    }
    const std::vector<std::string> oursMd5 = FfmpegMd5OfBgr0(ours, width, height);
    const std::vector<std::string> theirsMd5 = FfmpegMd5OfBgr0(theirs, width, height);
    EXPECT_EQ(oursMd5.size(), shown.size());
    EXPECT_EQ(oursMd5, theirsMd5);
    double worst = 99.0;
    for (std::size_t j = 0; j < shown.size(); ++j) worst = std::min(worst, Psnr(shown[j], reference[j]));
    std::printf("worst frame PSNR against ffmpeg's BT.709 rgb24 through the transform: %.2f dB\n", worst);
    ::testing::Test::RecordProperty("worst_psnr_db", std::to_string(worst));
    EXPECT_GE(worst, 35.0);
    return runs;
  }

  // Raw frames: the writer's frame k (uniform grey, mosaicked by the
  // writer's own code) developed directly by the raw SDK stand-in with the
  // blocks the graph's developer streams with (its image and output words,
  // the graph's header entries), then taken through the transform; compared
  // byte for byte and by ffmpeg's framemd5 lines. The writer's grey rises
  // with k, so the shown frames also get brighter one after the other.
  void ExpectRawFrames(const hlx::testkrx::KrxClip& clip, const std::vector<std::vector<std::uint8_t>>& shown,
                       std::uint32_t width, std::uint32_t height) const {
    ASSERT_EQ(shown.size(), clip.frames);
    hlx::playback::VRDirectShowOptraParts* parts = graph_.OptraParts();
    ASSERT_TRUE(parts && parts->optra);
    std::uint32_t ow = 0, oh = 0;
    parts->optra->GetOutputSize(&ow, &oh);
    EXPECT_EQ(width, ow);
    EXPECT_EQ(height, oh);
    ASSERT_TRUE(graph_.RawDevFilter());
    const tvrflts::RawDevelopParamBlock& params =
        static_cast<tvrflts::CRawDevFilter*>(graph_.RawDevFilter())->Params();
    std::vector<std::vector<std::uint8_t>> expected;
    double previous = -1;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      ASSERT_EQ(shown[k].size(), std::size_t(ow) * oh * 4);
      std::uint32_t dw = 0, dh = 0;
      const std::vector<std::uint8_t> developed = DevelopWritersFrame(clip, static_cast<std::uint32_t>(k), params, &dw, &dh);
      ASSERT_FALSE(developed.empty()) << "frame " << k;
      expected.push_back(Transform(developed, dw, dh, static_cast<std::int64_t>(k)));
      EXPECT_EQ(shown[k], expected.back()) << "frame " << k;
      double level = 0;
      for (std::size_t i = 0; i < shown[k].size(); ++i)
        if (i % 4 != 3) level += shown[k][i];
      level /= double(shown[k].size()) * 3 / 4;
      EXPECT_GT(level, previous) << "frame " << k;
      previous = level;
    }
    const std::string ours = path_ + ".shown.bgr0";
    const std::string theirs = path_ + ".judge.bgr0";
    {
      std::ofstream oursFile(ours, std::ios::binary), theirsFile(theirs, std::ios::binary);
      for (std::size_t j = 0; j < shown.size(); ++j) {
        oursFile.write(reinterpret_cast<const char*>(shown[j].data()), std::streamsize(shown[j].size()));
        theirsFile.write(reinterpret_cast<const char*>(expected[j].data()), std::streamsize(expected[j].size()));
      }
    }
    const std::vector<std::string> oursMd5 = FfmpegMd5OfBgr0(ours, ow, oh);
    EXPECT_EQ(oursMd5.size(), shown.size());
    EXPECT_EQ(oursMd5, FfmpegMd5OfBgr0(theirs, ow, oh));
  }

  // The stand-in's development of the writer's frame k, through a process
  // of its own; its size in *w x *h.
  std::vector<std::uint8_t> DevelopWritersFrame(const hlx::testkrx::KrxClip& clip, std::uint32_t k,
                                                const tvrflts::RawDevelopParamBlock& params, std::uint32_t* w,
                                                std::uint32_t* h) const {
    const KrxSdkFunc* sdk = RawSdk();
    if (!sdk) return {};
    const auto& entries = graph_.HeaderEntries();
    std::uint32_t packSize = 0;
    sdk->KrxCreateHeaderPack(entries.data(), 3, nullptr, 0, &packSize);
    std::vector<std::uint8_t> pack(packSize);
    if (packSize == 0 || sdk->KrxCreateHeaderPack(entries.data(), 3, pack.data(), packSize, &packSize) != 0) return {};
    sdk->KrxGetOutImageSize(&params.output, w, h, pack.data(), packSize);
    if (*w == 0 || *h == 0 || clip.width % *w != 0) return {};
    // The decompressed plane at the developer's reduction: the writer's
    // frames are uniform, so the binned plane is the same mosaic smaller.
    const std::uint32_t r = clip.width / *w;
    const std::uint32_t pw = clip.width / r / 2 * 2, ph = clip.height / r / 2 * 2;
    const std::vector<std::uint16_t> rgb(std::size_t(pw) * ph * 3, clip.greyLevels[k % clip.greyLevels.size()]);
    const std::vector<std::uint16_t> plane = krx::MosaicRggb(rgb.data(), pw, ph, clip.black, clip.white);
    void* process = nullptr;
    if (sdk->KrxCreateProcessRef(&process, params.image.words[tvrflts::devword::kFormat], 1, 0, 1, 4) != 0) return {};
    const std::uint32_t rowBytes = tvrflts::DevelopRowBytes(params.bitsPerComponent, params.components, *w);
    std::vector<std::uint8_t> out(std::size_t(rowBytes) * *h);
    std::uint32_t written = 0;
    const KrxError e = sdk->KrxGetImage(process, out.data(), static_cast<std::uint32_t>(out.size()), &written,
                                        params.bitsPerComponent, params.components, rowBytes, params.pixelLayout,
                                        plane.data(), static_cast<std::uint32_t>(plane.size() * 2), &params.image,
                                        &params.output, pack.data(), packSize);
    sdk->KrxReleaseProcessRef(process);
    if (e != 0 || written != out.size()) return {};
    return out;
  }

 private:
  std::string path_;
  std::u16string still_;
  hlx::playback::VRDirectShowGraph& graph_;
  mutable std::unique_ptr<HLXOptraIF> transform_;
  mutable std::unique_ptr<tvrflts::OptraConfig> config_;
  mutable std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace graphtest
