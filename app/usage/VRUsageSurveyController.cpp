/*
 * Gathers usage counts while the application runs and, at the end, writes them as a report and
 * starts the survey program on it. Number counters go straight into the application's usage
 * record, while texts such as camera names are tallied in numbered maps and reduced to the most
 * frequent one when the report is made. Exports wait in queues and are counted from the front as
 * each is reported. The computer's description is read on a separate thread, which shares one
 * small state object with the controller; its lock covers the storing of those values and the
 * building of the report entries. Initialize must run before SendSurveyData, which otherwise only
 * clears the tallies.
 */
#include "app/usage/VRUsageSurveyController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/export/VRExportParam.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/VRExportFormatTraits.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SideCarDevelopParams.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/common/VRUIText.h"
#include "app/usage/CXMLUsageSurvey.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/WorkFolder.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

namespace {

// The parameter takes exactly four characters and the terminator. The first character lands in the
// highest byte, so "avc1" gives 0x61766331; the casts through an unsigned byte keep characters
// above 0x7F from spreading their sign bit.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
  return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// GPU acceleration is offered from this much device memory, in kB.
constexpr std::uint64_t kGpuAccelerationKilobytes = 4'000'000;
// An export shorter than this many seconds is "within two minutes".
constexpr std::int32_t kTwoMinuteExportSeconds = 121;

// The UI texts of the trimming settings.
constexpr std::uint32_t kTextTrim8x9 = 9901;
constexpr std::uint32_t kTextTrim16x9 = 9902;
constexpr std::uint32_t kTextTrimNone = 9903;
constexpr std::uint32_t kTextTrim4x3 = 9982;
constexpr std::uint32_t kTextTrim9x16 = 9983;
constexpr std::uint32_t kTextTrimFull = 9984;

// Development record words of a raw movie's settings.
constexpr int kDevWhiteBalance = 3;  // 2 colour temperature, 3 click point
constexpr int kDevClickX = 4;
constexpr int kDevClickY = 5;
constexpr int kDevShift = 6;       // float
constexpr int kDevBrightness = 7;  // float
constexpr int kDevKelvin = 8;
constexpr int kDevSharpness = 9;
constexpr int kDevNoiseReduction = 10;
constexpr int kDevGamma = 11;
constexpr int kDevClickResult = 12;  // 12 to 15
constexpr int kDevColourSpace = 17;
constexpr int kDevISOSetting = 18;  // 2 a chosen speed
constexpr int kDevISOSpeed = 19;
constexpr int kDevSharpness1 = 22;
constexpr int kDevSharpness2 = 23;

// The rates the cameras record, as rate over scale, with their texts.
struct FrameRateRow {
  // Kept as a fraction, so FrameRateText can compare exactly, without rounding 24000/1001.
  std::uint64_t rate, scale;
  const char16_t* text;
};
constexpr FrameRateRow kFrameRates[] = {
    {24000, 1001, u"23.976fps"}, {24000, 1000, u"24.0fps"},   {25000, 1000, u"25.0fps"},
    {30000, 1001, u"29.97fps"},  {50000, 1000, u"50.0fps"},   {60000, 1001, u"59.94fps"},
    {100000, 1000, u"100.0fps"}, {120000, 1001, u"119.88fps"},
};

// The widths of the still resolution settings.
constexpr std::uint32_t kStillWidths[] = {256, 512, 1024, 2048, 4096, 5760, 6144, 7368, 8192, 12288, 16384};

std::u16string Decimal(std::int64_t value) { return hlx::text::Utf8ToUtf16(std::to_string(value)); }

std::u16string SizeText(std::int64_t width, std::int64_t height) {
  return Decimal(width) + u"x" + Decimal(height);
}

// strnlen stops at the field's size, so a name that fills its field without a terminator is not
// read past the end.
std::u16string Latin(const char* text, std::size_t capacity) {
  return hlx::text::Utf8ToUtf16(std::string_view(text, strnlen(text, capacity)));
}

// The whole text must be a number: "1001" gives 1001, while an empty text, "1001 " or a value
// beyond 32 bits gives 0. Callers cannot tell a failure from a real 0.
std::int32_t NumberOf(const std::u16string& text) {
  const std::string digits = hlx::text::Utf16ToUtf8(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// An unknown sample type gives an empty text. That is tallied like any other text, and if it leads
// its map, the report leaves the key out.
std::u16string AudioTypeText(const VRUsageClipFacts& facts) {
  if (!facts.hasAudio) return u"NoAudio";
  switch (facts.audioSampleType) {
    case FourCC("in24"):
    case FourCC("ipcm"):
    case FourCC("twos"):
    case FourCC("sowt"): return u"PCM";
    case FourCC("mp4a"): return u"AAC";
    default: return {};
  }
}

// Takes the sample entry type of a movie or the image kind of a still; ReadUsageClipFacts puts
// both into the same field.
std::u16string CodecText(std::uint32_t codec) {
  switch (codec) {
    case FourCC("avc1"): return u"H.264";
    case FourCC("hvc1"): return u"HEVC";
    case FourCC("QRAW"): return u"VORMI2";
    case FourCC("jpeg"): return u"JPEG";
    default: return {};
  }
}

// A click point both of whose coordinates were chosen (0 and -1 mean none).
bool ClickPointSet(const KrxDevelopRecord& develop) {
  // The words are unsigned, so an unset -1 is stored as 0xFFFFFFFF; the cast makes it negative
  // again and the test rejects it.
  const auto x = static_cast<std::int32_t>(develop.words[kDevClickX]);
  const auto y = static_cast<std::int32_t>(develop.words[kDevClickY]);
  return x > 0 && y > 0;
}

// One nonzero word among the four is enough to show that the click gave a result.
bool ClickValueSet(const KrxDevelopRecord& develop) {
  for (int i = kDevClickResult; i < kDevClickResult + 4; ++i)
    if (develop.words[i] != 0) return true;
  return false;
}

// The report goes through a new private file beside it, renamed over it:
// a reader never sees half a report, and a link at the path is replaced,
// never followed.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // Private to the user; an existing file keeps its own mode.
  return hlx::fs::ReplaceFileContents(path, text, 0600) == hlx::fs::ReplaceResult::Done;
}

std::u16string ReportFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  // The name takes 26 characters: 8 for the prefix, 14 digits of local time and 4 for the
  // extension. If the time cannot be formed, the empty result makes Initialize leave the report
  // path empty.
  char name[64];
  if (::localtime_r(&now, &local) == nullptr ||
      std::strftime(name, sizeof name, "QJtoOVM_%Y%m%d%H%M%S.xml", &local) == 0)
    return {};
  return hlx::text::Utf8ToUtf16(name);
}

// One counter of the usage record.
using Counter = std::int32_t CollectionModel::*;

}  // namespace

