/*
 * Builds small mdia boxes in memory and checks what the descriptor classes and the two factories
 * answer about them. Media() turns a handler type and raw sample entries into a YbxMediaBox, which
 * is given to a descriptor's Init or Create, or to a factory that picks the descriptor and wraps
 * it. Values come back through GetProperty, which fills a YbxVAR and returns false when the
 * descriptor has no answer, so the tests check the flag, the kind and the value separately. The
 * factory and wrapper tests then check which requests the wrapper answers from the media box and
 * which go on to the inner descriptor.
 */
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4Descriptors.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace containertest;
using namespace hlx::testsupport;

namespace {

// The bytes in tables land in stbl right behind stsd, so a test can add sample tables without
// building the boxes around them. A parse failure is recorded here but does not stop the test, so
// the caller then works with a null box.
std::shared_ptr<YbxMediaBox> Media(const std::string& handler, std::vector<std::vector<uint8_t>> entries,
                                   const std::vector<uint8_t>& tables = {}) {
  auto media = MediaBoxOf(Mdia(handler, entries, tables));
  EXPECT_NE(media, nullptr);
  return media;
}

// The value is read even when the property was refused, so a test of a refusal has to pass
// answered; the returned number alone does not tell a refusal from a stored value.
uint32_t U32Property(YbxDescriptor& d, uint32_t id, bool* answered = nullptr) {
  YbxVAR out;
  const bool ok = d.GetProperty(id, out, 0, nullptr);
  if (answered != nullptr) *answered = ok;
  return out.GetUInt32();
}

TEST(YbxMp4VideoDescriptor, AnswersTheVisualEntry) {
  YbxMp4VideoDescriptor d;
  ASSERT_TRUE(d.Init(Media("vide", {VisualSampleEntry("hvc1", 3840, 2160, "HEVC Coding", 24)}), 0));
  EXPECT_EQ(d.GetWidth(), 3840);
  EXPECT_EQ(d.GetHeight(), 2160);
  EXPECT_EQ(d.GetDisplayWidth(), 3840);
  EXPECT_EQ(d.GetDisplayHeight(), 2160);
  EXPECT_EQ(d.GetDepth(), 24);
  // Resolutions are 16.16 fixed point: the upper half 0x0048 is 72, the lower half is a zero
  // fraction.
  EXPECT_EQ(d.GetHorizontalResolution(), 0x00480000u);
  EXPECT_EQ(d.GetCodingName().GetUInt32(), Code("hvc1"));
  // Starting from 9:9 shows that the call really writes 0:0 for an entry without an aspect ratio,
  // instead of leaving the caller's values as they were.
  YbxRatio aspect{9, 9};
  d.GetPixelAspect(&aspect);
  EXPECT_EQ(aspect.numerator, 0u);
  EXPECT_EQ(aspect.denominator, 0u);

  struct Row {
    uint32_t id;
    uint32_t kind;
    uint32_t value;
  };
  // The kind is checked beside the value because GetUInt32 gives the same number whatever the
  // width. Kind 3 is the one set from a uint16_t; the rows of kind 4 hold values that need 32
  // bits, such as 0x00480000 or a four-character code.
  const Row rows[] = {{kYbxPropWidth, 3, 3840},          {kYbxPropHeight, 3, 2160},
                      {kYbxPropHorizontalResolution, 4, 0x00480000}, {kYbxPropVerticalResolution, 4, 0x00480000},
                      {kYbxPropFrameCount, 3, 1},        {kYbxPropDepth, 3, 24},
                      {kYbxPropVisualPreDefined, 3, 0xFFFF}, {kYbxPropDataReferenceIndex, 3, 1},
                      {kYbxPropSampleEntryType, 4, Code("hvc1")}};
  for (const Row& r : rows) {
    YbxVAR out;
    EXPECT_TRUE(d.GetProperty(r.id, out, 0, nullptr)) << std::hex << r.id;
    EXPECT_EQ(out.Kind(), r.kind) << std::hex << r.id;
    EXPECT_EQ(out.GetUInt32(), r.value) << std::hex << r.id;
  }
  YbxVAR name;
  ASSERT_TRUE(d.GetProperty(kYbxPropCompressorName, name, 0, nullptr));
  ASSERT_EQ(name.Kind(), kYbxKindText);
  EXPECT_EQ(name.Cell()->count, 32u);  // the whole field, length byte first
  // The name field is one length byte and 31 bytes of text. "HEVC Coding" has 11 characters, so
  // element 0 is 11 and the text starts at element 1.
  EXPECT_EQ(name.Cell()->text[0], char16_t(11));
  EXPECT_EQ(std::u16string(name.Cell()->text + 1, 11), u"HEVC Coding");
  EXPECT_EQ(d.GetCompressorName().Cell()->count, 32u);
  YbxVAR unknown;
  EXPECT_FALSE(d.GetProperty(0x8000008, unknown, 0, nullptr));
}

// An empty stsd is not an error for the video descriptor: Init succeeds on the handler type, the
// getters give zero or empty values, and GetProperty refuses. A sound track or a null box, in
// contrast, makes Init fail.
TEST(YbxMp4VideoDescriptor, WithoutFirstDescriptionHoldsNoRecord) {
  YbxMp4VideoDescriptor d;
  ASSERT_TRUE(d.Init(Media("vide", {}), 0));
  EXPECT_EQ(d.GetWidth(), 0);
  EXPECT_EQ(d.Record(), nullptr);
  // Set to true beforehand so that the false below can only come from the call.
  bool answered = true;
  U32Property(d, kYbxPropWidth, &answered);
  EXPECT_FALSE(answered);
  EXPECT_EQ(d.GetCodingName().Kind(), kYbxKindEmpty);
  EXPECT_FALSE(d.Init(Media("soun", {SoundSampleEntry("mp4a", 0, 2, 16, 48000)}), 0));
  EXPECT_FALSE(d.Init(nullptr, 0));
}

// A version 0 entry stores no byte sizes, so they are worked out from its basic fields: 16 bits
// give 2 bytes per sample, times 2 channels gives 4 per frame, times 48000 gives 192000 per
// second.
TEST(YbxMp4SoundDescriptor, VersionZero) {
  std::unique_ptr<YbxMp4SoundDescriptor> d(
      YbxMp4SoundDescriptor::Create(Media("soun", {SoundSampleEntry("lpcm", 0, 2, 16, 48000)})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetBytesPerSample(), 2u);
  EXPECT_EQ(d->GetBytesPerFrame(), 4u);
  EXPECT_EQ(d->GetBytesPerSecond(), 192000u);
  YbxRatio rate;
  d->GetSampleRate(&rate);
  EXPECT_EQ(rate.numerator, 48000u);
  EXPECT_EQ(rate.denominator, 1u);
  EXPECT_EQ(U32Property(*d, kYbxPropChannelCount), 2u);
  EXPECT_EQ(U32Property(*d, kYbxPropSampleSizeBits), 16u);
  // The property keeps the stored 16.16 form, while GetSampleRate gives 48000/1. The shifted value
  // is 3145728000, which fits in 32 bits only as an unsigned number, hence the u suffix.
  EXPECT_EQ(U32Property(*d, kYbxPropSampleRate), 48000u << 16);
  EXPECT_EQ(U32Property(*d, kYbxPropSoundVersion), 0u);
  EXPECT_EQ(d->GetCodingName().GetUInt32(), Code("lpcm"));
  EXPECT_EQ(d->GetExtraData().Kind(), kYbxKindEmpty);
  // This walks the ids as a range, so it relies on the version 1 property ids being consecutive
  // from samples per packet to bytes per sample. A version 0 entry must refuse them.
  for (uint32_t id = kYbxPropSamplesPerPacket; id <= kYbxPropBytesPerSample; ++id) {
    bool answered = true;
    U32Property(*d, id, &answered);
    EXPECT_FALSE(answered) << std::hex << id;
  }
}

// The last four arguments are the sizes a version 1 entry adds. They deliberately disagree with
// the 16-bit field, which would give 2 bytes per sample and 4 per frame, so the expected 3 and 6
// can only come from the stored sizes.
TEST(YbxMp4SoundDescriptor, VersionOneUsesItsStoredSizes) {
  std::unique_ptr<YbxMp4SoundDescriptor> d(
      YbxMp4SoundDescriptor::Create(Media("soun", {SoundSampleEntry("twos", 1, 2, 16, 44100, 1, 3, 6, 3)})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetBytesPerSample(), 3u);  // bytes per packet, not 16 bits
  EXPECT_EQ(d->GetBytesPerFrame(), 6u);
  EXPECT_EQ(U32Property(*d, kYbxPropBytesPerFrame), 6u);
  EXPECT_EQ(U32Property(*d, kYbxPropSamplesPerPacket), 1u);
}

// Create gives null where the video descriptor's Init still succeeds: a sound track with no sample
// entry has no sound descriptor.
TEST(YbxMp4SoundDescriptor, RefusesOtherTracks) {
  EXPECT_EQ(YbxMp4SoundDescriptor::Create(Media("vide", {VisualSampleEntry("avc1", 64, 48)})), nullptr);
  EXPECT_EQ(YbxMp4SoundDescriptor::Create(Media("soun", {})), nullptr);
  EXPECT_EQ(YbxMp4SoundDescriptor::Create(nullptr), nullptr);
}

// 30000 ticks per second at 1001 ticks per frame is about 29.97 frames per second, counted as 30.
// Flag value 1 marks drop-frame counting, and the second entry with flags 0 must not report it.
TEST(YbxMp4TimecodeDescriptor, AnswersTheTimecodeEntry) {
  std::unique_ptr<YbxMp4TimecodeDescriptor> d(
      YbxMp4TimecodeDescriptor::Create(Media("tmcd", {TimecodeSampleEntry(1, 30000, 1001, 30)})));
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsDropFrame());
  EXPECT_EQ(d->GetFramesPerSecond(), 30);
  EXPECT_EQ(d->GetTimecodeCount(), 1u);
  EXPECT_EQ(d->GetReserved(), 0u);
  YbxVAR frames;
  ASSERT_TRUE(d->GetProperty(kYbxPropTimecodeFrames, frames, 0, nullptr));
  // The frame count is a one-byte value, so its kind is checked here directly; U32Property would
  // hide the width.
  EXPECT_EQ(frames.Kind(), kYbxKindU8);
  EXPECT_EQ(frames.GetUInt32(), 30u);
  EXPECT_EQ(U32Property(*d, kYbxPropTimecodeTimeScale), 30000u);
  EXPECT_EQ(U32Property(*d, kYbxPropTimecodeFrameDuration), 1001u);
  EXPECT_EQ(U32Property(*d, kYbxPropTimecodeFlags), 1u);

  std::unique_ptr<YbxMp4TimecodeDescriptor> ndf(
      YbxMp4TimecodeDescriptor::Create(Media("tmcd", {TimecodeSampleEntry(0, 25, 1, 25)})));
  ASSERT_NE(ndf, nullptr);
  EXPECT_FALSE(ndf->IsDropFrame());
  // A timecode track whose entry is of another type gives none.
  EXPECT_EQ(YbxMp4TimecodeDescriptor::Create(Media("tmcd", {PlainSampleEntry("xxxx", std::vector<uint8_t>(20))})),
            nullptr);
}

// Both classes serve "meta" tracks and are told apart by the entry's format alone, so each is
// tried with the other's box as well.
TEST(TimedMetadataDescriptors, EachTakesItsOwnFormatOnly) {
  auto generic = Media("meta", {PlainSampleEntry("qzdm")});
  auto maker = Media("meta", {PlainSampleEntry("QTMD")});
  YbxMp4TimedMetadataDescriptor g;
  EXPECT_TRUE(g.Init(generic, 0));
  EXPECT_FALSE(YbxMp4TimedMetadataDescriptor().Init(maker, 0));
  YbvTovinTimedMetaDescriptor m;
  EXPECT_TRUE(m.Init(maker, 0));
  EXPECT_FALSE(YbvTovinTimedMetaDescriptor().Init(generic, 0));
  // The right format is not enough: under a "vide" handler the same QTMD entry is refused.
  EXPECT_FALSE(YbvTovinTimedMetaDescriptor().Init(Media("vide", {PlainSampleEntry("QTMD")}), 0));

  EXPECT_EQ(U32Property(m, kYbxPropSampleEntryType), Code("QTMD"));
  EXPECT_EQ(U32Property(m, kYbxPropDataReferenceIndex), 1u);
  EXPECT_EQ(U32Property(g, kYbxPropSampleEntryType), Code("qzdm"));
  bool answered = true;
  U32Property(m, 0x8000001, &answered);
  EXPECT_FALSE(answered);
}

// GetKind and QueryKind do not mirror each other for the maker's metadata: it reports
// kYbxKindMetadata, yet a query for that kind gives null, and only a query for 0 returns the
// object. The video descriptor answers both its own kind and 0.
TEST(TimedMetadataDescriptors, KindsAndQueries) {
  YbvTovinTimedMetaDescriptor m;
  EXPECT_EQ(m.GetKind(), kYbxKindMetadata);
  EXPECT_EQ(m.QueryKind(kYbxKindMetadata), nullptr);
  EXPECT_EQ(m.QueryKind(0), &m);
  YbxMp4TimedMetadataDescriptor g;
  EXPECT_EQ(g.GetKind(), 0u);
  EXPECT_EQ(g.QueryKind(0), &g);
  EXPECT_EQ(g.QueryKind(kYbxKindMetadata), nullptr);
  YbxMp4VideoDescriptor v;
  EXPECT_EQ(v.QueryKind(kYbxKindSound), nullptr);
  EXPECT_EQ(v.QueryKind(kYbxKindVideo), &v);
  EXPECT_EQ(v.QueryKind(0), &v);
  YbxVAR out;
  EXPECT_FALSE(m.GetProperty(kYbxPropSampleEntryType, out, 0, nullptr));  // nothing loaded
}

// The text "3" is not converted. Text and a null pointer both give 0, which a caller cannot tell
// from a stored index of 0.
TEST(YbxIndexFrom, TakesOnlyNumbers) {
  YbxVAR number, text;
  const uint16_t three = 3;
  number.Variant().SetKind3(&three);
  YbxCellSetText16(u"3", true, 1, text.Cell());
  EXPECT_EQ(YbxIndexFrom(&number), 3u);
  EXPECT_EQ(YbxIndexFrom(&text), 0u);
  EXPECT_EQ(YbxIndexFrom(nullptr), 0u);
}

struct FactoryCase {
  const char* name;
  std::string handler;
  std::vector<uint8_t> entry;
  uint32_t kind;  // media kind of the inner descriptor; ~0u: no descriptor
};

class Mp4Factory : public ::testing::TestWithParam<FactoryCase> {};

// A successful factory returns a YbxMp4DescriptorWithMedia that passes GetKind and QueryKind to
// the descriptor inside it, so a query must return an object other than the wrapper.
TEST_P(Mp4Factory, MakesTheDescriptorOfTheHandler) {
  auto factory = ybx_make_shared_helper<YbxMp4DescriptorFactory>(Media(GetParam().handler, {GetParam().entry}), 3u);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->TrackPosition(), 3u);
  std::unique_ptr<YbxDescriptor> d(factory->CreateDescriptor());
  // The case ends here because the checks below dereference the descriptor.
  if (GetParam().kind == ~0u) {
    EXPECT_EQ(d, nullptr);
    return;
  }
  ASSERT_NE(d, nullptr);
  ASSERT_NE(dynamic_cast<YbxMp4DescriptorWithMedia*>(d.get()), nullptr);
  EXPECT_EQ(d->GetKind(), GetParam().kind);
  EXPECT_NE(d->QueryKind(GetParam().kind), d.get());  // the inner descriptor answers
  EXPECT_NE(d->QueryKind(GetParam().kind), nullptr);
}

// Both metadata cases use the "meta" handler: qzdm gives a descriptor of kind 0, while QTMD gives
// none from this factory. That is why no descriptor is marked by ~0u and not by 0. The name of
// each case becomes part of the test's name, so it has to be unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Handlers, Mp4Factory,
    ::testing::Values(FactoryCase{"video", "vide", VisualSampleEntry("avc1", 64, 48), kYbxKindVideo},
                      FactoryCase{"sound", "soun", SoundSampleEntry("mp4a", 0, 2, 16, 48000), kYbxKindSound},
                      FactoryCase{"timecode", "tmcd", TimecodeSampleEntry(0, 25, 1, 25), kYbxKindTimecode},
                      FactoryCase{"timed_metadata", "meta", PlainSampleEntry("qzdm"), 0},
                      FactoryCase{"maker_metadata_is_not_generic", "meta", PlainSampleEntry("QTMD"), ~0u},
                      FactoryCase{"hint", "hint", PlainSampleEntry("rtp "), ~0u}),
    [](const auto& info) { return std::string(info.param.name); });

