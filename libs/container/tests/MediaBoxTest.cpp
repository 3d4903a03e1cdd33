#include "libs/container/YbxMediaBox.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

using namespace containertest;
using namespace hlx::testsupport;

namespace {

std::vector<uint8_t> Tables(const std::function<void(BoxWriter&)>& write) {
  BoxWriter w;
  write(w);
  return w.Take();
}

std::vector<std::vector<uint8_t>> Avc(uint16_t w = 64, uint16_t h = 48) {
  return {VisualSampleEntry("avc1", w, h, "Fixture", 24)};
}

TEST(YbxMediaBox, ReadsHeaderHandlerAndReference) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), {}, 12800, 25600));
  ASSERT_NE(media, nullptr);
  ASSERT_NE(media->mediaHeader, nullptr);
  EXPECT_EQ(media->mediaHeader->timeScale, 12800u);
  EXPECT_EQ(media->mediaHeader->duration, 25600u);
  EXPECT_EQ(media->mediaHeader->language, 0x55C4);
  EXPECT_EQ(media->HandlerType(), Code("vide"));
  ASSERT_NE(media->dataReference, nullptr);
  EXPECT_EQ(media->dataReference->entryCount, 1u);
  EXPECT_EQ(media->dataReference->firstEntryType, Code("url "));
  EXPECT_EQ(media->dataReference->firstEntryVersionAndFlags, 1u);
  ASSERT_NE(media->sampleDescriptions, nullptr);
  EXPECT_EQ(media->sampleDescriptions->entryCount, 1u);
}

TEST(YbxMediaBox, VersionOneMediaHeaderUsesSixtyFourBitTimes) {
  BoxWriter w;
  w.Begin("mdia");
  WriteMdhd(w, 1, 48000, 0x1'0000'0010ull);
  w.End();
  const auto mdia = w.Take();
  auto media = MediaBoxOf(mdia);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->mediaHeader->timeScale, 48000u);
  EXPECT_EQ(media->mediaHeader->duration, 0x1'0000'0010ull);
  EXPECT_EQ(media->mediaHeader->language, 0x55C4);
}

TEST(YbxMediaBox, ChunkOffsetsOfBothWidthsLandInOneTable) {
  for (bool wide : {false, true}) {
    const uint64_t big = wide ? 0x1'2345'6789ull : 0x12345678u;
    auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([&](BoxWriter& w) { WriteStco(w, {40, big}, wide); })));
    ASSERT_NE(media, nullptr);
    ASSERT_NE(media->chunkOffsets, nullptr);
    EXPECT_EQ(media->chunkOffsets->type, wide ? Code("co64") : Code("stco"));
    EXPECT_EQ(media->chunkOffsets->entries, (std::vector<uint64_t>{40, big}));
    YbxChunkOffsetTableAccessor accessor(media);
    EXPECT_EQ(accessor.Is64Bit(), wide);
    EXPECT_EQ(accessor.GetChunkOffset(2), big);
    EXPECT_EQ(accessor.GetChunkOffset(3), 0u);
    EXPECT_EQ(accessor.GetChunkOffset(0), 0u);
  }
}

TEST(YbxMediaBox, SampleSizesFromTheTable) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([](BoxWriter& w) { WriteStsz(w, 0, 3, {10, 20, 30}); })));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetSampleSize(0), 10u);
  EXPECT_EQ(media->GetSampleSize(2), 30u);
  EXPECT_EQ(media->GetSampleSize(3), 0u);
}

TEST(YbxMediaBox, ConstantSampleSize) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([](BoxWriter& w) { WriteStsz(w, 500, 4, {}); })));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetSampleSize(3), 500u);
  EXPECT_EQ(media->GetSampleSize(4), 0u);
}

struct FrameSizeCase {
  const char* name;
  std::vector<uint8_t> entry;
  uint32_t expected;
};

class SoundFrameSize : public ::testing::TestWithParam<FrameSizeCase> {};

