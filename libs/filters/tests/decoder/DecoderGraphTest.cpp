// The movie decoder (and the LUT filter behind it) in a real graph behind
// the MP4 parser, on clips that Debian's ffmpeg made, judged frame by frame
// against ffmpeg's own decode of the same clips.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CMCDecoder.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/filters/tests/GraphFixture.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "libs/filters/tests/decoder/FilterFixtures.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::testclips;
using namespace tvrflts::testing;
using namespace tvrflts::graphtest;

namespace {

// The MD5 column of ffmpeg's framemd5 of the clip's video in `pixelFormat`.
std::vector<std::string> FfmpegHashes(const std::string& path, const std::string& pixelFormat) {
  // Takes the first video stream and converts it to the layout our filter delivers, so the hashes
  // cover the same bytes.
  const std::string text = tv::RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:v:0 -pix_fmt " +
                                          pixelFormat + " -f framemd5 - 2>/dev/null");
  std::vector<std::string> hashes;
  // The hash is the last column, behind a comma and a space: "0, 0, 0, 1, 49152, <hash>" leaves
  // the hash alone.
  for (const std::string& line : hlx::testing::FrameMd5DataLines(text)) hashes.push_back(line.substr(line.rfind(',') + 2));
  return hashes;
}

// The MD5 of each sample's pixels behind the 32-byte header.
std::vector<std::string> OurHashes(const std::vector<RecordedSample>& samples) {
  std::vector<std::string> hashes;
  // Hashes everything from the end of the header to the end of the sample, then cuts the column as
  // FfmpegHashes does, so the two lists compare directly.
  for (const std::string& line : hlx::testing::FrameMd5Lines(samples, kFrameDataHeaderSize, std::string::npos, 1, 1))
    hashes.push_back(line.substr(line.rfind(',') + 2));
  return hashes;
}

// A copy of the clip with the payload of video sample `index` zeroed: a
// sample the decoder cannot decode.
std::string CorruptedCopy(const std::string& path, int index) {
  std::istringstream lines(tv::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pos,size -of csv=p=0 " +
                                          Quote(path)));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> packets;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    // ffprobe writes the fields in its own order, size before pos, whatever order was asked for:
    // "1200,48" becomes the pair {48, 1200}.
    packets.emplace_back(std::stoull(line.substr(comma + 1)), std::stoull(line.substr(0, comma)));
  }
  // An empty path tells the caller that the clip has no such sample.
  if (static_cast<std::size_t>(index) >= packets.size()) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto [pos, size] = packets[static_cast<std::size_t>(index)];
  // Keeps the zeroing inside the bytes that were read.
  if (pos + size > bytes.size()) return {};
  // Overwritten in place: no byte moves, so the sizes and offsets in the MP4 tables still hold and
  // the parser finds the samples as before.
  std::memset(bytes.data() + pos, 0, size);
  const std::string copy = path + ".corrupt.MP4";
  // The temporary stream closes at the end of this statement, so the copy is complete before its
  // path is returned.
  std::ofstream(copy, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return copy;
}