// The null comes from ybx_make_shared_helper itself, so callers learn of the missing box before
// they have a factory to call.
TEST(YbxMp4DescriptorFactory, EmptyMediaBoxMakesNoFactory) {
  EXPECT_EQ(ybx_make_shared_helper<YbxMp4DescriptorFactory>(std::shared_ptr<YbxMediaBox>(), 0u), nullptr);
  EXPECT_EQ(ybx_make_shared_helper<YbvKRXDescriptorFactory>(std::shared_ptr<YbxMediaBox>()), nullptr);
}

// The counterpart of the generic factory: here QTMD is accepted and qzdm refused, while an lpcm
// sound track gets a descriptor too. This factory takes no track position and reports 1.
TEST(YbvKRXDescriptorFactory, MakesTheMakersDescriptors) {
  auto meta = ybx_make_shared_helper<YbvKRXDescriptorFactory>(Media("meta", {PlainSampleEntry("QTMD")}));
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->TrackPosition(), 1u);
  std::unique_ptr<YbxDescriptor> d(meta->CreateDescriptor());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetKind(), kYbxKindMetadata);
  EXPECT_NE(dynamic_cast<YbvTovinTimedMetaDescriptor*>(d->QueryKind(0)), nullptr);

  auto sound = ybx_make_shared_helper<YbvKRXDescriptorFactory>(Media("soun", {SoundSampleEntry("lpcm", 0, 2, 24, 48000)}));
  std::unique_ptr<YbxDescriptor> s(sound->CreateDescriptor());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), kYbxKindSound);

  auto generic = ybx_make_shared_helper<YbvKRXDescriptorFactory>(Media("meta", {PlainSampleEntry("qzdm")}));
  // CreateDescriptor hands ownership to the caller, so the result goes into a unique_ptr even
  // where null is expected; an unwanted descriptor is then still released.
  EXPECT_EQ(std::unique_ptr<YbxDescriptor>(generic->CreateDescriptor()), nullptr);
  auto hint = ybx_make_shared_helper<YbvKRXDescriptorFactory>(Media("hint", {PlainSampleEntry("rtp ")}));
  EXPECT_EQ(std::unique_ptr<YbxDescriptor>(hint->CreateDescriptor()), nullptr);
}