TEST_P(SoundFrameSize, CountedPerAudioFrame) {
  auto media =
      MediaBoxOf(Mdia("soun", {GetParam().entry}, Tables([](BoxWriter& w) { WriteStsz(w, 1, 1000, {}); })));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetSampleSize(999), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SoundFrameSize,
    ::testing::Values(FrameSizeCase{"v0_stereo_16", SoundSampleEntry("twos", 0, 2, 16, 48000), 4},
                      FrameSizeCase{"v1_bytes_per_frame", SoundSampleEntry("twos", 1, 2, 16, 48000, 1, 2, 6, 2), 6},
                      FrameSizeCase{"v2_other", SoundSampleEntry("lpcm", 2, 2, 16, 48000), 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChunkCase {
  uint32_t sample;
  uint32_t chunk;
  uint32_t index;
  uint32_t left;
};

class ChunkForSample : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkForSample, TwoRunsOverFourChunks) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([](BoxWriter& w) {
                                 WriteStsc(w, {{1, 10, 1}, {3, 5, 1}});
                                 WriteStco(w, {100, 200, 300, 400}, false);
                               })));
  ASSERT_NE(media, nullptr);
  uint32_t index = 99, left = 99, description = 99;
  EXPECT_EQ(media->GetChunkForSample(GetParam().sample, &index, &left, &description), GetParam().chunk);
  EXPECT_EQ(index, GetParam().index);
  EXPECT_EQ(left, GetParam().left);
  EXPECT_EQ(description, GetParam().chunk ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Samples, ChunkForSample,
                         ::testing::Values(ChunkCase{0, 1, 0, 10}, ChunkCase{15, 2, 5, 5}, ChunkCase{20, 3, 0, 5},
                                           ChunkCase{29, 4, 4, 1}, ChunkCase{30, 0, 0, 0}),
                         [](const auto& info) { return "Sample" + std::to_string(info.param.sample); });

struct BadStscCase {
  const char* name;
  std::vector<StscEntry> runs;
  uint32_t sample;
};

class ChunkForSampleRefuses : public ::testing::TestWithParam<BadStscCase> {};

