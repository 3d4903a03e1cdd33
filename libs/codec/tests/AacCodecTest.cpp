/*
 * Checks the AAC decoder and encoder, for the most part against the ffmpeg and ffprobe
 * command-line tools. The decoder tests build a sample entry, initialise a decoder with it and
 * feed it raw access units, then compare bytes, frame counts and callback reports. The encoder
 * tests look at the sample entry byte by byte, then encode a sine, wrap the units in an MP4 file
 * and measure the tone that comes back. An encoder or decoder must be initialised before it takes
 * data, and several tests pin that order. Tests that need the outside tools skip when these are
 * absent; the others run anywhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/codec/HLXAACAudioDecoder.h"
#include "libs/codec/HLXAACAudioDecoderImpl.h"
#include "libs/codec/HLXAACAudioEncoder.h"
#include "libs/codec/tests/CodecTestSupport.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/tools/OutsideTools.h"

using namespace hlx::mf;
using codec_test::TempDir;
using hlx::testsupport::SoundSampleEntry;

namespace {

bool HaveTools() { return hlx::testtools::HaveTools({"ffmpeg", "ffprobe"}); }

// An AAC LC stream made by the reference encoder, as raw access units, and
// the reference decoder's 16-bit output of it.
struct ReferenceStream {
  std::vector<std::vector<std::uint8_t>> units;
  // Interleaved by channel, so a stereo unit of 1024 frames fills 2048 elements.
  std::vector<std::int16_t> pcm;
};

// Encodes half a second of a sine to ADTS and lets ffmpeg decode that same file, so both decoders
// start from identical access units. If either command fails, units and pcm both come back empty,
// so callers assert on the sizes before they index.
ReferenceStream MakeReference(const TempDir& dir, std::uint32_t rate, int channels, int frequency) {
  ReferenceStream r;
  std::string aac = dir.File("ref.aac"), pcm = dir.File("ref.pcm");
  std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                     ":sample_rate=" + std::to_string(rate) + ":duration=0.5 -ac " + std::to_string(channels) +
                     " -c:a aac -b:a 128k -f adts " + aac;
  if (codec_test::Run(make) != 0) return r;
  if (codec_test::Run("ffmpeg -v error -y -i " + aac + " -f s16le -c:a pcm_s16le " + pcm) != 0) return r;
  r.units = codec_test::SplitAdts(codec_test::ReadFile(aac));
  std::vector<std::uint8_t> bytes = codec_test::ReadFile(pcm);
  // An odd last byte is dropped by the division, and the copy length is taken from the resized
  // vector, so it never reads past bytes. The bytes are little-endian and copied as they are,
  // which fits a little-endian host.
  r.pcm.resize(bytes.size() / 2);
  std::memcpy(r.pcm.data(), bytes.data(), r.pcm.size() * 2);
  return r;
}

// One element per callback in both vectors, at the same index: sizes counts bytes, firsts counts
// frames.
struct Delivered {
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint64_t> firsts;
};

// The user pointer must be the Delivered given to Initialize. The PCM itself is ignored; only its
// size and position are kept.
void OnPcm(const void*, std::uint32_t bytes, std::uint64_t first, void* user) {
  auto* d = static_cast<Delivered*>(user);
  d->sizes.push_back(bytes);
  d->firsts.push_back(first);
}

std::unique_ptr<HLXAACAudioDecoder> NewDecoder() { return std::unique_ptr<HLXAACAudioDecoder>(HLXAACAudioDecoder::CreateDecoder()); }

}  // namespace

// --- decoder ---

struct EntryCase {
  const char* name;
  std::uint16_t channels, bits;
  std::uint32_t rate;
  std::size_t keep;  // bytes of the entry handed over (0: all)
  // The result expected from Initialize.
  bool accepted;
};

class AacDecoderEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AacDecoderEntry, OnlyWhatCanBeDeliveredIsSetUp) {
  const EntryCase& c = GetParam();
  std::vector<std::uint8_t> entry = SoundSampleEntry("mp4a", 0, c.channels, c.bits, c.rate);
  // 8 bytes of box header and the 28 fixed bytes of an audio sample entry. No child box follows,
  // so the format can only come from the fixed fields.
  ASSERT_EQ(entry.size(), 36u);
  // The Short case keeps 35 bytes, one below the fixed size, which pins the boundary between
  // reading the fields and assuming the defaults.
  if (c.keep != 0) entry.resize(c.keep);
  auto decoder = NewDecoder();
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Initialize(entry.data(), static_cast<std::uint32_t>(entry.size()), nullptr, nullptr), c.accepted);
}

// The lambda makes each case's name the suffix of its test name, so GoogleTest needs the names to
// be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, AacDecoderEntry,
    ::testing::Values(EntryCase{"Stereo48k", 2, 16, 48000, 0, true}, EntryCase{"Mono44k", 1, 16, 44100, 0, true},
                      EntryCase{"Stereo44k", 2, 16, 44100, 0, true}, EntryCase{"Bits24", 2, 24, 48000, 0, false},
                      EntryCase{"Rate32k", 2, 16, 32000, 0, false}, EntryCase{"FiveChannels", 5, 16, 48000, 0, false},
                      // Six channels would come out in a layout nobody asked for: refused.
                      EntryCase{"SixChannels", 6, 16, 48000, 0, false},
                      // Too short to read: 16 bits, 48000 Hz, stereo assumed, whatever it says.
                      EntryCase{"Short", 6, 24, 32000, 35, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AacDecoder, NoEntryMeansStereo48k) {
  auto decoder = NewDecoder();
  EXPECT_TRUE(decoder->Initialize(nullptr, 0, nullptr, nullptr));
}

struct StreamFormat {
  const char* name;
  std::uint32_t rate;
  int channels;
};

class AacDecoderStream : public ::testing::TestWithParam<StreamFormat> {};

TEST_P(AacDecoderStream, DecodesToTheReferenceSamplesWithFrameCountsOfTheEntry) {
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg";
  const StreamFormat& f = GetParam();
  TempDir dir;
  ReferenceStream ref = MakeReference(dir, f.rate, f.channels, 440);
  // Half a second is about 23 units at 48000 Hz (24000 / 1024) and about 21 at 44100 Hz, so more
  // than 10 leaves room while still catching a failed or cut-off reference.
  ASSERT_GT(ref.units.size(), 10u);
  ASSERT_FALSE(ref.pcm.empty());

  std::vector<std::uint8_t> entry = SoundSampleEntry("mp4a", 0, static_cast<std::uint16_t>(f.channels), 16, f.rate);
  auto decoder = NewDecoder();
  ASSERT_TRUE(decoder->Initialize(entry.data(), 36, nullptr, nullptr));
  std::vector<std::int16_t> ours;
  // Twice the largest unit expected here: 1024 frames x 2 channels x 2 bytes is 4096.
  std::vector<std::uint8_t> out(8192);
  for (std::size_t i = 0; i < ref.units.size(); ++i) {
    std::uint32_t written = 1;
    ASSERT_TRUE(decoder->DecodeAndFetch(static_cast<std::int64_t>(i), ref.units[i].data(),
                                        static_cast<std::uint32_t>(ref.units[i].size()), out.data(),
                                        static_cast<std::uint32_t>(out.size()), &written));
    // One access unit is 1024 frames of the stream's own channel count.
    ASSERT_EQ(written, 1024u * 2 * f.channels) << "unit " << i;
    const auto* s = reinterpret_cast<const std::int16_t*>(out.data());
    ours.insert(ours.end(), s, s + written / 2);
  }
  // Starts at 1 so that the 0 expected below must have been written by the call.
  std::uint32_t written = 1;
  // A null unit of length 0 succeeds and brings no more bytes, so the decoder was holding nothing
  // back. A non-null pointer with length 0 is another matter: the damaged-input test expects
  // Decode to refuse it.
  ASSERT_TRUE(decoder->DecodeAndFetch(0, nullptr, 0, out.data(), static_cast<std::uint32_t>(out.size()), &written));
  EXPECT_EQ(written, 0u);
  // The cast is unchecked and holds only as long as CreateDecoder returns this implementation.
  auto* impl = static_cast<HLXAACAudioDecoderImpl*>(decoder.get());
  // Frames are counted once for all channels: a unit adds 1024 in mono and in stereo alike.
  EXPECT_EQ(impl->DeliveredFrames(), 1024u * ref.units.size());

  // The loop below indexes ref.pcm with positions from ours, so the lengths must agree first.
  // Equal lengths also show that neither decoder trimmed or padded the stream.
  ASSERT_EQ(ours.size(), ref.pcm.size());
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - ref.pcm[i]));
  // One step of the 16-bit scale is allowed for different rounding, no more.
  EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AacDecoderStream,
                         ::testing::Values(StreamFormat{"Stereo48k", 48000, 2}, StreamFormat{"Mono44k", 44100, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AacDecoder, CallbackGetsEveryOutputWithItsFirstFrame) {
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  ReferenceStream ref = MakeReference(dir, 48000, 2, 1000);
  // Units 0 to 3 are indexed below.
  ASSERT_GE(ref.units.size(), 4u);
  std::vector<std::uint8_t> entry = SoundSampleEntry("mp4a", 0, 2, 16, 48000);
  // Declared before the decoder and so destroyed after it, which keeps the pointer given to
  // Initialize valid for the decoder's whole life.
  Delivered d;
  auto decoder = NewDecoder();
  ASSERT_TRUE(decoder->Initialize(entry.data(), 36, &OnPcm, &d));
  std::vector<std::uint8_t> out(8192);
  for (int i = 0; i < 3; ++i) {
    std::uint32_t written = 1;
    ASSERT_TRUE(decoder->DecodeAndFetch(i, ref.units[i].data(), static_cast<std::uint32_t>(ref.units[i].size()),
                                        out.data(), 8192, &written));
    EXPECT_EQ(written, 0u);  // the callback takes the data
  }
  // Each size is 1024 frames x 2 channels x 2 bytes. The positions below advance by 1024 because
  // they count frames, not bytes.
  EXPECT_EQ(d.sizes, (std::vector<std::uint32_t>{4096, 4096, 4096}));
  EXPECT_EQ(d.firsts, (std::vector<std::uint64_t>{0, 1024, 2048}));

  // A flush keeps the count; decoding goes on from there.
  decoder->Flush();
  // Decode takes no output buffer; the PCM still reaches d through the callback.
  ASSERT_TRUE(decoder->Decode(3, ref.units[3].data(), static_cast<std::uint32_t>(ref.units[3].size())));
  ASSERT_EQ(d.firsts.size(), 4u);
  // Three units of 1024 frames came before the flush, so the fourth starts at 3072 and not at 0.
  EXPECT_EQ(d.firsts[3], 3072u);
}

TEST(AacDecoder, BufferTooSmallCopiesNothingAndSucceeds) {
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  ReferenceStream ref = MakeReference(dir, 48000, 2, 1000);
  ASSERT_FALSE(ref.units.empty());
  auto decoder = NewDecoder();
  // Without an entry the decoder assumes stereo, so one unit comes to 4096 bytes.
  ASSERT_TRUE(decoder->Initialize(nullptr, 0, nullptr, nullptr));
  // One byte less than a unit needs. The fill value and the 7 in written are markers: the first
  // must survive the call, the second must be replaced by 0.
  std::vector<std::uint8_t> out(4095, 0xAB);
  std::uint32_t written = 7;
  EXPECT_TRUE(decoder->DecodeAndFetch(0, ref.units[0].data(), static_cast<std::uint32_t>(ref.units[0].size()),
                                      out.data(), 4095, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(out[0], 0xAB);
}

TEST(AacDecoder, DamagedInputFailsWithoutHarm) {
  auto decoder = NewDecoder();
  ASSERT_TRUE(decoder->Initialize(nullptr, 0, nullptr, nullptr));
  std::vector<std::uint8_t> junk(600);
  // A fixed pattern (11, 48, 85, ...) gives the same junk in every run, so a failure can be
  // repeated.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::vector<std::uint8_t> out(8192);
  std::uint32_t written = 0;
  // The result is left unchecked on purpose of the bound below: whether the junk is refused or
  // decoded, written must stay within the buffer.
  decoder->DecodeAndFetch(0, junk.data(), static_cast<std::uint32_t>(junk.size()), out.data(), 8192, &written);
  EXPECT_LE(written, 8192u);
  EXPECT_FALSE(decoder->Decode(1, junk.data(), 0));  // an empty unit is refused
  decoder->Flush();
  // A decoder that never saw Initialize must refuse data even when pointer and length are usable.
  auto uninitialised = NewDecoder();
  EXPECT_FALSE(uninitialised->Decode(0, junk.data(), 10));
}

// --- encoder ---

namespace {

struct Encoded {
  std::vector<std::vector<std::uint8_t>> units;
};

// The bytes are copied out during the callback, so nothing here depends on the sample afterwards.
// A sample that can't be read adds an empty unit, because SampleBytes returns an empty vector for
// it.
void OnAac(Sample* sample, void* user) { static_cast<Encoded*>(user)->units.push_back(codec_test::SampleBytes(sample)); }

std::unique_ptr<HLXAACAudioEncoder> NewEncoder() {
  return std::unique_ptr<HLXAACAudioEncoder>(HLXAACAudioEncoder::CreateEncoder());
}

// Feeds interleaved PCM in pieces of `piece` frames, then ends the stream.
bool EncodePcm(HLXAACAudioEncoder& encoder, const std::vector<std::int16_t>& pcm, int channels, std::size_t piece) {
  // Samples that don't fill a last whole frame are ignored. channels must not be 0.
  std::size_t frames = pcm.size() / channels;
  // piece must be above 0, or the loop never advances. With 48000 frames and pieces of 1000 it
  // runs 48 times.
  for (std::size_t at = 0; at < frames; at += piece) {
    std::size_t n = std::min(piece, frames - at);
    auto bytes = static_cast<std::uint32_t>(n * channels * 2);
    // Each piece gets a buffer of its own, so a later piece can't overwrite data the encoder may
    // still hold.
    std::shared_ptr<MediaBuffer> buffer;
    if (Failed(encoder.CreateInputBuffer(bytes, buffer))) return false;
    std::uint8_t* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, pcm.data() + at * channels, bytes);
    buffer->Unlock();
    // Copying does not by itself mark the bytes as valid; the length has to be set before the
    // sample goes to the encoder.
    buffer->SetCurrentLength(bytes);
    std::shared_ptr<Sample> sample;
    // Position and length are passed in frames, although the buffer was sized in bytes.
    if (Failed(encoder.CreateInputSample(buffer, at, n, sample))) return false;
    if (!encoder.Encode(sample.get())) return false;
  }
  // Null signals the end of the stream. Its result is returned, so a failure while finishing
  // counts as a failed encode.
  return encoder.Encode(nullptr);
}

// A one-track MP4 file around the encoder's own sample entry.
std::vector<std::uint8_t> AudioMovie(const std::vector<std::uint8_t>& entry, const Encoded& aac, std::uint32_t rate) {
  using namespace hlx::testsupport;
  BoxWriter w;
  WriteFtyp(w, "M4A ", 0, {"M4A ", "mp42", "isom"});
  w.Begin("mdat");
  // Taken after the box header and before the first unit, so it is the file offset of the first
  // unit. Writing mdat ahead of moov means the offset is already known when the chunk offset table
  // needs it.
  std::uint64_t payload = w.Position();
  std::vector<std::uint32_t> sizes;
  for (const auto& u : aac.units) {
    w.Bytes(u);
    sizes.push_back(static_cast<std::uint32_t>(u.size()));
  }
  w.End();
  auto count = static_cast<std::uint32_t>(sizes.size());
  // The time scale is the sample rate, so durations are in frames: 48 units give 49152. Movie and
  // media headers share that scale, which is why one value serves all of them.
  std::uint64_t duration = std::uint64_t{count} * 1024;
  w.Begin("moov");
  WriteMvhd(w, 0, rate, duration, 2);
  w.Begin("trak");
  WriteTkhd(w, 0, 3, 1, duration, 0, 0);
  w.Begin("mdia");
  WriteMdhd(w, 0, rate, duration);
  WriteHdlr(w, "soun", "Sound");
  w.Begin("minf");
  w.BeginFull("smhd", 0, 0).U16(0).U16(0).End();  // balance, reserved
  WriteDinf(w);
  w.Begin("stbl");
  WriteStsd(w, {entry});
  WriteStts(w, {{count, 1024}});
  // A single chunk holds all units. A reader finds each one by adding up the sizes from the
  // payload offset, so the units must lie back to back in mdat.
  WriteStsc(w, {{1, count, 1}});
  WriteStsz(w, 0, count, sizes);
  WriteStco(w, {payload}, false);
  // Closes stbl, minf, mdia, trak and moov, innermost first.
  w.End().End().End().End().End();
  return w.Take();
}

// Returns a copy of the entry, or an empty vector on failure. The block belongs to the caller and
// is released with std::free. The blob has to start as null, since GetSampleEntry frees whatever
// block it finds there.
std::vector<std::uint8_t> EntryOf(HLXAACAudioEncoder& encoder) {
  HLXSampleEntryBlob blob{nullptr, 0};
  if (!encoder.GetSampleEntry(&blob)) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(blob.data), static_cast<std::uint8_t*>(blob.data) + blob.size);
  std::free(blob.data);
  return bytes;
}

}  // namespace

TEST(AacEncoder, SampleEntryOfTheDefaults) {
  auto encoder = NewEncoder();
  ASSERT_TRUE(encoder);
  HLXAACEncodeParam param;
  EXPECT_EQ(param.bitsPerSample, 16u);
  EXPECT_EQ(param.sampleRate, 48000u);
  EXPECT_EQ(param.channels, 2u);
  ASSERT_TRUE(encoder->Initialize(param, nullptr, nullptr));
  std::vector<std::uint8_t> e = EntryOf(*encoder);
  // 36 bytes of fixed fields and a 51-byte esds box.
  ASSERT_EQ(e.size(), 87u);
  EXPECT_EQ(std::vector<std::uint8_t>(e.begin(), e.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 87, 'm', 'p', '4', 'a'}));
  // Two channels, 16 bits, then the rate as 16.16 fixed point: 0xBB80 is 48000 in the upper half,
  // with a zero fraction.
  EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 24, e.begin() + 36),
            (std::vector<std::uint8_t>{0x00, 0x02, 0x00, 0x10, 0, 0, 0, 0, 0xBB, 0x80, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 36, e.begin() + 44),
            (std::vector<std::uint8_t>{0, 0, 0, 51, 'e', 's', 'd', 's'}));
  // The pair 0x11, 0x90 sits at offsets 79 and 80. The mono test below finds 0x11, 0x88 there:
  // only the channel field differs, 2 against 1.
  EXPECT_EQ(std::vector<std::uint8_t>(e.end() - 13, e.end()),
            (std::vector<std::uint8_t>{0x05, 0x80, 0x80, 0x80, 0x02, 0x11, 0x90, 0x06, 0x80, 0x80, 0x80, 0x01, 0x02}));
  EXPECT_EQ(encoder->Reserved(), 0u);
}

TEST(AacEncoder, SampleEntryNeedsInitializeAndReplacesAnEarlierBlock) {
  auto encoder = NewEncoder();
  // The address of a local variable must never reach free, so this also catches a failing call
  // that releases the block before it checks its state.
  int sentinel = 0;
  HLXSampleEntryBlob blob{&sentinel, 5};
  EXPECT_FALSE(encoder->GetSampleEntry(&blob));
  EXPECT_EQ(blob.data, &sentinel);
  EXPECT_EQ(blob.size, 5u);

  HLXAACEncodeParam mono;
  mono.channels = 1;
  ASSERT_TRUE(encoder->Initialize(mono, nullptr, nullptr));
  // The marker has to go before the first successful call, which would otherwise free it.
  blob = {nullptr, 0};
  ASSERT_TRUE(encoder->GetSampleEntry(&blob));
  ASSERT_TRUE(encoder->GetSampleEntry(&blob));  // frees the first block (a leak checker would see it)
  ASSERT_EQ(blob.size, 87u);
  const auto* e = static_cast<const std::uint8_t*>(blob.data);
  EXPECT_EQ(e[25], 1);     // channel count
  EXPECT_EQ(e[79], 0x11);  // AAC LC, 48000 Hz, one channel
  EXPECT_EQ(e[80], 0x88);
  std::free(blob.data);
}

TEST(AacEncoder, RefusesWhatItCannotEncode) {
  struct Case {
    std::uint32_t bits, rate, channels;
  } cases[] = {{24, 48000, 2}, {8, 48000, 2}, {16, 32000, 2}, {16, 48000, 3}, {16, 0, 2}};
  for (const Case& c : cases) {
    auto encoder = NewEncoder();
    HLXAACEncodeParam p;
    p.bitsPerSample = c.bits;
    p.sampleRate = c.rate;
    p.channels = c.channels;
    EXPECT_FALSE(encoder->Initialize(p, nullptr, nullptr)) << c.bits << " " << c.rate << " " << c.channels;
    std::shared_ptr<MediaBuffer> buffer;
    // A refused Initialize must leave the encoder unusable, both for making buffers and for ending
    // the stream.
    EXPECT_TRUE(Failed(encoder->CreateInputBuffer(4096, buffer)));
    EXPECT_FALSE(encoder->Encode(nullptr));
  }
}

TEST(AacEncoder, InputBuffersAndSamplesAreTimedInHundredNanoseconds) {
  auto encoder = NewEncoder();
  ASSERT_TRUE(encoder->Initialize(HLXAACEncodeParam(), nullptr, nullptr));
  std::shared_ptr<MediaBuffer> buffer;
  ASSERT_EQ(encoder->CreateInputBuffer(4096, buffer), S_OK);
  EXPECT_EQ(buffer->MaxLength(), 4096u);  // 1024 frames, 213333 x 100 ns
  std::shared_ptr<Sample> sample;
  // The position is a frame number: 48000 frames at 48000 Hz are one second, or 10,000,000 units
  // of 100 ns. The 1024 frames last 213333.3 units, kept as 213333.
  ASSERT_EQ(encoder->CreateInputSample(buffer, 48000, 1024, sample), S_OK);
  std::int64_t time = 0, duration = 0;
  sample->GetSampleTime(&time);
  sample->GetSampleDuration(&duration);
  EXPECT_EQ(time, 10'000'000);
  EXPECT_EQ(duration, 213333);
}

TEST(AacEncoder, SineComesBackThroughTheReferenceTools) {
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg";
  const std::uint32_t rate = 48000;
  const int channels = 2;
  std::vector<std::int16_t> pcm(rate * channels);
  for (std::uint32_t i = 0; i < rate; ++i) {
    // At 48000 Hz the 1000 Hz tone repeats every 48 frames. The peak of 12000 stays well inside
    // the 16-bit range.
    auto v = static_cast<std::int16_t>(std::lrint(12000 * std::sin(2 * M_PI * 1000.0 * i / rate)));
    pcm[i * 2] = v;
    pcm[i * 2 + 1] = v;
  }
  Encoded aac;
  auto encoder = NewEncoder();
  ASSERT_TRUE(encoder->Initialize(HLXAACEncodeParam(), &OnAac, &aac));
  ASSERT_TRUE(EncodePcm(*encoder, pcm, channels, 1000));  // pieces that are not access units
  // 48000 / 1024 is 46.875, so fewer than 47 units could not hold all the input.
  ASSERT_GE(aac.units.size(), 47u);

  TempDir dir;
  std::string movie = dir.File("tone.m4a");
  ASSERT_TRUE(codec_test::WriteBytes(movie, AudioMovie(EntryOf(*encoder), aac, rate)));
  std::string text;
  ASSERT_EQ(codec_test::Run("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels "
                            "-of default=nw=1 " + movie, &text), 0);
  auto v = codec_test::KeyValues(text);
  EXPECT_EQ(v["codec_name"], "aac");
  EXPECT_EQ(v["profile"], "LC");
  EXPECT_EQ(v["sample_rate"], "48000");
  EXPECT_EQ(v["channels"], "2");

  std::string decoded = dir.File("tone.pcm");
  ASSERT_EQ(codec_test::Run("ffmpeg -v error -y -i " + movie + " -f s16le -c:a pcm_s16le " + decoded), 0);
  std::vector<std::uint8_t> bytes = codec_test::ReadFile(decoded);
  std::vector<std::int16_t> back(bytes.size() / 2);
  std::memcpy(back.data(), bytes.data(), back.size() * 2);
  // More than 48000 samples, or 24000 stereo frames. The measuring helpers stop quietly at the end
  // of the data, so without this check a short result would be judged on very little.
  ASSERT_GT(back.size(), pcm.size() / 2);
  // Judged away from the encoder's start-up and the tone's abrupt end.
  constexpr std::size_t kFrom = 4096, kTo = 44000;
  for (int channel = 0; channel < channels; ++channel) {
    EXPECT_NEAR(codec_test::ZeroCrossingFrequency(back, channels, channel, rate, kFrom, kTo), 1000.0, 2.0);
    // 30 dB means the fitted sine carries 1000 times the power of everything else.
    EXPECT_GT(codec_test::SineSnrDb(back, channels, channel, 1000.0, rate, kFrom, kTo), 30.0);
  }

  // Our own decoder reads our own stream back to the same tone.
  std::vector<std::uint8_t> entry = EntryOf(*encoder);
  auto decoder = NewDecoder();
  // Here the decoder gets the encoder's full 87-byte entry, not the bare 36 bytes used by the
  // decoder tests.
  ASSERT_TRUE(decoder->Initialize(entry.data(), static_cast<std::uint32_t>(entry.size()), nullptr, nullptr));
  std::vector<std::int16_t> ours;
  std::vector<std::uint8_t> out(8192);
  for (const auto& u : aac.units) {
    std::uint32_t written = 0;
    // Every unit is given time 0; only the decoded bytes matter here.
    ASSERT_TRUE(decoder->DecodeAndFetch(0, u.data(), static_cast<std::uint32_t>(u.size()), out.data(), 8192, &written));
    const auto* s = reinterpret_cast<const std::int16_t*>(out.data());
    ours.insert(ours.end(), s, s + written / 2);
  }
  EXPECT_GT(codec_test::SineSnrDb(ours, channels, 0, 1000.0, rate, kFrom, kTo), 30.0);
}