// ---- Text counts -----------------------------------------------------------

void VRUsageTextCounts::Count(const std::u16string& text) {
  // A linear search keeps the texts in the order they were first seen, which MostFrequent uses to
  // settle ties.
  for (Entry& entry : m_entries)
    if (entry.text == text) {
      ++entry.count;
      return;
    }
  m_entries.push_back({text, 1});
}

// The strict comparison lets the text seen first win a tie: A twice and B twice gives A. With no
// entries the result is empty, the same as for a leading empty text.
std::u16string VRUsageTextCounts::MostFrequent() const {
  const Entry* best = nullptr;
  for (const Entry& entry : m_entries)
    if (best == nullptr || entry.count > best->count) best = &entry;
  return best != nullptr ? best->text : std::u16string();
}

void VRUsageTextCounts::Remove(const std::u16string& text) {
  std::erase_if(m_entries, [&](const Entry& entry) { return entry.text == text; });
}

// Compares the fractions by cross-multiplying in 64 bits, so unreduced forms match as well:
// 60000/2002 equals 30000/1001, as both products are 60060000, and gives "29.97fps". A near value
// such as 2997/100 matches no row and gives an empty text.
std::u16string FrameRateText(std::uint32_t rate, std::uint32_t scale) {
  if (rate == 0 || scale == 0) return {};
  for (const FrameRateRow& row : kFrameRates)
    if (std::uint64_t{rate} * row.scale == row.rate * std::uint64_t{scale}) return row.text;
  return {};
}

// Index 3 gives 2048; an index past the table gives 0.
std::uint32_t VRUsageStillWidth(std::uint32_t resolutionIndex) {
  return resolutionIndex < std::size(kStillWidths) ? kStillWidths[resolutionIndex] : 0;
}

// On failure the facts are left untouched. For a still, the rate, frame count and audio fields
// keep what the caller passed in, so the caller should start from a fresh object.
bool ReadUsageClipFacts(const std::u16string& path, bool isMovie, VRUsageClipFacts& facts) {
  std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
  if (!manager || !manager->Analyze()) return false;
  // Built from the manager's raw pointer; declared after the manager, it is destroyed before it.
  const VRHLXMediaInfor info(manager.get());
  const BasicCommonInfo& common = info.common;
  facts.cameraName = Latin(common.modelName, sizeof common.modelName);
  facts.lensName = Latin(common.lensName, sizeof common.lensName);
  facts.cameraSerialNumber = Latin(common.bodySerialNumber, sizeof common.bodySerialNumber);
  facts.lensSerialNumber = Latin(common.lensSerialNumber, sizeof common.lensSerialNumber);
  facts.hasLensMetadata = common.hasLensMetadata != 0;
  if (isMovie) {
    facts.width = info.video.width;
    facts.height = info.video.height;
    facts.rate = info.video.timeScale;
    // The first sample's duration stands for the whole movie: a time scale of 30000 and a duration
    // of 1001 read as 29.97 frames per second.
    facts.scale = info.video.firstSampleDuration;
    facts.frameCount = info.video.sampleCount;
    facts.videoCodec = info.video.sampleEntryType;
    facts.hasAudio = info.audioStreamCount > 0 && info.audio.HasStream();
    facts.audioSampleType = info.audio.sampleEntryType;
  } else {
    facts.width = info.image.width;
    facts.height = info.image.height;
    facts.videoCodec = info.image.imageKind;
  }
  return true;
}

// Path and arguments are written only after the program has been accepted, so a refusal leaves
// both as they were. The first argument repeats the program's own path; the command word and the
// report path follow.
bool SurveyProgramCommand(const std::u16string& programPath, std::string_view argument,
                          const std::u16string& reportPath, std::string& path, std::vector<std::string>& arguments) {
  const std::string candidate = hlx::text::Utf16ToUtf8(programPath);
  if (!hlx::process::IsTrustedProgram(candidate)) return false;
  path = candidate;
  arguments = {candidate, std::string(argument), hlx::text::Utf16ToUtf8(reportPath)};
  return true;
}