TEST_P(ChunkForSampleRefuses, RunsTheChunkTableCannotHold) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([&](BoxWriter& w) {
                                 WriteStsc(w, GetParam().runs);
                                 WriteStco(w, {100, 200, 300, 400}, false);
                               })));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetChunkForSample(GetParam().sample, nullptr, nullptr, nullptr), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ChunkForSampleRefuses,
    ::testing::Values(BadStscCase{"first_chunk_zero", {{0, 10, 1}}, 0},
                      BadStscCase{"past_the_chunk_table", {{9, 10, 1}}, 0},
                      BadStscCase{"next_run_reaches_past_the_table", {{1, 1, 1}, {100, 1, 1}}, 4},
                      BadStscCase{"runs_out_of_order", {{3, 1, 1}, {2, 1, 1}}, 1},
                      BadStscCase{"zero_samples_per_chunk", {{1, 0, 1}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YbxMediaBox, SecondSampleDescriptionStartsBehindTheFirst) {
  auto media = MediaBoxOf(Mdia("vide", {VisualSampleEntry("avc1", 64, 48, "", 24, {0, 0, 0, 8, 'p', 'a', 's', 'p'}),
                                        VisualSampleEntry("hvc1", 3840, 2160)},
                               {}));
  ASSERT_NE(media, nullptr);
  auto second = media->GetVisualSampleDescription(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->head.format, Code("hvc1"));
  EXPECT_EQ(second->width, 3840);
  EXPECT_EQ(second->height, 2160);
  EXPECT_EQ(second->horizontalResolution, 0x00480000u);
  EXPECT_EQ(second->depth, 24);
  EXPECT_EQ(second->head.dataReferenceIndex, 1);
  EXPECT_EQ(media->GetSampleDescription(1)->format, Code("avc1"));
  EXPECT_EQ(media->GetSampleDescription(3), nullptr);
  EXPECT_EQ(media->GetSampleDescription(0), nullptr);
  EXPECT_EQ(media->GetSoundSampleDescription(1), nullptr);  // not a sound track
}

TEST(YbxMediaBox, SoundAndTimecodeRecords) {
  auto sound = MediaBoxOf(Mdia("soun", {SoundSampleEntry("mp4a", 0, 2, 16, 48000)}, {}));
  ASSERT_NE(sound, nullptr);
  auto s = sound->GetSoundSampleDescription(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->channelCount, 2);
  EXPECT_EQ(s->sampleSize, 16);
  EXPECT_EQ(s->sampleRate, 48000u << 16);
  EXPECT_EQ(s->bytesPerFrame, 0u);

  auto tc = MediaBoxOf(Mdia("tmcd", {TimecodeSampleEntry(1, 30000, 1001, 30)}, {}));
  ASSERT_NE(tc, nullptr);
  auto t = tc->GetTimecodeSampleDescription(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags, 1u);
  EXPECT_EQ(t->timeScale, 30000u);
  EXPECT_EQ(t->frameDuration, 1001u);
  EXPECT_EQ(t->numberOfFrames, 30);
  EXPECT_EQ(tc->GetSampleDescription(1)->format, Code("tmcd"));
}

TEST(YbxMediaBox, ShortEntryFieldsReadAsZero) {
  // A visual entry cut after the head: the fields it does not hold are 0.
  auto media = MediaBoxOf(Mdia("vide", {PlainSampleEntry("avc1")}, {}));
  ASSERT_NE(media, nullptr);
  auto v = media->GetVisualSampleDescription(1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->head.size, 16u);
  EXPECT_EQ(v->width, 0);
  EXPECT_EQ(v->depth, 0);
}

TEST(YbxMediaBox, EntriesThatLeaveTheTableAreNotFound) {
  auto entry = PlainSampleEntry("avc1", std::vector<uint8_t>(8));
  entry[3] = 200;  // claims more than the table holds
  auto media = MediaBoxOf(Mdia("vide", {entry}, {}));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetSampleDescription(1), nullptr);
  EXPECT_EQ(media->CopySampleDescriptionEntry(0, nullptr, 0), 0u);

  auto zero = PlainSampleEntry("avc1");
  zero[3] = 0;  // an entry of size 0 would never advance
  auto media0 = MediaBoxOf(Mdia("vide", {zero, zero}, {}));
  ASSERT_NE(media0, nullptr);
  EXPECT_EQ(media0->GetSampleDescription(2), nullptr);
}

TEST(YbxMediaBox, CopySampleDescriptionEntry) {
  const auto entry = VisualSampleEntry("avc1", 64, 48);
  auto media = MediaBoxOf(Mdia("vide", {entry}, {}));
  ASSERT_NE(media, nullptr);
  std::vector<uint8_t> small(10, 0xEE);
  EXPECT_EQ(media->CopySampleDescriptionEntry(0, small.data(), 10), entry.size());
  EXPECT_EQ(small, std::vector<uint8_t>(10, 0xEE));
  std::vector<uint8_t> buffer(entry.size());
  EXPECT_EQ(media->CopySampleDescriptionEntry(0, buffer.data(), static_cast<uint32_t>(buffer.size())), entry.size());
  EXPECT_EQ(buffer, entry);
  EXPECT_EQ(media->CopySampleDescriptionEntry(1, buffer.data(), 1000), 0u);
}

TEST(YbxMediaBox, LaterTableReplacesEarlier) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([](BoxWriter& w) {
                                 WriteStts(w, {{1, 5}});
                                 WriteStts(w, {{2, 7}, {1, 3}});
                               })));
  ASSERT_NE(media, nullptr);
  ASSERT_EQ(media->timeToSample->entries.size(), 2u);
  EXPECT_EQ(media->timeToSample->entries[0].sampleDelta, 7u);
}

TEST(YbxMediaBox, ReadsTheRemainingTables) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), Tables([](BoxWriter& w) {
                                 WriteStss(w, {1, 31});
                                 WriteCtts(w, 1, {{2, -512}, {1, 1024}});
                                 w.BeginFull("sdtp", 0, 0).U8(0x20).U8(0x10).End();
                               })));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->syncSamples->entries, (std::vector<uint32_t>{1, 31}));
  ASSERT_EQ(media->compositionOffsets->entries.size(), 2u);
  EXPECT_EQ(static_cast<int32_t>(media->compositionOffsets->entries[0].sampleOffset), -512);
  EXPECT_EQ(media->sampleDependencies->flags, (std::vector<uint8_t>{0x20, 0x10}));
}