// The factory is gone when this returns, so the tests that use it also show that a descriptor
// works without the factory that made it.
std::unique_ptr<YbxDescriptor> Wrapped(const std::shared_ptr<YbxMediaBox>& media) {
  auto factory = ybx_make_shared_helper<YbxMp4DescriptorFactory>(media, 0u);
  return std::unique_ptr<YbxDescriptor>(factory ? factory->CreateDescriptor() : nullptr);
}

// The entry index counts from 0, so index 1 asks for the second entry. The first carries an extra
// 8-byte colr box, which makes the two differ in length; an answer from the wrong entry fails at
// the count.
TEST(YbxMp4DescriptorWithMedia, RawSampleDescriptionAsStored) {
  const auto first = VisualSampleEntry("avc1", 64, 48, "x", 24, {0, 0, 0, 8, 'c', 'o', 'l', 'r'});
  const auto second = VisualSampleEntry("avc1", 32, 16);
  auto d = Wrapped(Media("vide", {first, second}));
  ASSERT_NE(d, nullptr);
  YbxVAR out;
  ASSERT_TRUE(d->GetProperty(kYbxPropRawSampleDescription, out, 1, nullptr));
  ASSERT_EQ(out.Kind(), kYbxKindBytes);
  EXPECT_EQ(out.Cell()->elementSize, 1u);
  EXPECT_EQ(out.Cell()->extra, 0u);
  // This has to stop the test on a mismatch, since memcmp below reads second.size() bytes from the
  // cell.
  ASSERT_EQ(out.Cell()->count, second.size());
  EXPECT_EQ(std::memcmp(out.Cell()->bytes, second.data(), second.size()), 0);
  // On an avc1 track the raw-entry request goes to the video descriptor,
  // which does not answer it.
  YbxVAR request;
  EXPECT_FALSE(d->GetProperty(kYbxPropRawEntryRequest, request, 0, nullptr));
  // An entry index past the table falls through to the inner descriptor.
  YbxVAR none;
  EXPECT_FALSE(d->GetProperty(kYbxPropRawSampleDescription, none, 5, nullptr));
}