// Fills only what the parameters carry. Camera, lens, gamma, projection, the 2D flag and the
// clip's own development values keep their defaults here, and FromExportItem adds them for a
// movie.
VRUsageExportInfo VRUsageExportInfo::FromExportParam(const VRExportParam& param) {
  VRUsageExportInfo info;
  if (param.sourcePath) info.sourcePath = std::u16string(param.sourcePath->View());
  info.formatCode = param.formatCode;
  info.outputType = param.projectionMode;
  info.outputWidth = param.outputWidth;
  info.outputHeight = param.outputHeight;
  info.pan = param.pan;
  info.tilt = param.tilt;
  info.roll = param.roll;
  info.lensMask = param.lensMask != 0;
  info.dlUpscale = param.upscale != 0;
  // The lens calibration is applied only when the parallax correction is on.
  info.parallax = param.calibrationValid != 0;
  // The stabilisation switch, data mode and correction value are the
  // anti-VR-sickness switch, its kind and its sub-mode.
  info.antiVR = param.stabilisation != 0;
  info.antiVRKind = param.stabilisationMode2;
  info.antiVRSubMode = param.stabilisationMode;
  info.sharpening = param.rawParameter && param.rawParameter->sharpness2 != 0;
  // A copy of the settings rather than a second owner of the same object: the entry waits in a
  // queue, and later assignments to the export's settings must not change what is counted.
  if (param.rawParameter) info.raw = std::make_shared<VRRAWMovieParameter>(*param.rawParameter);
  const VRProcessorSetting processor = param.GetProcessorSetting();
  info.rawOnGpu = processor.mode == 2 && processor.useForRaw;
  // The side-by-side arrangement of the 3D outputs is the export's 3D mode.
  info.mode3D = param.stereoArrangement;
  return info;
}

// 0 matches no case in the projection switches of the export counters, so other categories are not
// counted there.
std::int32_t VRUsageExportInfo::ProjectionKind(std::int32_t clipCategory) {
  return clipCategory >= 1 && clipCategory <= 3 ? clipCategory : 0;
}

bool VRUsageExportInfo::ProjectionIsCentral(std::int32_t clipCategory, bool equirectangular) {
  // Lens kind 2 is always converted to equirectangular.
  return (clipCategory == 1 || clipCategory == 3) && !equirectangular;
}

VRUsageExportInfo VRUsageExportInfo::FromExportItem(const VRExportParam& param, const MediaFileInfo& clip,
                                                    bool equirectangular) {
  VRUsageExportInfo info = FromExportParam(param);
  // Uses find because the clip is const; a property that was not recorded gives an empty text.
  const auto property = [&clip](std::uint32_t key) {
    const auto found = clip.propertyMap.find(key);
    return found == clip.propertyMap.end() ? std::u16string() : found->second;
  };
  info.cameraName = property(kClipPropertyModelName);
  info.lensName = property(kClipPropertyLens);
  info.gammaSetting = property(kVRPropertyGamma);
  info.projection = ProjectionKind(clip.clipCategory);
  info.projectionCentral = ProjectionIsCentral(clip.clipCategory, equirectangular);
  constexpr std::int32_t kFirst2DOutput = 100;
  constexpr std::int32_t k2DLens = 3;
  info.twoD = param.projectionMode >= kFirst2DOutput || clip.clipCategory == k2DLens;
  // A raw clip's own development is the one its side-car holds before
  // anything was developed for it: the colour temperature, shift and ISO
  // speed the clip opens with. Left at 0, an export that keeps them would
  // count as an edit of each.
  if (clip.kind == kClipKindRawMovie) {
    const SideCarDevelopParams recorded;
    info.clipColorTemperature = static_cast<std::uint32_t>(recorded.colorTemperature);
    // Doubling turns half steps into whole numbers, so a shift of 1.5 is held as 3.
    // CountMovieExport doubles the export's shift the same way before comparing.
    info.clipWBShiftDoubled = static_cast<std::int32_t>(recorded.whiteBalanceShift * 2.0);
    info.clipISOSpeed = static_cast<std::uint32_t>(recorded.isoSpeed);
  }
  return info;
}

// ---- The controller --------------------------------------------------------

VRUsageSurveyController::VRUsageSurveyController(VRUsageSurveyOwner* owner) : m_owner(owner) {
  // Without an owner the members keep their defaults, and the methods that need the usage record
  // test it for null.
  if (m_owner == nullptr) return;
  m_capability = m_owner->SurveyProcessorCapability();
  if (AppModel* app = m_owner->SurveyAppModel()) {
    // A plain pointer into the application model, which keeps ownership. The PC thread gets the
    // same pointer, and the destructor ends its use.
    m_collection = app->collectionModel.get();
    m_workingMode = app->CurrentMode;
  }
}

VRUsageSurveyController::~VRUsageSurveyController() {
  // Nothing to wait for when Initialize did not run, the survey is off or the thread could not be
  // started.
  if (!m_pcThread.joinable()) return;
  bool finished = false;
  {
    // The thread takes the same lock before it stores. Once abandoned is set here, it can no
    // longer begin to write into the record, so the record may go away while a slow query is still
    // running.
    const std::lock_guard<std::mutex> lock(m_pcState->lock);
    finished = m_pcState->finished;
    m_pcState->abandoned = true;
  }
  // A thread stuck in a query keeps only the shared state alive.
  if (finished)
    m_pcThread.join();
  else
    m_pcThread.detach();
}