TEST(YbxMediaBox, MissingTablesGiveNeutralAnswers) {
  auto media = MediaBoxOf(Mdia("vide", Avc(), {}));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetSampleSize(0), 0u);
  EXPECT_EQ(media->GetChunkForSample(0, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(YbxChunkOffsetTableAccessor(media).GetChunkOffset(1), 0u);
  EXPECT_EQ(MediaBoxOf(std::vector<uint8_t>{0, 0, 0, 8, 'm', 'd', 'i', 'a'})->HandlerType(), 0u);
}

// A table whose count runs past its box, a header too short for its
// fields, or a child whose size describes no whole box fails the media box.
struct MalformedCase {
  const char* name;
  std::function<void(BoxWriter&)> stbl;
};

class MediaBoxRefuses : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MediaBoxRefuses, Malformed) {
  EXPECT_EQ(MediaBoxOf(Mdia("vide", Avc(), Tables(GetParam().stbl))), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MediaBoxRefuses,
    ::testing::Values(
        MalformedCase{"stts_count", [](BoxWriter& w) { w.BeginFull("stts", 0, 0).U32(3).U32(1).U32(1).End(); }},
        MalformedCase{"stts_huge_count", [](BoxWriter& w) { w.BeginFull("stts", 0, 0).U32(0xFFFFFFFF).End(); }},
        MalformedCase{"stss_count", [](BoxWriter& w) { w.BeginFull("stss", 0, 0).U32(2).U32(1).End(); }},
        MalformedCase{"stsc_count", [](BoxWriter& w) { w.BeginFull("stsc", 0, 0).U32(1).U32(1).U32(1).End(); }},
        MalformedCase{"stco_count", [](BoxWriter& w) { w.BeginFull("stco", 0, 0).U32(2).U32(1).End(); }},
        MalformedCase{"co64_count", [](BoxWriter& w) { w.BeginFull("co64", 0, 0).U32(1).U32(1).End(); }},
        MalformedCase{"stsz_count", [](BoxWriter& w) { w.BeginFull("stsz", 0, 0).U32(0).U32(4).U32(9).End(); }},
        MalformedCase{"stsz_short", [](BoxWriter& w) { w.BeginFull("stsz", 0, 0).U32(0).End(); }},
        MalformedCase{"ctts_count", [](BoxWriter& w) { w.BeginFull("ctts", 0, 0).U32(0x10000000).End(); }},
        MalformedCase{"stsd_short", [](BoxWriter& w) { w.BeginFull("stsd", 0, 0).End(); }},
        MalformedCase{"table_header_short", [](BoxWriter& w) { w.Begin("stts").End(); }},
        MalformedCase{"child_size_one", [](BoxWriter& w) { w.U32(1).FourCC("stts").U64(16); }},
        MalformedCase{"child_size_four", [](BoxWriter& w) { w.U32(4).FourCC("free"); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortHeaderCase {
  const char* name;
  std::vector<uint8_t> mdia;
};

class MediaBoxRefusesShortHeaders : public ::testing::TestWithParam<ShortHeaderCase> {};

TEST_P(MediaBoxRefusesShortHeaders, Headers) { EXPECT_EQ(MediaBoxOf(GetParam().mdia), nullptr); }

std::vector<uint8_t> MdiaWith(const std::function<void(BoxWriter&)>& inner) {
  BoxWriter w;
  w.Begin("mdia");
  inner(w);
  w.End();
  return w.Take();
}

INSTANTIATE_TEST_SUITE_P(
    Headers, MediaBoxRefusesShortHeaders,
    ::testing::Values(
        ShortHeaderCase{"mdhd_31", MdiaWith([](BoxWriter& w) { w.BeginFull("mdhd", 0, 0).Zeros(19).End(); })},
        ShortHeaderCase{"mdhd_v1_as_v0_size", MdiaWith([](BoxWriter& w) { w.BeginFull("mdhd", 1, 0).Zeros(20).End(); })},
        ShortHeaderCase{"hdlr_31", MdiaWith([](BoxWriter& w) { w.BeginFull("hdlr", 0, 0).Zeros(19).End(); })},
        ShortHeaderCase{"dref_27", MdiaWith([](BoxWriter& w) {
                          w.Begin("minf").Begin("dinf").BeginFull("dref", 0, 0).U32(1).Zeros(11).End().End().End();
                        })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YbxMediaBox, NullOrEmptyInputFails) {
  const uint8_t b[8] = {0, 0, 0, 8, 'm', 'd', 'i', 'a'};
  EXPECT_EQ(ybx_make_shared_helper<YbxMediaBox>(nullptr, 8u), nullptr);
  EXPECT_EQ(ybx_make_shared_helper<YbxMediaBox>(b, 0u), nullptr);
  YbxMediaBox media;
  EXPECT_FALSE(media.ParseMediaInformation(nullptr, 8));
}

TEST(YbxMakeSampleDescriptionBuffer, RefusesBlocksBelowTheHead) {
  EXPECT_EQ(YbxMakeSampleDescriptionBuffer(15), nullptr);
  auto block = YbxMakeSampleDescriptionBuffer(86);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[85], 0);
}

}  // namespace