// Builds one graph per test and holds its parts. decoderFilter and lutFilter are plain pointers to
// the same objects as decoder and lut, whose references keep them alive. Tests call Build first,
// which loads the clip and connects the filters, and then run the graph or use the filters' own
// interfaces.
class DecoderGraph : public GraphFixture {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    // The skip leaves SetUp here and the test body does not run, but TearDown still does and finds
    // its pointers empty.
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    // Cleared here because a test may call SetUp again on the same fixture object.
    counter.failures = 0;
    MakeGraph(COINIT_MULTITHREADED);
    parser = AddFilter(TVRParseFilter::CreateInstance, u"parser");
    decoder = AddFilter(u"decoder", &decoderFilter);
    ASSERT_TRUE(parser && decoder);
    custom = Ask<IMoveiDecodeFilter>(decoder.Get(), IID_IMoveiDecodeFilter);
  }
  void TearDown() override {
    // The fixture's own references go first, then the graph.
    custom.Reset();
    lut.Reset();
    decoder.Reset();
    parser.Reset();
    ReleaseGraph();
  }
  // parser → decoder (→ LUT) → recorder without a clock.
  std::string Build(const std::string& path, bool withLut = false) {
    auto source = Ask<IFileSourceFilter>(parser.Get(), IID_IFileSourceFilter);
    // Loaded before connecting, since the type that the decoder has to accept comes from the clip.
    EXPECT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);
    Connect(parser.Get(), 0, decoder.Get());
    IBaseFilter* last = decoder.Get();
    if (withLut) {
      lut = AddFilter(u"lut", &lutFilter);
      Connect(decoder.Get(), 1, lut.Get());
      last = lut.Get();
    }
    ComPtr<IBaseFilter> base;
    recorder = AddRecorder(u"recorder", base);
    // Without a clock the recorder takes samples as they come instead of waiting for their times.
    recorder->SetSyncSource(nullptr);
    // Pin 1 is the output of the decoder and of the LUT filter alike, so `last` can be either.
    Connect(last, 1, base.Get());
    custom->SetNotifyCallback(&CallbackCounter::Record, counter.Context());
    return path;
  }
  std::string Build(Clip clip, bool withLut = false) {
    std::string error;
    const std::string path = ClipPath(clip, &error);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_FALSE(path.empty()) << error;
    return Build(path, withLut);
  }
  std::vector<RecordedSample> PlayToTheEnd() {
    // Run may report success before the state change is complete, so any success code will do.
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    // The end of stream comes behind the last frame. If it does not arrive in time the test fails,
    // and the samples recorded so far are returned.
    EXPECT_TRUE(recorder->WaitForEndOfStream(1, 30s));
    return recorder->Samples();
  }

  ComPtr<IBaseFilter> parser, decoder, lut;
  CMovieDecodeFilter* decoderFilter = nullptr;
  TVRLUTFilter* lutFilter = nullptr;
  ComPtr<IMoveiDecodeFilter> custom;
  CRecordingRenderer* recorder = nullptr;
  CallbackCounter counter;
};

TEST_F(DecoderGraph, TheLibraryIsLookedForBesideTheProgramOnly) {
  // Both are complete paths, which the dynamic loader opens as they stand, without searching its
  // library folders. False selects AVC and true HEVC.
  EXPECT_EQ(DecoderLibraryPath(false), hlx::dynlib::ProgramFolder() + "/libmc_dec_avc.so");
  EXPECT_EQ(DecoderLibraryPath(true), hlx::dynlib::ProgramFolder() + "/libmc_dec_hevc.so");
}

TEST_F(DecoderGraph, EveryFrameEqualsFfmpegsDecode) {
  struct Case {
    Clip clip;
    const char* pixelFormat;
    // The layout the decoder must choose by itself for this clip; pixelFormat is ffmpeg's name for
    // the same layout.
    std::uint32_t kind;
  };
  const Case cases[] = {
      {Clip::kH264Gop12, "nv12", kFrameNV12},
      {Clip::kH264AllIntra, "nv12", kFrameNV12},
      {Clip::kHevc, "nv12", kFrameNV12},
      // X210 is 4:2:2 planar with 16-bit samples: ffmpeg's yuv422p10le.
      {Clip::kHevc422x10, "yuv422p10le", kFrameX210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.clip));
    const std::string path = Build(c.clip);
    // Checked before running: the output kind is settled once the pins are connected.
    EXPECT_EQ(decoderFilter->StreamInfo().outputKind, c.kind);
    const std::vector<RecordedSample> samples = PlayToTheEnd();
    const std::vector<std::string> expected = FfmpegHashes(path, c.pixelFormat);
    // If ffmpeg gave nothing and no sample arrived, two empty lists would compare equal and the
    // case would pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(OurHashes(samples), expected);
    for (std::size_t f = 0; f < samples.size(); ++f) {
      ASSERT_TRUE(samples[f].hasTime) << f;
      // A frame stops exactly where the next one starts, without gaps or overlaps.
      EXPECT_EQ(samples[f].start, FrameTime(static_cast<std::int64_t>(f))) << f;
      EXPECT_EQ(samples[f].stop, FrameTime(static_cast<std::int64_t>(f) + 1)) << f;
      EXPECT_EQ(samples[f].typeSpecificFlags, 1u);
      // The parser's frame numbers start at 0, so the header must match the position in the list.
      EXPECT_EQ(FrameDataHeader::ReadFrom(samples[f].bytes.data()).frame, f);
    }
    EXPECT_EQ(counter.failures.load(), 0);
    // The next clip needs a new graph and a cleared failure count. The TearDown that follows the
    // test then releases the last graph made here.
    TearDown();
    SetUp();
  }
}