void VRUsageSurveyController::Initialize(bool disabled) {
  // A second call would assign to m_pcThread while it may still be joinable, which ends the
  // program.
  if (m_initialized) return;
  m_initialized = true;
  m_disabled = disabled;
  if (m_disabled) return;

  std::string folder;
  // Without a temporary folder the report path stays empty and WriteReport does nothing, but
  // counting and the PC query go on.
  if (hlx::fs::GetUserTemporaryFolder(folder)) {
    const std::u16string name = ReportFileName();
    if (!name.empty()) {
      m_reportPath = hlx::text::Utf8ToUtf16(folder) + u"/" + name;
      // Puts a document without entries in place at once, since none of the values have been
      // gathered yet.
      WriteReport(true);
    }
  }

  // The thread works on copies of these three and not on the controller itself, so it can be
  // detached and outlive it.
  std::shared_ptr<PCThreadState> state = m_pcState;
  CollectionModel* record = m_collection;
  std::function<VRPCInformation()> collect = collectPCInformation;
  try {
    m_pcThread = std::thread([state, record, collect] {
      // The slow query runs outside the lock, so the destructor and SendSurveyData can still take
      // the lock and decide to stop waiting.
      const VRPCInformation information = collect ? collect() : VRPCInformation();
      const std::lock_guard<std::mutex> lock(state->lock);
      if (!state->abandoned && record != nullptr) StorePCInformation(information, *record);
      // Set even when the result was dropped or there is no record: it means that the thread has
      // done its work, not that values were stored.
      state->finished = true;
      state->changed.notify_all();
    });
  } catch (const std::system_error&) {
    // With no thread running, nobody else would set this flag, and SendSurveyData would wait out
    // its full time.
    const std::lock_guard<std::mutex> lock(m_pcState->lock);
    m_pcState->finished = true;
  }

  if (m_collection != nullptr) {
    // 4,294,967,296 divided by 1000 is 4,294,967 and reaches the limit of 4,000,000; 3,221,225,472
    // gives 3,221,225 and does not. No known capability counts as not enough.
    const bool enough = m_capability != nullptr && m_capability->deviceMemory / 1000 >= kGpuAccelerationKilobytes;
    m_collection->AvailableGpuAcceleration = enough ? u"yes" : u"no";
  }
}

void VRUsageSurveyController::SetSurveyProgramPath(std::u16string_view path) { m_programPath = path; }

bool VRUsageSurveyController::PCInformationFinished() const {
  const std::lock_guard<std::mutex> lock(m_pcState->lock);
  return m_pcState->finished;
}

// The common gate for text counts: a disabled survey, a number past the last map and map 2 are
// ignored without a word. CollectReportValues reads no map 2 either. An empty text is counted.
void VRUsageSurveyController::CountText(std::size_t map, const std::u16string& text) {
  if (m_disabled || map >= kTextMapCount || map == 2) return;
  m_maps[map].Count(text);
}

std::u16string VRUsageSurveyController::MostFrequentText(std::size_t map) const {
  return map < kTextMapCount ? m_maps[map].MostFrequent() : std::u16string();
}

void VRUsageSurveyController::RemoveText(std::size_t map, const std::u16string& text) {
  if (map < kTextMapCount) m_maps[map].Remove(text);
}

// Only kind 1 is treated as a movie. The reader is a replaceable function, and if it is unset or
// fails, the clip leaves no trace in the counts.
void VRUsageSurveyController::CountClipPreview(const std::u16string& path, std::int32_t kind) {
  if (m_disabled) return;
  const bool movie = kind == 1;
  VRUsageClipFacts facts;
  if (!readClipFacts || !readClipFacts(path, movie, facts)) return;
  CountText(0, facts.cameraName);
  CountText(1, facts.lensName);
  CountText(10, facts.cameraSerialNumber);
  CountText(11, facts.lensSerialNumber);
  const std::u16string size = SizeText(facts.width, facts.height);
  if (!facts.hasLensMetadata && m_collection != nullptr) ++m_collection->NoLensMetaClipNum;
  if (movie) {
    // Multiplies before dividing to keep the precision: 300 frames * 1001 / 30000 gives 10 whole
    // seconds. A rate of 0 gives 0 instead of a division by zero.
    const std::uint64_t seconds = facts.rate == 0 ? 0 : facts.frameCount * facts.scale / facts.rate;
    CountText(8, Decimal(static_cast<std::int64_t>(seconds)));
    // Movies use map 3 and stills map 5, so each has its own most frequent size; the codec map
    // below is shared by both.
    CountText(3, size);
    CountText(4, FrameRateText(facts.rate, facts.scale));
    CountText(16, AudioTypeText(facts));
  } else {
    CountText(5, size);
  }
  CountText(6, CodecText(facts.videoCodec));
}

// New counts replace whatever is still pending instead of adding to it. Those that depend on the
// mode stay pending until TransferModeCounts finds their mode active.
void VRUsageSurveyController::SetListCounts(const ListCounts& counts) {
  if (m_disabled || m_collection == nullptr) return;
  m_pending = counts;
  CollectionModel& record = *m_collection;
  // Counts of either mode, taken over at once.
  constexpr std::pair<std::size_t, Counter> kAlways[] = {
      {4, &CollectionModel::VMode_All_I},
      {5, &CollectionModel::VMode_IPB},
      {6, &CollectionModel::VMode_RAW},
      {7, &CollectionModel::VMode_Timelapse},
      {8, &CollectionModel::NuvelOnFFCamera},
      {9, &CollectionModel::BraskOnFFCamera},
      {10, &CollectionModel::ListCameraDlusStillNum},
      {15, &CollectionModel::ListVRClearModeMovieNum},
      {16, &CollectionModel::ListVRClearModeStillNum},
  };
  for (const auto& [index, counter] : kAlways) {
    record.*counter += m_pending[index];
    // Cleared as soon as it is added, so an index taken over here cannot be counted again.
    m_pending[index] = 0;
  }
  TransferModeCounts();
}

void VRUsageSurveyController::SetWorkingMode(std::int32_t mode) {
  if (m_disabled) return;
  m_workingMode = mode;
  // Takes over the counts that were waiting for this mode.
  TransferModeCounts();
}