// The wrapper is built directly around a video descriptor on which the test never calls Init. With
// a QRAW entry the request is answered with the whole stored entry, including the four trailing
// 0x11 bytes.
TEST(YbxMp4DescriptorWithMedia, RawEntryRequestOnARawTrack) {
  const auto entry = VisualSampleEntry("QRAW", 4096, 2160, "", 24, std::vector<uint8_t>(4, 0x11));
  YbxMp4DescriptorWithMedia d(new YbxMp4VideoDescriptor(), Media("vide", {entry}));
  YbxVAR out;
  ASSERT_TRUE(d.GetProperty(kYbxPropRawEntryRequest, out, 0, nullptr));
  ASSERT_EQ(out.Cell()->count, entry.size());
  EXPECT_EQ(std::memcmp(out.Cell()->bytes, entry.data(), entry.size()), 0);
}

// The function writes the sample tables that follow stsd in the built box; a case that writes
// nothing stands for a track without them.
struct IntervalCase {
  const char* name;
  std::function<void(BoxWriter&)> tables;
  uint32_t expected;
};

class KeyFrameInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(KeyFrameInterval, FromTheSyncSamples) {
  BoxWriter w;
  GetParam().tables(w);
  auto d = Wrapped(Media("vide", {VisualSampleEntry("avc1", 64, 48)}, w.Take()));
  ASSERT_NE(d, nullptr);
  YbxVAR out;
  ASSERT_TRUE(d->GetProperty(kYbxPropKeyFrameInterval, out, 0, nullptr));
  EXPECT_EQ(out.Kind(), kYbxKindU32);
  EXPECT_EQ(out.GetUInt32(), GetParam().expected);
}