TEST_F(DecoderGraph, ACorruptedSampleFailsOnceAndTheOthersStayInStep) {
  std::string error;
  const std::string clean = ClipPath(Clip::kH264AllIntra, &error);
  ASSERT_FALSE(clean.empty()) << error;
  // In an all-intra clip no frame refers to another, so spoiling sample 3 cannot damage its
  // neighbours.
  const std::string path = CorruptedCopy(clean, 3);
  ASSERT_FALSE(path.empty());
  Build(path);
  const std::vector<RecordedSample> samples = PlayToTheEnd();
  // The hashes come from the clean clip; what ffmpeg would make of the damaged one does not
  // matter.
  std::vector<std::string> expected = FfmpegHashes(clean, "nv12");
  ASSERT_EQ(expected.size(), 8u);
  // Frame 3 goes, which leaves seven of the eight.
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(OurHashes(samples), expected);
  ASSERT_EQ(samples.size(), 7u);
  EXPECT_EQ(samples[3].start, FrameTime(4));  // frame 3's times went with it
  EXPECT_EQ(counter.failures.load(), 1);
}

TEST_F(DecoderGraph, APausedSeekDeliversTheChosenFrameFirst) {
  const std::string path = Build(Clip::kH264Gop12);
  // Seeking is asked of the decoder's output pin, not of the graph.
  auto seeking = Ask<IMediaSeeking>(PinOf(decoder.Get(), 1).Get(), IID_IMediaSeeking);
  ASSERT_TRUE(seeking);
  // Positions now count frames, so 17 below means frame 17.
  ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  // The first picture has to be in before the recorder is cleared, or it could be taken for the
  // result of the seek.
  ASSERT_TRUE(recorder->WaitForFirstSamples(1, 10s));
  recorder->Clear();
  LONGLONG frame = 17;  // mid-way through the group that starts at 12
  ASSERT_EQ(seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  ASSERT_TRUE(recorder->WaitForFirstSamples(1, 10s));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(recorder->WaitForEndOfStream(1, 30s));
  const std::vector<RecordedSample> samples = recorder->Samples();
  const std::vector<std::string> expected = FfmpegHashes(path, "nv12");
  // Decoding has to begin at frame 12, but frames 12 to 16 must not come out: of 36 frames the
  // last 19 are left.
  ASSERT_EQ(samples.size(), expected.size() - 17);
  EXPECT_EQ(OurHashes(samples), std::vector<std::string>(expected.begin() + 17, expected.end()));
  // Times count from the seek target, so frame 17 starts at 0.
  EXPECT_EQ(samples.front().start, 0);
  // The picture shown while paused must be the chosen frame too.
  EXPECT_EQ(recorder->FirstSamples().at(0).start, 0);
  EXPECT_EQ(counter.failures.load(), 0);
}

// Stopping and running again, and seeking while paused, start a new segment
// while the decode worker may still hold a sample of the old run: none of it
// may come out as a decode failure.
TEST_F(DecoderGraph, StopRunAndPausedSeekCyclesReportNoDecodeFailure) {
  Build(Clip::kH264Gop12);
  auto seeking = Ask<IMediaSeeking>(PinOf(decoder.Get(), 1).Get(), IID_IMediaSeeking);
  ASSERT_TRUE(seeking);
  ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  LONGLONG frames = 0;
  ASSERT_EQ(seeking->GetDuration(&frames), S_OK);
  // Keeps the divisor `frames - 8` well above zero.
  ASSERT_GT(frames, 12);
  // With 36 frames the target is the cycle times 7, modulo 28: 0, 7, 14, 21 and again from 0. Even
  // cycles stop, seek and run; odd ones pause the running graph and seek in it, so both kinds of
  // restart follow each other.
  for (int cycle = 0; cycle < 200; ++cycle) {
    SCOPED_TRACE(cycle);
    // Far enough from the end that frames are still to come.
    LONGLONG frame = (cycle * 7) % (frames - 8);
    if (cycle % 2 == 0) {
      ASSERT_TRUE(SUCCEEDED(control->Stop()));
      recorder->Clear();
      ASSERT_TRUE(SUCCEEDED(seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, 0)));
      ASSERT_TRUE(SUCCEEDED(control->Run()));
      // Waits for a frame, so the next cycle interrupts a stream that is really being decoded.
      ASSERT_TRUE(recorder->WaitForSamples(1, 10s));
    } else {
      ASSERT_TRUE(SUCCEEDED(control->Pause()));
      recorder->Clear();
      ASSERT_EQ(seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
      ASSERT_TRUE(recorder->WaitForFirstSamples(1, 10s));
    }
  }
  ASSERT_TRUE(SUCCEEDED(control->Stop()));
  // Read after the graph has stopped, so failures from the last cycle are included.
  EXPECT_EQ(counter.failures.load(), 0);
}

TEST_F(DecoderGraph, TheFrameGrabDecodesAChosenFrame) {
  const std::string path = Build(Clip::kH264Gop12);
  const std::vector<std::string> expected = FfmpegHashes(path, "nv12");
  auto grab = Ask<ITVRParserFilter>(parser.Get(), IID_ITVRParserFilter);
  const std::int64_t target = 17;
  // Gives the number of samples needed to reach the target, which sizes the list that the next
  // call fills.
  const std::int64_t count = grab->LoadIPBGroup(target);
  ASSERT_GT(count, 0);
  std::vector<std::int64_t> group(static_cast<std::size_t>(count));
  ASSERT_EQ(grab->GetIPBGroupToFrame(target, &group), S_OK);
  // NV12 takes one luma byte per pixel and half as much again for chroma: 49,152 bytes.
  ASSERT_EQ(custom->GetDecodeFrameSize(), 256u * 128 * 3 / 2);
  custom->OpenDecoder();
  // Pictures leave in presentation order: the one of `target` is the
  // (target - first)-th out of the group's samples fed in decode order.
  const std::int64_t wanted = target - group.front();
  // Counts the pictures that have left the decoder. With a group that starts at 12, frame 17 is
  // number 5, the sixth picture.
  std::int64_t produced = 0;
  std::vector<std::uint8_t> frame(custom->GetDecodeFrameSize());
  bool found = false;
  auto take = [&](bool made) {
    if (!made || found) return;
    // Counts each picture made but compares the number before the increment, so the first is
    // number 0.
    if (produced++ == wanted) {
      FrameDataHeader header;
      ASSERT_TRUE(custom->GetDecodeFrame(&header, &frame));
      EXPECT_EQ(header.frame, 0xFFFFFFFFu);
      RecordedSample s;
      // OurHashes skips a header, so the bare picture gets an empty one in front.
      s.bytes.assign(kFrameDataHeaderSize, 0);
      s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
      EXPECT_EQ(OurHashes({s}).at(0), expected.at(static_cast<std::size_t>(target)));
      found = true;
    }
  };
  for (const std::int64_t f : group) {
    // The size includes the header; a sample no longer than that would hold nothing to decode.
    const std::int64_t size = grab->LoadVideoFrame(f);
    ASSERT_GT(size, static_cast<std::int64_t>(kFrameDataHeaderSize));
    std::vector<std::uint8_t> sample(static_cast<std::size_t>(size));
    ASSERT_TRUE(grab->getVideoBuffer(f, &sample));
    std::size_t offset = kFrameDataHeaderSize;
    // A call may take just part of the sample, so the rest is offered again until it is used up or
    // the picture is found.
    while (offset < sample.size() && !found) {
      bool made = false;
      std::uint32_t consumed = 0;
      custom->DecodeFrame(sample.data() + offset, static_cast<std::uint32_t>(sample.size() - offset), &made, &consumed);
      take(made);
      // A call that takes nothing would otherwise repeat without end.
      if (consumed == 0) break;
      offset += consumed;
    }
  }
  for (int drain = 0; drain < 16 && !found; ++drain) {
    bool made = false;
    std::uint32_t consumed = 0;
    // No data asks the decoder for the pictures it still holds. The loop ends at the first call
    // that yields none, and after 16 calls at the latest.
    custom->DecodeFrame(nullptr, 0, &made, &consumed);
    if (!made) break;
    take(made);
  }
  EXPECT_TRUE(found);
  // A buffer of another size is refused and left alone.
  std::vector<std::uint8_t> small(10, 7);
  FrameDataHeader header;
  EXPECT_FALSE(custom->GetDecodeFrame(&header, &small));
  // The buffer was filled with sevens, so a write into it would show.
  EXPECT_EQ(small, std::vector<std::uint8_t>(10, 7));
  std::vector<std::int64_t> table;
  custom->GetSampleTable(&table);
  EXPECT_TRUE(table.empty());
  custom->CloseDecoder();
}

// The worst frame's PSNR of the samples' RGB against `reference`; with
// `inGamutOnly`, over the pixels the reference did not clip (no component
// at 0 or 255).
double WorstPsnr(const std::vector<RecordedSample>& samples, const std::string& reference, std::size_t frameBytes,
                 bool inGamutOnly = false) {
  // Also the result when no frame differs from the reference or none could be compared, so callers
  // check the sizes first.
  double worst = 99.0;
  // Stops at the last frame that the reference holds completely.
  for (std::size_t f = 0; f < samples.size() && (f + 1) * frameBytes <= reference.size(); ++f) {
    const std::uint8_t* ours = samples[f].bytes.data() + kFrameDataHeaderSize;
    const auto* theirs = reinterpret_cast<const std::uint8_t*>(reference.data()) + f * frameBytes;
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t p = 0; p < frameBytes; p += 3) {
      if (inGamutOnly && (*std::min_element(theirs + p, theirs + p + 3) == 0 || *std::max_element(theirs + p, theirs + p + 3) == 255))
        continue;
      for (std::size_t c = p; c < p + 3; ++c) sum += (double(ours[c]) - theirs[c]) * (double(ours[c]) - theirs[c]);
      // Counts components, not pixels, to match the sum.
      n += 3;
    }
    // Skips a frame whose pixels were all left out and one without any difference, whose PSNR
    // would be infinite. A mean squared error of 1 gives about 48.13 dB.
    if (n > 0 && sum > 0) worst = std::min(worst, 10.0 * std::log10(255.0 * 255.0 * double(n) / sum));
  }
  return worst;
}