void VRUsageSurveyController::TransferModeCounts() {
  if (m_collection == nullptr) return;
  // Adds one pending count to several counters and clears it after the last of them. With 4
  // pending at index 12, ListMovie3DNum and ListMovieNum both grow by 4, and the next call adds 0.
  auto take = [this](std::size_t index, std::initializer_list<Counter> counters) {
    for (Counter counter : counters) m_collection->*counter += m_pending[index];
    m_pending[index] = 0;
  };
  // Read at the moment of the transfer. In the 2D display the 3D count stays pending, and the
  // other way round, until a later transfer finds that display active.
  const bool twoD = Is2DDisplay();
  if (m_workingMode == kVRVideoMode) {
    take(0, {&CollectionModel::UnSupportVRLensClipNum});
    if (twoD)
      take(11, {&CollectionModel::ListMovie2DNum, &CollectionModel::ListMovieNum});
    else
      take(12, {&CollectionModel::ListMovie3DNum, &CollectionModel::ListMovieNum});
  } else if (m_workingMode == kVRImageMode) {
    // Indexes 0 and 1 hold the unsupported clips of the movie and the still list; both add to the
    // same counter.
    take(1, {&CollectionModel::UnSupportVRLensClipNum});
    take(2, {&CollectionModel::LMDCnvJPGNum});
    take(3, {&CollectionModel::OthCnvJPGNum});
    if (twoD)
      take(13, {&CollectionModel::ListStill2DNum, &CollectionModel::ListStillNum});
    else
      take(14, {&CollectionModel::ListStill3DNum, &CollectionModel::ListStillNum});
  }
}

// Without an application model or list model the display counts as 3D.
bool VRUsageSurveyController::Is2DDisplay() const {
  const AppModel* app = m_owner != nullptr ? m_owner->SurveyAppModel() : nullptr;
  return app != nullptr && app->categorizeListModel && app->categorizeListModel->Is2DFormat;
}

bool VRUsageSurveyController::ProcessorIsGpu() const {
  const AppModel* app = m_owner != nullptr ? m_owner->SurveyAppModel() : nullptr;
  return app != nullptr && app->menuModel && app->menuModel->processor == 1;
}

std::u16string VRUsageSurveyController::VersionText() const {
  const AppModel* app = m_owner != nullptr ? m_owner->SurveyAppModel() : nullptr;
  return app != nullptr ? app->versionText : std::u16string();
}

void VRUsageSurveyController::SetMovieExportList(std::vector<VRUsageExportInfo> infos,
                                                 std::vector<std::int32_t> durations) {
  if (m_disabled) return;
  // Replaces the waiting exports together with their durations. The two queues are matched by
  // position alone, so the durations must be in the order of the exports.
  m_movieExports.assign(std::make_move_iterator(infos.begin()), std::make_move_iterator(infos.end()));
  m_durations.assign(durations.begin(), durations.end());
}

void VRUsageSurveyController::SetStillExportList(std::vector<VRUsageExportInfo> infos) {
  if (m_disabled) return;
  m_stillExports.assign(std::make_move_iterator(infos.begin()), std::make_move_iterator(infos.end()));
}

// Missing settings count as conversion on, which is also the default of FromExportItem.
bool VRUsageSurveyController::EquirectangularConversion() const {
  const AppModel* app = m_owner != nullptr ? m_owner->SurveyAppModel() : nullptr;
  return app == nullptr || !app->settingModel || app->settingModel->Equirectangle;
}

void VRUsageSurveyController::PushMovieExport(VRUsageExportInfo info) {
  if (!m_disabled) m_movieExports.push_back(std::move(info));
}

void VRUsageSurveyController::PushStillExport(VRUsageExportInfo info) {
  if (!m_disabled) m_stillExports.push_back(std::move(info));
}

// Durations are used up by movie exports; still exports do not take any.
void VRUsageSurveyController::PushExportDuration(std::int32_t seconds) {
  if (!m_disabled) m_durations.push_back(seconds);
}

// Takes the oldest waiting export of the kind, so exports have to be reported in the order they
// were queued. A call with an empty queue counts nothing.
void VRUsageSurveyController::CountExport(bool isMovie) {
  if (m_disabled || m_collection == nullptr) return;
  std::deque<VRUsageExportInfo>& queue = isMovie ? m_movieExports : m_stillExports;
  if (queue.empty()) return;
  // Moved out before pop_front, which destroys the element that a reference would still point to.
  const VRUsageExportInfo info = std::move(queue.front());
  queue.pop_front();
  if (isMovie)
    CountMovieExport(info);
  else
    CountStillExport(info);
}