// Sync samples 1, 31 and 61 are 31 - 1 = 30 apart. A missing stss and one with no entries both
// give 1.
INSTANTIATE_TEST_SUITE_P(
    Tables, KeyFrameInterval,
    ::testing::Values(IntervalCase{"every_thirty", [](BoxWriter& w) { WriteStss(w, {1, 31, 61}); }, 30},
                      IntervalCase{"one_key_frame",
                                   [](BoxWriter& w) {
                                     // The two runs hold 900 + 1 = 901 samples, but with a single
                                     // sync sample the expected interval is 900, the count of the
                                     // first run.
                                     WriteStts(w, {{900, 1001}, {1, 500}});
                                     WriteStss(w, {1});
                                   },
                                   900},
                      IntervalCase{"no_table", [](BoxWriter&) {}, 1},
                      IntervalCase{"empty_table", [](BoxWriter& w) { WriteStss(w, {}); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The key frame interval is answered by the wrapper itself, so it succeeds with 1 even with
// neither an inner descriptor nor a media box. Width needs the inner descriptor and is refused.
TEST(YbxMp4DescriptorWithMedia, WithoutInnerDescriptor) {
  YbxMp4DescriptorWithMedia d(nullptr, nullptr);
  EXPECT_EQ(d.GetKind(), 0u);
  EXPECT_EQ(d.QueryKind(0), nullptr);
  YbxVAR out;
  EXPECT_FALSE(d.GetProperty(kYbxPropWidth, out, 0, nullptr));
  EXPECT_TRUE(d.GetProperty(kYbxPropKeyFrameInterval, out, 0, nullptr));
  EXPECT_EQ(out.GetUInt32(), 1u);
}

}  // namespace