TEST_F(DecoderGraph, TheLutFiltersRgbFramesMatchFfmpegsBt709Conversion) {
  const std::string path = Build(Clip::kH264Gop12, true);
  EXPECT_EQ(lutFilter->Settings().colorCode, 0);  // BT.709 video of the maker's MP4 brand
  EXPECT_FALSE(lutFilter->IsLutAvailable());
  const std::vector<RecordedSample> samples = PlayToTheEnd();
  constexpr std::size_t kWidth = 256, kHeight = 128, kFrames = 36;
  const std::size_t frameBytes = kWidth * kHeight * 3;
  ASSERT_EQ(samples.size(), kFrames);
  for (std::size_t f = 0; f < samples.size(); ++f) {
    ASSERT_EQ(samples[f].bytes.size(), kFrameDataHeaderSize + frameBytes);
    // Times and frame numbers must pass through the LUT filter unchanged.
    EXPECT_EQ(samples[f].start, FrameTime(static_cast<std::int64_t>(f)));
    EXPECT_EQ(FrameDataHeader::ReadFrom(samples[f].bytes.data()).frame, f);
  }
  const std::string convert =
      " -vf scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,format=rgb24"
      " -f rawvideo - 2>/dev/null";
  // ffmpeg converts the same decoded frames with their chroma placed as
  // the converter places it (4:4:4: each sample repeated across its pair,
  // rows blended 3:1 with the nearer neighbouring chroma row, as for chroma
  // sited between two luma rows), so the judge is the matrix and the range
  // rather than the choice of chroma interpolation.
  const std::string nv12 =
      tv::RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:v:0 -pix_fmt nv12 -f rawvideo - 2>/dev/null");
  // 36 frames of 49,152 bytes. The loops below index into this buffer without further checks.
  ASSERT_EQ(nv12.size(), kFrames * kWidth * kHeight * 3 / 2);
  std::string planar;
  for (std::size_t f = 0; f < kFrames; ++f) {
    const char* y = nv12.data() + f * kWidth * kHeight * 3 / 2;
    // Chroma follows the luma plane, with U and V bytes alternating.
    const char* uv = y + kWidth * kHeight;
    planar.append(y, kWidth * kHeight);
    const std::size_t lastChromaRow = kHeight / 2 - 1;
    // yuv444p wants whole planes, so all of U (c = 0) is written before V (c = 1).
    for (int c = 0; c < 2; ++c)
      for (std::size_t row = 0; row < kHeight; ++row) {
        const std::size_t own = row / 2;
        // Even rows look to the chroma row above, odd rows to the one below: row 4 has own 2 and
        // near 1, row 5 has own 2 and near 3. At the edges near equals own, as in rows 0 and 127.
        const std::size_t near = row % 2 == 0 ? (own > 0 ? own - 1 : 0) : std::min(own + 1, lastChromaRow);
        for (std::size_t x = 0; x < kWidth; ++x) {
          // Two pixels share a chroma pair: x = 4 and x = 5 both read byte 4 for U and byte 5 for
          // V. The cast keeps values above 127 from turning negative.
          const auto a = static_cast<unsigned char>(uv[own * kWidth + (x / 2) * 2 + c]);
          const auto b = static_cast<unsigned char>(uv[near * kWidth + (x / 2) * 2 + c]);
          // Adding 2 rounds to the nearest value: 100 and 110 give 412 / 4 = 103.
          planar.push_back(static_cast<char>((3 * a + b + 2) / 4));
        }
      }
  }
  const std::string yuv444 = path + ".yuv444";
  std::ofstream(yuv444, std::ios::binary).write(planar.data(), static_cast<std::streamsize>(planar.size()));
  // Raw video has no header, so the format and size have to be stated.
  const std::string repeated = tv::RunCommand("ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv444p -s 256x128 -i " +
                                              Quote(yuv444) + convert);
  // WorstPsnr ignores frames missing from the reference, so a short conversion has to be caught
  // here.
  ASSERT_EQ(repeated.size(), kFrames * frameBytes);
  const double worst = WorstPsnr(samples, repeated, frameBytes);
  std::printf("worst frame PSNR against ffmpeg's BT.709 limited-range rgb24: %.2f dB, %.2f dB in gamut only\n", worst,
              WorstPsnr(samples, repeated, frameBytes, true));
  RecordProperty("worst_psnr_db", std::to_string(worst));
  // The limit applies to all pixels, clipped ones included; the in-gamut figure is just printed.
  EXPECT_GE(worst, 35.0);
  EXPECT_EQ(counter.failures.load(), 0);
}

}  // namespace