// Relies on CountExport having checked that the record exists. An export can raise many counters,
// but it takes at most one duration.
void VRUsageSurveyController::CountMovieExport(const VRUsageExportInfo& info) {
  CollectionModel& r = *m_collection;
  ++r.EXP_FromVideoFileNum;
  const std::uint32_t kind = GetMediaFileKind(info.sourcePath.c_str());
  if (kind == kMediaFileKindMP4) ++r.EXP_FromMP4FileNum;
  if (kind == kMediaFileKindKRX) {
    ++r.EXP_FromKRXFileNum;
    // The conditional yields the counter itself and not a copy, so the increment reaches the
    // chosen member. The same form is used further down.
    ++(info.rawOnGpu ? r.EXP_RawUseGpuNum : r.EXP_RawUseCpuNum);
  }
  // Camera and lens are joined into one text, so that the pair is ranked and not each name alone.
  CountText(18, info.cameraName + u" @ " + info.lensName);

  // The edits can be judged only for a KRX source whose settings came along; the clip's own values
  // are the baseline.
  if (kind == kMediaFileKindKRX && info.raw) {
    const KrxDevelopRecord& d = info.raw->develop;
    const std::uint32_t whiteBalance = d.words[kDevWhiteBalance];
    // Both sides are in half steps: an export shift of 1.5 becomes 3 and equals a recorded 3, so
    // it is no edit. The cast drops anything finer than a half step.
    const bool shiftEdited = static_cast<std::int32_t>(d.FloatAt(kDevShift) * 2.0f) != info.clipWBShiftDoubled;
    const bool kelvinEdited = d.words[kDevKelvin] != info.clipColorTemperature;
    // Mode 3 alone is not enough: a point must have been chosen and must have given a result.
    const bool clickEdited = whiteBalance == 3 && ClickPointSet(d) && ClickValueSet(d);
    // Raised at most once per export. With mode 2 and both temperature and shift changed, this
    // counter and the shift counter grow by 1 each.
    if ((whiteBalance == 2 && (kelvinEdited || shiftEdited)) || clickEdited) ++r.EXP_WhiteBalanceEdit;
    if (whiteBalance == 2 && shiftEdited) ++r.EXP_WBShiftEdit;
    if (clickEdited) ++r.EXP_ClickWhiteBalanceEdit;
    // The speeds are compared only in setting 2; in other settings the stored speed is not looked
    // at.
    if (d.words[kDevISOSetting] == 2 && d.words[kDevISOSpeed] != info.clipISOSpeed) ++r.EXP_ISOEdit;
    if (d.FloatAt(kDevBrightness) != 0.0f) ++r.EXP_BrightnessEdit;
    if (d.words[kDevNoiseReduction] != 0) ++r.EXP_NREdit;
    // Sharpness counts as edited only when it is switched on and at least one of the three words
    // differs from its unedited value of 0, 5 or 2.
    if (info.raw->sharpness2 != 0 &&
        (d.words[kDevSharpness] != 0 || d.words[kDevSharpness1] != 5 || d.words[kDevSharpness2] != 2))
      ++r.EXP_SharpnessEdit;
    // The value 2 here and the value 5 for gamma below mean unedited; anything else counts as an
    // edit, without comparing with the clip.
    if (d.words[kDevColourSpace] != 2) ++r.EXP_ColorSpaceEdit;
    if (d.words[kDevGamma] != 5) ++r.EXP_GammaEdit;
  }

  if (!info.parallax) ++r.EXP_ParallaxOffNum;
  if (info.pan != 0) ++r.EXP_PanNonZeroNum;
  if (info.tilt != 0) ++r.EXP_TiltNonZeroNum;
  if (info.roll != 0) ++r.EXP_RollNonZeroNum;
  if (!info.lensMask) ++r.EXP_LensMaskOffNum;
  // Map 7 takes the sizes of movies and stills alike, while map 19 below takes 2D movies alone.
  CountText(7, SizeText(info.outputWidth, info.outputHeight));
  if (info.twoD) {
    ++r.EXP_2DNum;
    CountText(19, SizeText(info.outputWidth, info.outputHeight));
  }

  // The chain raises one format counter at most; DPX also raises the one for its bit depth. A
  // format that fits no branch is not counted.
  const VRExportFormatTraits format = GetExportFormatTraits(info.formatCode);
  if (format.IsDPX()) {
    ++r.EXP_DPXNum;
    ++(format.bitDepth == 10 ? r.EXP_DPX10bitNum : r.EXP_DPX16bitNum);
  } else if (format.codec == VRExportCodec::H264) {
    ++r.EXP_H264Num;
  } else if (format.IsHEVC10()) {
    ++r.EXP_HEVCforEditNum;
  } else if (format.IsHEVC8()) {
    ++r.EXP_HEVCNum;
  }
  // The LUT choice is offered for the 8-bit MP4 formats only.
  const std::int32_t gamma = NumberOf(info.gammaSetting);
  if (gamma >= 1001 && gamma <= 1003 && format.IsMP4() && format.bitDepth == 8)
    ++(format.lutForNonBT709 ? r.EXP_QlogLutOn : r.EXP_QlogLutOff);

  // The 3D types keep their widths in separate maps (15, 14 and 13), so the report can give the
  // usual width for each trimming. Types 102 to 105 have no counter and add only the trimming's
  // text to map 20.
  switch (info.outputType) {
    case 1: ++r.EXP_VR180Num; break;
    case 2:
    case 3: ++r.EXP_VR360Num; break;
    // 3D trimmed: the trimming's text and the output width by trimming.
    case 4:
      ++r.EXP_3DNum;
      ++r.EXP_3DTrmNoneNum;
      CountText(12, LoadResString(kTextTrimNone));
      CountText(15, Decimal(info.outputWidth));
      break;
    case 5:
      ++r.EXP_3DNum;
      ++r.EXP_3DTrm8_9Num;
      CountText(12, LoadResString(kTextTrim8x9));
      CountText(14, Decimal(info.outputWidth));
      break;
    case 6:
      ++r.EXP_3DNum;
      ++r.EXP_3DTrm16_9Num;
      CountText(12, LoadResString(kTextTrim16x9));
      CountText(13, Decimal(info.outputWidth));
      break;
    case 100: ++r.EXP_2D180Num; break;
    case 101: ++r.EXP_2D360Num; break;
    case 102: CountText(20, LoadResString(kTextTrim16x9)); break;
    case 103: CountText(20, LoadResString(kTextTrim9x16)); break;
    case 104: CountText(20, LoadResString(kTextTrim4x3)); break;
    case 105: CountText(20, LoadResString(kTextTrimFull)); break;
    default: break;
  }
  if (info.mode3D == 0) ++r.EXP_3DMode1Num;
  if (info.mode3D == 1) ++r.EXP_3DMode2Num;
  if (info.sharpening) ++r.EXP_SharpnessOnNum;
  if (info.dlUpscale) ++r.EXP_DlgDlupOnNum;
  if (info.antiVR) {
    ++r.EXP_AntiVROnNum;
    // Kinds 2 and 3 ignore the sub-mode. Kind 1 and the remaining kinds are split by it, with
    // sub-mode 2 going to the first counter and 1 to the second.
    switch (info.antiVRKind) {
      case 2:
        ++r.EXP_AntiVRHybridNum;
        ++r.EXP_AntiVRHybridPM1Num;
        break;
      case 3:
        ++r.EXP_AntiVRHybridNum;
        ++r.EXP_AntiVRHybridPM2Num;
        break;
      case 1:
        ++r.EXP_AntiVRPictureNum;
        if (info.antiVRSubMode == 2) ++r.EXP_AntiVRMode1Num;
        if (info.antiVRSubMode == 1) ++r.EXP_AntiVRMode2Num;
        break;
      default:
        if (info.antiVRSubMode == 2) ++r.EXP_AntiVRHybridPS1Num;
        if (info.antiVRSubMode == 1) ++r.EXP_AntiVRHybridPS2Num;
        break;
    }
  }
  switch (info.projection) {
    case 1: ++(info.projectionCentral ? r.EXP_F2CentralNum : r.EXP_F2EquirectNum); break;
    case 2: ++(info.projectionCentral ? r.EXP_S2CentralNum : r.EXP_S2EquirectNum); break;
    case 3: ++r.EXP_F2EquirectNum; break;
    default: break;
  }

  // The front duration belongs to this export, so it is removed even though only its class and
  // text are kept. 120 seconds count as within two minutes, 121 as over. An export without a
  // duration skips this part.
  if (!m_durations.empty()) {
    const std::int32_t seconds = m_durations.front();
    m_durations.pop_front();
    ++(seconds < kTwoMinuteExportSeconds ? r.EXP_Within2MinNum : r.EXP_2MinOverSuccessNum);
    CountText(9, Decimal(seconds));
  }
}

