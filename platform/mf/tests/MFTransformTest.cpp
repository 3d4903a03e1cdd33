/*
 * Drives the AAC and H.264 transforms through their public interface: types are set first, then
 * streaming begins, pictures go in and samples are pulled out. The AAC tests check which type
 * pairs are accepted and in what order. The H.264 tests check when properties freeze, when the
 * encoder lets go of a picture's memory, and at what priority its threads run. The last test looks
 * transforms up by category and type. The H.264 tests send real pictures through the encoder, so
 * its delay and threading affect what they observe.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mf/MFTransform.h"
#include "platform/mf/tests/EncoderTypes.h"

using namespace hlx::mf;
using hlx::mf::test::H264OutputType;
using hlx::mf::test::NV12InputTypeFor;

namespace {

// Builds the user data as 12 bytes, zero but for the payload in the first, followed by `asc`. Two
// bytes of `asc` thus give a 14-byte blob. No channel count is set on the type, so a decoder can
// learn it only from `asc`.
std::shared_ptr<MediaType> AacInput(std::uint32_t rate, std::vector<std::uint8_t> asc, std::uint32_t payload = 0) {
  std::shared_ptr<MediaType> t;
  CreateMediaType(t);
  t->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  t->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  t->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  std::vector<std::uint8_t> user(12, 0);
  user[0] = static_cast<std::uint8_t>(payload);
  user.insert(user.end(), asc.begin(), asc.end());
  t->SetBlob(MF_MT_USER_DATA, user.data(), static_cast<std::uint32_t>(user.size()));
  return t;
}

std::shared_ptr<MediaType> Pcm(std::uint32_t rate, std::uint32_t channels, std::uint32_t bits = 16) {
  std::shared_ptr<MediaType> t;
  CreateMediaType(t);
  t->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  t->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  t->SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  t->SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  t->SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
  return t;
}

}  // namespace

// One row of the decoder table. The output fields are read only when `inputAccepted` is true; rows
// with a refused input leave them at zero.
struct DecoderTypeCase {
  const char* name;
  std::uint32_t inRate;
  std::vector<std::uint8_t> asc;
  std::uint32_t payload;
  bool inputAccepted;
  std::uint32_t outRate, outChannels;
  bool outputAccepted;
};

class AacDecoderTypes : public ::testing::TestWithParam<DecoderTypeCase> {};

TEST_P(AacDecoderTypes, OutputFollowsTheStream) {
  const auto& c = GetParam();
  std::unique_ptr<Transform> t;
  ASSERT_EQ(CreateAacDecoderTransform(t), S_OK);
  // Only success or failure is compared, so a row does not fix which error code a refusal gives.
  EXPECT_EQ(Succeeded(t->SetInputType(0, AacInput(c.inRate, c.asc, c.payload).get(), 0)), c.inputAccepted);
  if (!c.inputAccepted) return;
  EXPECT_EQ(Succeeded(t->SetOutputType(0, Pcm(c.outRate, c.outChannels).get(), 0)), c.outputAccepted);
}

// In the MPEG-4 audio configuration the first 5 bits are the object type, the next 4 the rate
// index and the next 4 the channels. 0x11 0x90 reads 2, 3, 2: low complexity, 48000 Hz, stereo.
// 0x12 0x08 reads 2, 4, 1: 44100 Hz mono. 0x29 0x90 starts with object type 5 and is refused.
// "RateDisagrees" pairs a 48000 Hz configuration with a type that says 44100.
INSTANTIATE_TEST_SUITE_P(
    Cases, AacDecoderTypes,
    ::testing::Values(DecoderTypeCase{"Stereo48k", 48000, {0x11, 0x90}, 0, true, 48000, 2, true},
                      DecoderTypeCase{"Mono44kAsStereo48k", 44100, {0x12, 0x08}, 0, true, 48000, 2, false},
                      DecoderTypeCase{"Mono44k", 44100, {0x12, 0x08}, 0, true, 44100, 1, true},
                      DecoderTypeCase{"RateDisagrees", 44100, {0x11, 0x90}, 0, false, 0, 0, false},
                      DecoderTypeCase{"NoConfiguration", 48000, {}, 0, false, 0, 0, false},
                      DecoderTypeCase{"NotLowComplexity", 48000, {0x29, 0x90}, 0, false, 0, 0, false},
                      DecoderTypeCase{"UnknownPayload", 48000, {0x11, 0x90}, 3, false, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AacEncoderTransform, OutputTypeFirstAndOnlySixteenBits) {
  std::unique_ptr<Transform> t;
  ASSERT_EQ(CreateAacEncoderTransform(t), S_OK);
  // The input is checked against the output type, so it cannot be set before there is one.
  EXPECT_EQ(t->SetInputType(0, Pcm(48000, 2).get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  std::shared_ptr<MediaType> out = Pcm(48000, 2);
  out->SetFormat(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  out->SetUInt32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 24000);
  ASSERT_EQ(t->SetOutputType(0, out.get(), 0), S_OK);
  // Each refused input differs from the output in one respect, first sample size and then rate.
  // The refusals leave the output type in place, so the matching input is still accepted
  // afterwards.
  EXPECT_EQ(t->SetInputType(0, Pcm(48000, 2, 24).get(), 0), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(t->SetInputType(0, Pcm(44100, 2).get(), 0), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(t->SetInputType(0, Pcm(48000, 2).get(), 0), S_OK);

  std::shared_ptr<MediaType> current;
  ASSERT_EQ(t->GetOutputCurrentType(0, current), S_OK);
  std::uint8_t user[16];
  std::uint32_t size = 0;
  ASSERT_EQ(current->GetBlob(MF_MT_USER_DATA, user, sizeof user, &size), S_OK);
  // The encoder adds the user data to its output type itself: 12 leading bytes and a 2-byte
  // configuration. Those two bytes equal the ones in the decoder's "Stereo48k" row, so a decoder
  // can be set up from this type.
  ASSERT_EQ(size, 14u);
  EXPECT_EQ(user[12], 0x11);
  EXPECT_EQ(user[13], 0x90);
}

TEST(H264EncoderTransform, StreamShapingPropertiesFreezeOnceStreaming) {
  std::unique_ptr<Transform> t;
  ASSERT_EQ(CreateH264EncoderTransform(t), S_OK);
  CodecApi* api = t->GetCodecApi();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->IsSupported(CODECAPI_AVEncSliceControlSize), S_OK);
  // The property takes an integer, and a value of another kind is refused even before streaming.
  EXPECT_EQ(api->SetValue(CODECAPI_AVEncMPVGOPSize, CodecValue::Bool(true)), E_INVALIDARG);
  ASSERT_EQ(api->SetValue(CODECAPI_AVEncMPVGOPSize, CodecValue::UInt32(5)), S_OK);

  const std::shared_ptr<MediaType> out = H264OutputType(64, 48);
  ASSERT_EQ(t->SetOutputType(0, out.get(), 0), S_OK);
  const std::shared_ptr<MediaType> in = NV12InputTypeFor(*out);
  in->SetUInt64(MF_MT_FRAME_SIZE, (64ull << 32) | 50);
  EXPECT_EQ(t->SetInputType(0, in.get(), 0), MF_E_INVALIDMEDIATYPE);  // another size than the output
  in->SetUInt64(MF_MT_FRAME_SIZE, (64ull << 32) | 48);
  ASSERT_EQ(t->SetInputType(0, in.get(), 0), S_OK);
  ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);

  // Once streaming has begun a new value is refused, but setting the value already in force still
  // succeeds. Forcing a key frame concerns single pictures, not the shape of the stream, and stays
  // available.
  EXPECT_EQ(api->SetValue(CODECAPI_AVEncMPVGOPSize, CodecValue::UInt32(6)), MF_E_NOTACCEPTING);
  EXPECT_EQ(api->SetValue(CODECAPI_AVEncMPVGOPSize, CodecValue::UInt32(5)), S_OK);
  EXPECT_EQ(api->SetValue(CODECAPI_AVEncVideoForceKeyFrame, CodecValue::UInt32(1)), S_OK);

  // A picture shorter than the input type is refused, not read past.
  EXPECT_EQ(t->ProcessInput(0, hlx::mf::test::ShortPicture(64 * 48).get(), 0), MF_E_BUFFERTOOSMALL);
}

// libx264 copies a picture at the start of its call and then waits for a
// frame thread: the sample's maker hears inside the call, once a picture,
// that the transform holds nothing of it any more, so the picture can serve
// the next frame meanwhile. A picture the transform refuses is never told.
TEST(H264EncoderTransform, TellsEachPicturesSampleOnceItIsCopied) {
  std::unique_ptr<Transform> t;
  ASSERT_EQ(CreateH264EncoderTransform(t), S_OK);
  // B pictures make the encoder hold frames back for reordering, which is when it would be most
  // likely to keep hold of a caller's buffer.
  ASSERT_EQ(t->GetCodecApi()->SetValue(CODECAPI_AVEncMPVDefaultBPictureCount, CodecValue::UInt32(2)), S_OK);
  const std::shared_ptr<MediaType> out = H264OutputType(320, 240);
  ASSERT_EQ(t->SetOutputType(0, out.get(), 0), S_OK);
  ASSERT_EQ(t->SetInputType(0, NV12InputTypeFor(*out).get(), 0), S_OK);
  ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);

  // 320 * 240 bytes cover only the luma plane; a full NV12 picture of this size needs 115200.
  const std::shared_ptr<Sample> refused = hlx::mf::test::ShortPicture(320 * 240);
  bool refusedTold = false;
  refused->SetBuffersTaken([&] { refusedTold = true; });
  EXPECT_EQ(t->ProcessInput(0, refused.get(), 0), MF_E_BUFFERTOOSMALL);
  EXPECT_FALSE(refusedTold);

  for (std::int64_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    // 400000 units of 100 ns are 40 ms, one frame at the 25 frames a second of the output type.
    const std::shared_ptr<Sample> sample = hlx::mf::test::GreyPicture(320, 240, n * 400000);
    std::shared_ptr<MediaBuffer> picture;
    ASSERT_EQ(sample->GetBufferByIndex(0, picture), S_OK);
    // Raised only around ProcessInput, so a callback that came later, from ProcessOutput for
    // instance, would fail the check inside it.
    bool inCall = false;
    int told = 0;
    long holders = 0;
    sample->SetBuffersTaken([&] {
      ++told;
      EXPECT_TRUE(inCall);
      holders = picture.use_count();  // this test and the sample
    });
    inCall = true;
    ASSERT_EQ(t->ProcessInput(0, sample.get(), 0), S_OK);
    inCall = false;
    EXPECT_EQ(told, 1);
    // The count was taken inside the callback. A third holder would mean the transform still kept
    // a reference when it reported the picture as copied.
    EXPECT_EQ(holders, 2);
    EXPECT_EQ(picture.use_count(), 2);
    MFT_OUTPUT_DATA_BUFFER output{};
    while (t->ProcessOutput(0, 1, &output, nullptr) == S_OK) output = MFT_OUTPUT_DATA_BUFFER{};
  }
}

// The stream of eight pictures, each a ramp of its own; with `scribble`,
// every picture is overwritten at the moment the transform tells its
// sample it is copied. The two streams are alike only if the encoder reads
// no picture after saying so.
std::vector<std::uint8_t> EncodedRamps(bool scribble) {
  std::vector<std::uint8_t> stream;
  std::unique_ptr<Transform> t;
  EXPECT_EQ(CreateH264EncoderTransform(t), S_OK);
  // GoogleTest's ASSERT macros need a function that returns void, so this helper uses EXPECT and
  // returns early where going on would dereference null.
  if (!t) return stream;
  EXPECT_EQ(t->GetCodecApi()->SetValue(CODECAPI_AVEncMPVDefaultBPictureCount, CodecValue::UInt32(2)), S_OK);
  const std::shared_ptr<MediaType> out = H264OutputType(320, 240);
  EXPECT_EQ(t->SetOutputType(0, out.get(), 0), S_OK);
  EXPECT_EQ(t->SetInputType(0, NV12InputTypeFor(*out).get(), 0), S_OK);
  EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  // Appends whatever output is ready. The output structure is cleared after each sample so that
  // the next call does not start with the previous one still in it.
  auto take = [&] {
    MFT_OUTPUT_DATA_BUFFER output{};
    while (t->ProcessOutput(0, 1, &output, nullptr) == S_OK) {
      std::shared_ptr<MediaBuffer> bytes;
      if (output.pSample && output.pSample->GetBufferByIndex(0, bytes) == S_OK)
        stream.insert(stream.end(), bytes->Data(), bytes->Data() + bytes->CurrentLength());
      output = MFT_OUTPUT_DATA_BUFFER{};
    }
  };
  for (std::int64_t n = 0; n < 8; ++n) {
    const std::shared_ptr<Sample> sample = hlx::mf::test::GreyPicture(320, 240, n * 400000);
    std::shared_ptr<MediaBuffer> picture;
    EXPECT_EQ(sample->GetBufferByIndex(0, picture), S_OK);
    if (!picture) return stream;
    // Luma rises by one per column and wraps at 256, and each picture starts 9 higher than the
    // last: picture 0 begins at 0, picture 1 at 9. Chroma stays at 128.
    for (std::uint32_t i = 0; i < 320 * 240; ++i) picture->Data()[i] = std::uint8_t(i % 320 + 9 * n);
    if (scribble) {
      // The raw pointer is enough because `picture` keeps the buffer alive until the end of this
      // loop pass, after ProcessInput has returned.
      sample->SetBuffersTaken([bytes = picture.get()] {
        std::fill(bytes->Data(), bytes->Data() + bytes->CurrentLength(), std::uint8_t(0));
      });
    }
    EXPECT_EQ(t->ProcessInput(0, sample.get(), 0), S_OK);
    take();
  }
  // Pictures still held for reordering come out only after a drain; without it the end of the
  // stream would be missing from the comparison.
  EXPECT_EQ(t->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  take();
  return stream;
}

TEST(H264EncoderTransform, APictureToldCopiedIsNotReadAgain) {
  const std::vector<std::uint8_t> plain = EncodedRamps(false);
  // Two empty streams would compare equal and prove nothing.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(EncodedRamps(true), plain);
}

namespace {

// The process's threads and the nice value of each.
std::vector<std::pair<std::string, int>> ThreadNices() {
  // Linux lists each thread of the process as a directory named by its thread id.
  std::vector<std::pair<std::string, int>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis: state is field 3,
    // nice field 19.
    const std::size_t close = line.rfind(')');
    // A thread can end between the listing and the read. Its line is then empty, has no
    // parenthesis and is skipped.
    if (close == std::string::npos) continue;
    // The command name may itself contain spaces or parentheses, so parsing starts two characters
    // past the last closing one, at field 3.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    int nice = 0;
    for (int i = 3; i <= 19 && rest >> field; ++i)
      if (i == 19) nice = std::stoi(field);
    out.emplace_back(entry.path().filename().string(), nice);
  }
  return out;
}

}  // namespace

// The encoder's threads run at the caller's priority: below it, any other
// busy program on the machine would take their time, and at 4096 x 2048 the
// encoder paces the export.
TEST(H264EncoderTransform, TheEncodersThreadsRunAtTheCallersPriority) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the encoder starts no threads";
  std::set<std::string> before;
  // The ids present before the encoder exists, so that threads started later can be told apart
  // from the test runner's own.
  for (const auto& [id, nice] : ThreadNices()) before.insert(id);
  // -1 is a valid nice value as well as the error result of getpriority, so only errno, cleared
  // beforehand, tells them apart.
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);

  std::unique_ptr<Transform> t;
  ASSERT_EQ(CreateH264EncoderTransform(t), S_OK);
  const std::shared_ptr<MediaType> out = H264OutputType(640, 480);
  ASSERT_EQ(t->SetOutputType(0, out.get(), 0), S_OK);
  const std::shared_ptr<MediaType> in = NV12InputTypeFor(*out);
  ASSERT_EQ(t->SetInputType(0, in.get(), 0), S_OK);
  ASSERT_EQ(t->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  // The encoder opens on a thread of its own; the first picture waits for
  // it to be open, and that thread is gone then.
  ASSERT_EQ(t->ProcessInput(0, hlx::mf::test::GreyPicture(640, 480, 0).get(), 0), S_OK);

  int started = 0;
  for (const auto& [id, nice] : ThreadNices()) {
    if (before.count(id) != 0) continue;
    ++started;
    EXPECT_EQ(nice, own) << "thread " << id;
  }
  // Without a new thread the loop would have checked nothing and the test would pass for no
  // reason.
  EXPECT_GT(started, 0);
  errno = 0;
  // The calling thread's own priority must also be unchanged, or the comparison above could hold
  // because both had been lowered.
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);
}

// A null type leaves that side unfiltered: the decoder lookups constrain only the input, the
// encoder lookup only the output.
TEST(TransformEnumeration, FiltersByCategoryAndTypes) {
  std::vector<std::unique_ptr<Activate>> found;
  const MFT_REGISTER_TYPE_INFO aac{MFMediaType_Audio, MFAudioFormat_AAC};
  const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
  ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_AUDIO_DECODER, 0x51, &aac, nullptr, found), S_OK);
  EXPECT_EQ(found.size(), 1u);
  ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_AUDIO_DECODER, 0x51, &h264, nullptr, found), S_OK);
  // `found` still held the AAC entry from the call before, so this also shows that each lookup
  // replaces the list instead of adding to it.
  EXPECT_TRUE(found.empty());
  ASSERT_EQ(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, 0x51, nullptr, &h264, found), S_OK);
  ASSERT_EQ(found.size(), 1u);
  std::unique_ptr<Transform> t;
  EXPECT_EQ(found[0]->ActivateObject(t), S_OK);
  EXPECT_TRUE(t);
}