// Shares the orientation, parallax, lens mask and camera counts with movies; output types,
// projections and 2D sizes have counters or maps of their own.
void VRUsageSurveyController::CountStillExport(const VRUsageExportInfo& info) {
  CollectionModel& r = *m_collection;
  ++r.EXP_FromStilFileNum;
  CountText(18, info.cameraName + u" @ " + info.lensName);
  if (!info.parallax) ++r.EXP_ParallaxOffNum;
  if (info.pan != 0) ++r.EXP_PanNonZeroNum;
  if (info.tilt != 0) ++r.EXP_TiltNonZeroNum;
  if (info.roll != 0) ++r.EXP_RollNonZeroNum;
  if (!info.lensMask) ++r.EXP_LensMaskOffNum;
  // The size comes from the resolution setting with a height of half the width: index 4 gives
  // "4096x2048". An unknown index is counted as "0x0".
  const std::int64_t width = VRUsageStillWidth(info.stillResolutionIndex);
  CountText(7, SizeText(width, width / 2));
  if (info.twoD) {
    ++r.EXP_2DStillNum;
    CountText(21, SizeText(info.outputWidth, info.outputHeight));
  }
  switch (info.outputType) {
    case 1: ++r.EXP_VR180Still_Num; break;
    case 2:
    case 3: ++r.EXP_VR360Still_Num; break;
    case 4:
    case 5:
    case 6: ++r.EXP_3DStill_Num; break;
    case 100: ++r.EXP_2D180StillNum; break;
    case 101: ++r.EXP_2D360StillNum; break;
    case 102: CountText(22, LoadResString(kTextTrim16x9)); break;
    case 103: CountText(22, LoadResString(kTextTrim9x16)); break;
    case 104: CountText(22, LoadResString(kTextTrim4x3)); break;
    case 105: CountText(22, LoadResString(kTextTrimFull)); break;
    default: break;
  }
  switch (info.projection) {
    case 1: ++(info.projectionCentral ? r.EXP_F2CentralStillNum : r.EXP_F2EquirectStillNum); break;
    case 2: ++(info.projectionCentral ? r.EXP_S2CentralStillNum : r.EXP_S2EquirectStillNum); break;
    case 3: ++r.EXP_F2EquirectStillNum; break;
    default: break;
  }
}

// Meant to run once per report: the top-three step removes texts from maps 17 and 18, so a second
// call without new counts would give the next ones in rank. SendSurveyData clears all maps
// afterwards.
void VRUsageSurveyController::CollectReportValues() {
  if (m_collection == nullptr) return;
  CollectionModel& r = *m_collection;
  constexpr std::pair<std::size_t, std::u16string CollectionModel::*> kTexts[] = {
      {0, &CollectionModel::MostCameraName},
      {1, &CollectionModel::MostLensName},
      {3, &CollectionModel::MostVideoSize},
      {4, &CollectionModel::MostVideoFps},
      {5, &CollectionModel::MostStillSize},
      {6, &CollectionModel::MostCodec},
      {7, &CollectionModel::EXP_MostSize},
      {8, &CollectionModel::MostVideoTime},
      {9, &CollectionModel::EXP_MostLongestTime},
      {10, &CollectionModel::MostCameraSerialNumber},
      {11, &CollectionModel::MostLensSerialNumber},
      {12, &CollectionModel::EXP_Most3DTrmSetting},
      {16, &CollectionModel::MostAudioType},
  };
  for (const auto& [map, member] : kTexts) r.*member = MostFrequentText(map);
  // These maps hold widths as decimal texts. An empty map gives 0, which AddNumber leaves out of
  // the report.
  r.EXP_MostSize3DTrm16_9 = NumberOf(MostFrequentText(13));
  r.EXP_MostSize3DTrm8_9 = NumberOf(MostFrequentText(14));
  r.EXP_MostSize3DTrmNone = NumberOf(MostFrequentText(15));
  // The three most frequent, each taken out before the next is read.
  auto topThree = [this](std::size_t map, std::u16string& first, std::u16string& second, std::u16string& third) {
    // Counts of A 5, B 3 and C 3 give A, B and C in this order. With fewer than three texts the
    // remaining slots become empty and their keys are left out.
    for (std::u16string* slot : {&first, &second, &third}) {
      *slot = MostFrequentText(map);
      RemoveText(map, *slot);
    }
  };
  topThree(17, r.ListCameraLens_1, r.ListCameraLens_2, r.ListCameraLens_3);
  topThree(18, r.EXP_CameraLens_1, r.EXP_CameraLens_2, r.EXP_CameraLens_3);
  r.EXP_MostSize2D = MostFrequentText(19);
  r.EXP_MostSizeTrm2D = MostFrequentText(20);
  r.EXP_MostSize2DStill = MostFrequentText(21);
  r.EXP_MostSizeTrm2DStill = MostFrequentText(22);
}

// Takes the state's lock, which is not recursive, so the caller must not hold it.
void VRUsageSurveyController::AddReportEntries(CXMLUsageSurvey& report) {
  if (m_collection == nullptr) return;
  const CollectionModel& r = *m_collection;
  // The PC values may be stored by the PC thread meanwhile.
  const std::lock_guard<std::mutex> lock(m_pcState->lock);
  for (const CollectionModelField& field : CollectionModel::Fields()) {
    // A field whose key is not in the table gives -1, which the Add methods refuse, so it is
    // skipped.
    const std::int32_t key = CXMLUsageSurvey::KeyNumber(field.key);
    // A field holds a pointer to a text member or to a number member. The lambda is compiled for
    // each type, and if constexpr drops the branch that would not fit.
    std::visit(
        [&](auto member) {
          const auto& value = r.*member;
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::u16string>) {
            report.AddText(key, value);
          } else if (value >= 0) {  // a negative counter counts nothing
            report.AddNumber(key, static_cast<std::uint64_t>(value));
          }
        },
        field.member);
  }
  // Read from the menu when the report is made, not from a counter in the record.
  report.AddUtf8(CXMLUsageSurvey::KeyNumber("UI_LastCpuGpuSetting"), ProcessorIsGpu() ? "GPU" : "CPU");
  // A fixed text, added this way because AddNumber takes unsigned values and cannot write -1.
  report.AddUtf8(CXMLUsageSurvey::KeyNumber("EXP_AntiVRChaseModeNum"), "-1");
}

// Without an application model the version is empty and so is the text, whatever has been counted.
std::string VRUsageSurveyController::ReportText(bool headerOnly) {
  CXMLUsageSurvey report(VersionText());
  if (!headerOnly) AddReportEntries(report);
  return report.RenderText();
}

// False covers a disabled survey and a missing path as well as a failed write.
bool VRUsageSurveyController::WriteReport(bool headerOnly) {
  if (m_disabled || m_reportPath.empty()) return false;
  return ReplaceFile(hlx::text::Utf16ToUtf8(m_reportPath), ReportText(headerOnly));
}

void VRUsageSurveyController::WriteReportIfMissing() {
  if (m_disabled || m_reportPath.empty()) return;
  struct stat status {};
  // lstat looks at the path itself, so a link counts as present even if its target is gone. Any
  // error is taken to mean that the report is missing.
  if (::lstat(hlx::text::Utf16ToUtf8(m_reportPath).c_str(), &status) == 0) return;
  WriteReport(false);
}

// Starts the program and returns without waiting for it; true means started, not that the program
// succeeded.
bool VRUsageSurveyController::RunSurveyProgram(std::string_view argument) {
  if (m_disabled) return false;
  std::string path;
  std::vector<std::string> arguments;
  if (!SurveyProgramCommand(m_programPath, argument, m_reportPath, path, arguments)) {
    DebugPrint("VRUsageSurveyController: no survey program to start\n");
    return false;
  }
  pid_t child = -1;
  if (!hlx::process::SpawnTrusted(path, arguments, &child)) return false;
  // The program may read the report after this process has ended: the next
  // start's clean-up keeps the folder while the program runs.
  const std::string report = hlx::text::Utf16ToUtf8(m_reportPath);
  const std::size_t slash = report.rfind('/');
  // "/tmp/a/r.xml" gives the folder "/tmp/a". A path without a slash, or with only the leading
  // one, names no folder to keep and is skipped.
  if (slash != std::string::npos && slash > 0) hlx::fs::KeepFolderForProcess(report.substr(0, slash), child);
  return true;
}

bool VRUsageSurveyController::ChangeAgreementStatus() {
  // With the survey off there is nothing to start.
  if (m_disabled) return true;
  // The program receives the report's path, so a report has to exist before the start; one that is
  // already there is left as it is.
  WriteReportIfMissing();
  return RunSurveyProgram("ChangeAgreementStatus");
}

// The order matters: wait for the PC values, move the tallies into the record, write the report,
// start the program, and only then clear.
void VRUsageSurveyController::SendSurveyData() {
  if (!m_disabled && m_initialized) {
    {
      // The inner block releases the lock before WriteReport, because AddReportEntries locks the
      // same mutex again.
      std::unique_lock<std::mutex> lock(m_pcState->lock);
      // The predicate covers a thread that finished before the wait began. On a timeout, abandoned
      // keeps late values from being stored while the report is built.
      if (!m_pcState->changed.wait_for(lock, pcInformationWait, [this] { return m_pcState->finished; }))
        m_pcState->abandoned = true;  // the PC keys stay as they are: empty
    }
    CollectReportValues();
    WriteReport(false);
    RunSurveyProgram("SendData_HLX");
  }
  // Runs for a disabled survey too. The texts and waiting exports are dropped, while the number
  // counters in the usage record are not reset here.
  for (VRUsageTextCounts& map : m_maps) map.Clear();
  m_movieExports.clear();
  m_stillExports.clear();
  m_durations.clear();
}

std::unique_ptr<VRUsageSurveyControl> VRMakeUsageSurveyController(VRUsageSurveyOwner& owner) {
  // Gives a null pointer when there is no memory for the controller, so the caller has to test the
  // result.
  return std::unique_ptr<VRUsageSurveyControl>(new (std::nothrow) VRUsageSurveyController(&owner));
}
