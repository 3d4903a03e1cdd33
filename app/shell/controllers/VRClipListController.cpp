// The clip list controller: construction, the building blocks of a scan,
// the full scan, the clip array and the usage counts.
#include "app/shell/controllers/VRClipListController.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/clips/VRClip.h"
#include "app/clips/VRThumbnailCache.h"
#include "app/clips/VRThumbnailThread.h"
#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitRAWMovieHeaders.h"
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {

// Raw image information items of the SDK: the chromatic-aberration and the
// peripheral-illumination corrections are available.
constexpr std::uint32_t kKrxItemChromaticAberration = 0x01060018;
constexpr std::uint32_t kKrxItemAmbientLight = 0x01060009;

// Stabilisation status values of the clip cell.
constexpr std::int32_t kStabStatusNone = -2;
constexpr std::int32_t kStabStatusNoParams = -1;
constexpr std::int32_t kStabStatusOn = 13;
constexpr std::int32_t kStabStatusOff = 14;
constexpr std::uint32_t kStabCompatible = 0x80000000u;
constexpr std::uint32_t kStabCompatibleWithParams = 0x80000001u;
// The scan analyses the stabilisation queue keeps at most.
constexpr std::size_t kRememberedAnalyses = 65536;

// Card folders nest only through card-named subfolders. Links are not
// followed, so the walk cannot loop; this depth stops an absurdly deep tree.
constexpr std::int32_t kMaxCardDepth = 16;

constexpr std::u16string_view kMovieExtensions[] = {u"MP4", u"KRX"};
constexpr std::u16string_view kStillExtensions[] = {u"JPG", u"JPEG"};

// The entry's file name as UTF-16, or nothing when its bytes are not UTF-8
// (the library's own conversion would throw on them).
std::optional<std::u16string> NameOfEntry(const fs::path& path) {
  // A copy: filename() is a temporary, and its bytes end with it.
  const std::string bytes = path.filename().native();
  std::u16string name = hlx::text::Utf8ToUtf16(bytes);
  if (hlx::text::Utf16ToUtf8(name) != bytes) return std::nullopt;
  return name;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (hlx::text::AsciiLower(a[i]) != hlx::text::AsciiLower(b[i])) return false;
  return true;
}

// "name.EXT" with the extension compared ignoring ASCII case, as the
// file system of a card (and the pattern "*.EXT") would.
bool HasExtension(std::u16string_view name, std::u16string_view extension) {
  if (name.size() < extension.size() + 1) return false;
  const std::size_t dot = name.size() - extension.size() - 1;
  return name[dot] == u'.' && EqualsIgnoringAsciiCase(name.substr(dot + 1), extension);
}

std::u16string LastComponent(std::u16string_view folder) {
  while (folder.size() > 1 && folder.back() == u'/') folder.remove_suffix(1);
  const std::size_t slash = folder.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? folder : folder.substr(slash + 1));
}

std::u16string ValueText(const VRAnalyzeClipMetaData& reader, std::u16string_view key, bool& present) {
  CUSharedPtr<CUObject> value = reader.GetValue(CUStringWin::CreateWithText(key));
  const auto* text = dynamic_cast<const CUStringWin*>(value.Get());
  present = text != nullptr;
  return present ? std::u16string(text->View()) : std::u16string();
}

std::u16string PropertyOr(const MediaFileInfo& record, std::uint32_t key) {
  const auto it = record.propertyMap.find(key);
  return it == record.propertyMap.end() ? std::u16string() : it->second;
}

// The main properties of a range of entries, each worker pulling the next
// entry from one counter: the cost of a file varies by kind and size.
class MainPropertyTask final : public MyThreadTask {
 public:
  using Entry = std::function<void(std::size_t)>;
  MainPropertyTask(std::size_t count, Entry entry) : count_(count), entry_(std::move(entry)) {}
  int GetTotalCount() override { return static_cast<int>(count_); }
  // One slice per worker; each takes entries until none is left.
  int GetSliceSize(unsigned int) override { return 0; }
  void RunSlice(int, int) override {
    for (std::size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) entry_(i);
  }

 private:
  const std::size_t count_;
  const Entry entry_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace

bool IsCardFolderName(std::u16string_view folder) {
  const std::u16string last = LastComponent(folder);
  return EqualsIgnoringAsciiCase(last, u"DCIM") || EqualsIgnoringAsciiCase(last, u"KRX") ||
         EqualsIgnoringAsciiCase(last, u"ZRVC");
}

VRClipListCounts VRClipListCountsOf(const std::vector<MediaFileInfo>& movies, const std::vector<MediaFileInfo>& stills,
                                    std::int32_t reason4Count, std::int32_t reason7Count) {
  auto count = [](const std::vector<MediaFileInfo>& list, auto&& predicate) {
    return static_cast<std::int32_t>(std::count_if(list.begin(), list.end(), predicate));
  };
  auto twoD = [](const MediaFileInfo& r) { return r.clipCategory == kVRClipCategory2D; };
  auto other = [](const MediaFileInfo& r) { return r.clipCategory != kVRClipCategory2D; };
  auto clearMode = [](const MediaFileInfo& r) { return r.vrClearMode == 1; };
  return {
      count(movies, [](const MediaFileInfo& r) { return r.isCameraFile; }),
      count(stills, [](const MediaFileInfo& r) { return r.isCameraFile; }),
      count(stills, [](const MediaFileInfo& r) { return r.convertedByLumidesk; }),
      count(stills, [](const MediaFileInfo& r) { return r.convertedByOtherSoftware; }),
      count(movies, [](const MediaFileInfo& r) { return r.videoModeAllI; }),
      count(movies, [](const MediaFileInfo& r) { return r.videoModeIPB; }),
      count(movies, [](const MediaFileInfo& r) { return r.videoModeRaw; }),
      count(movies, [](const MediaFileInfo& r) { return r.videoModeTimelapse; }),
      reason4Count,
      reason7Count,
      count(stills, [](const MediaFileInfo& r) { return r.dlusStill; }),
      count(movies, twoD),
      count(movies, other),
      count(stills, twoD),
      count(stills, other),
      count(movies, clearMode),
      count(stills, clearMode),
  };
}

bool VRProgramClipStabQueue::IsClipStabCompatible(const std::u16string& clipPath) {
  if (const VRMediaStabFacts* facts = CurrentFacts(clipPath)) return facts->modes[2] || facts->modes[3];
  return HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_2) ||
         HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_3);
}

std::optional<std::uint32_t> VRProgramClipStabQueue::CreateOptraAndAskStab(const std::u16string& sideCarPath,
                                                                           std::int32_t mode) {
  // The transform is made for the clip the side-car belongs to.
  const std::u16string clipPath = ClipPathOfSideCar(sideCarPath);
  if (const VRMediaStabFacts* facts = CurrentFacts(clipPath)) {
    // The transform's answer: compatible in the mode, and parameters for
    // it in the clip's stabilisation side-car holding a record per frame.
    // The side-car is looked at now, as the stabilisation may have written
    // it since the analysis.
    if (mode < 1 || mode > 3 || !facts->modes[mode]) return 0u;
    return kStabCompatible |
           (hlx::mediainfo::HasStabParamSidecar(clipPath.c_str(), mode, facts->sampleCount) ? 1u : 0u);
  }
  std::unique_ptr<HLXOptraIF> transform(HLXOptraDLL::CreateCPU(clipPath.c_str(), 1, 1));
  if (!transform) return std::nullopt;
  return transform->IsStabCompatible(static_cast<StabParamMode>(mode));
}

void VRProgramClipStabQueue::RememberAnalysis(const std::u16string& clipPath, const VRMediaStabFacts& facts) {
  // Bounded: a long session over many folders starts afresh now and then.
  if (facts_.size() >= kRememberedAnalyses) facts_.clear();
  facts_[clipPath] = facts;
}

const VRMediaStabFacts* VRProgramClipStabQueue::CurrentFacts(const std::u16string& clipPath) const {
  const auto it = facts_.find(clipPath);
  if (it == facts_.end()) return nullptr;
  const std::optional<VRMediaFileStamp> now = VRMediaFileStampOf(clipPath);
  return now && *now == it->second.stamp ? &it->second : nullptr;
}

std::shared_ptr<VRCategorizeListController> VRCategorizeListController::Create(VRAppControl* owner,
                                                                               hlx::ui::WindowId mainWindow) {
  std::shared_ptr<VRCategorizeListController> controller(new (std::nothrow) VRCategorizeListController(owner));
  if (controller) controller->Initialize(mainWindow);
  return controller;
}

VRCategorizeListController::VRCategorizeListController(VRAppControl* owner_) : BaseControl(owner_, nullptr) {}

void VRCategorizeListController::Initialize(hlx::ui::WindowId mainWindow) {
  if (owner != nullptr) {
    appModel_ = owner->appModel;
    usageController = dynamic_cast<VRClipListUsage*>(owner->usageSurveyController.get());
  }
  if (appModel_ != nullptr) listModel_ = appModel_->categorizeListModel.get();
  stabQueue = std::make_shared<VRProgramClipStabQueue>();
  sideCarReader = VRAnalyzeClipMetaData::Create();
  VRThumbnailCache::GetOrCreateInstance();
  CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::GetOrCreateInstance(mainWindow);
  clipArray = CUMutableArray::Create();
  requireList = VRThumbnailRequireList::Create();
  if (thread && requireList) thread->AddRequester(requireList);
  analysisWorkers = std::clamp<std::uint32_t>(GetWorkerThreadCount(), 1, 4);
}

VRCategorizeListController::~VRCategorizeListController() {
  requireList.reset();
  clipArray = CUSharedPtr<CUMutableArray>();
  sideCarReader = CUSharedPtr<VRAnalyzeClipMetaData>();
}

std::u16string VRCategorizeListController::WorkingFolder() const {
  return appModel_ != nullptr ? appModel_->FolderSelectPath : std::u16string();
}

std::int32_t VRCategorizeListController::WorkingMode() const {
  return appModel_ != nullptr ? appModel_->CurrentMode : kVRVideoMode;
}

const VRCategorizeListController::RecordList* VRCategorizeListController::ShownList() const {
  if (listModel_ == nullptr) return nullptr;
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode) return &listModel_->listMP4;
  if (mode == kVRImageMode) return &listModel_->listJPEG;
  return nullptr;
}

int VRCategorizeListController::ShowMessage(int number) const {
  if (owner != nullptr && owner->showMessage) return owner->showMessage(number);
  DebugPrint("VRCategorizeListController: message %d\n", number);
  return 0;
}

void VRCategorizeListController::ShowMessagesOfBits() {
  // The messages of left-out files come once for each file of a folder:
  // a rescan or a refresh that finds only files already told of is quiet.
  bool newUnsupported = false;
  bool newUnplayable = false;
  for (const LeftOut& file : leftOut_) {
    if (!toldLeftOut_[file.folder].insert(file.key).second) continue;
    newUnsupported = newUnsupported || file.unsupported;
    newUnplayable = newUnplayable || file.unplayable;
  }
  leftOut_.clear();
  if (!newUnsupported) messageBits &= static_cast<std::uint8_t>(~kVRClipBitUnsupported);
  if (!newUnplayable) messageBits &= static_cast<std::uint8_t>(~kVRClipBitUnplayable);
  const std::uint8_t bits = messageBits;
  messageBits = 0;
  if (bits & kVRClipBitUnsupported) ShowScanMessage(51);
  if (bits & kVRClipBitNoLens) ShowScanMessage(44);
  if (bits & kVRClipBitUnplayable) ShowScanMessage(52);
}

void VRCategorizeListController::ShowScanMessage(int number) {
  if (!holdScanMessages_) {
    ShowMessage(number);
    return;
  }
  // Held in their order; the same message once.
  if (std::find(heldMessages_.begin(), heldMessages_.end(), number) == heldMessages_.end())
    heldMessages_.push_back(number);
}

void VRCategorizeListController::HoldScanMessages(bool hold) {
  holdScanMessages_ = hold;
  if (hold) return;
  const std::vector<int> held = std::move(heldMessages_);
  heldMessages_.clear();
  for (const int number : held) ShowMessage(number);
}

void VRCategorizeListController::EnumerateMediaFiles(const std::u16string& folder, std::u16string_view extension,
                                                     RecordList& list, std::int32_t depth,
                                                     std::u16string_view relative) {
  const fs::path root(hlx::text::Utf16ToUtf8(folder));
  std::error_code error;
  fs::directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  // Below depth 1 an entry carries the folders between it and the folder of
  // depth 1, so that its relative path resolves at any depth.
  const std::u16string subFolder = depth >= 2 ? std::u16string(relative) : std::u16string();
  std::vector<fs::path> subFolders;
  bool found = false;
  // The walk ends quietly where the folder cannot be read further (a card
  // pulled out during the scan): what was found so far stays.
  for (; walk != fs::directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    std::error_code status;
    // A name that is not UTF-8 cannot be held as the clip's name, nor
    // opened again by it: such an entry is passed over.
    const std::optional<std::u16string> shown = NameOfEntry(entry.path());
    if (!shown) continue;
    const std::u16string& name = *shown;
    if (entry.is_directory(status)) {
      // Links are not followed into: a link to a parent would never end.
      if (!entry.is_symlink(status)) subFolders.push_back(entry.path());
      continue;
    }
    if (!entry.is_regular_file(status) || !HasExtension(name, extension)) continue;
    const std::uintmax_t size = entry.file_size(status);
    if (status) continue;
    list.push_back(MediaFileInfo::MediaFileInfoFromPath(name, static_cast<std::uint32_t>(size >> 32),
                                                        static_cast<std::uint32_t>(size & 0xFFFFFFFFu), subFolder));
    found = true;
  }
  if (found) std::stable_sort(list.begin(), list.end());
  if (!IsCardFolderName(folder) || depth >= kMaxCardDepth) return;
  std::sort(subFolders.begin(), subFolders.end());
  for (const fs::path& sub : subFolders) {
    const std::u16string name = *NameOfEntry(sub);
    const std::u16string nested = relative.empty() ? name : std::u16string(relative) + u"/" + name;
    EnumerateMediaFiles(folder + u"/" + name, extension, list, depth + 1, nested);
  }
}

void VRCategorizeListController::EnumerateFolder(const std::u16string& folder, RecordList& movies,
                                                 RecordList& stills) {
  for (std::u16string_view extension : kMovieExtensions) EnumerateMediaFiles(folder, extension, movies, 1);
  for (std::u16string_view extension : kStillExtensions) EnumerateMediaFiles(folder, extension, stills, 1);
  // A file still being copied in is judged once complete: left out now, it
  // is new to the scan that follows its completion.
  if (panel == nullptr) return;
  const auto beingWritten = [&](const MediaFileInfo& record) {
    return panel->IsFileBeingWritten(VRJoinClipPath(folder, record.GetFullPath()));
  };
  std::erase_if(movies, beingWritten);
  std::erase_if(stills, beingWritten);
}

void VRCategorizeListController::AnalyzeMainProperties(const std::u16string& folder, RecordList& list) {
  std::vector<std::u16string> paths;
  paths.reserve(list.size());
  for (const MediaFileInfo& record : list) paths.push_back(VRJoinClipPath(folder, record.GetFullPath()));
  std::vector<std::optional<VRMediaStabFacts>> stab(list.size());
  std::vector<std::optional<RawHeaders>> raw(list.size());
  // The raw capabilities that follow need the headers only when the SDK
  // can be asked.
  const bool rawAsked = appModel_ != nullptr && appModel_->krxSdkFunc.KrxGetFormatId != nullptr &&
                        appModel_->krxSdkFunc.KrxGetImageInfo != nullptr;
  // Touches only entry i's record, facts and headers.
  const auto analyse = [&](std::size_t i) {
    VRHLXMediaInfor::GetVRMediaMainProperty(paths[i], list[i], stab[i]);
    if (rawAsked && list[i].isSupported && HasExtension(list[i].fileName, u"KRX"))
      raw[i] = ReadRawHeaders(paths[i], stab[i] ? std::optional(stab[i]->stamp) : std::nullopt);
  };
  const auto remember = [&] {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (stab[i] && stabQueue) stabQueue->RememberAnalysis(paths[i], *stab[i]);
      if (raw[i]) rawHeaders_[paths[i]] = std::move(*raw[i]);
    }
  };
  const std::uint32_t workers = std::max<std::uint32_t>(analysisWorkers, 1);
  if (workers > 1 && list.size() > 1) {
    if (!pool_ || poolWorkers_ != workers) {
      pool_.reset();
      try {
        pool_ = std::make_unique<HLXQueueThread>(workers, workers);
        poolWorkers_ = workers;
      } catch (const std::exception&) {
        DebugPrint("VRCategorizeListController::AnalyzeNewFiles: no worker pool, analysing in turn\n");
        poolWorkers_ = 0;
      }
    }
    if (pool_) {
      MainPropertyTask task(list.size(), analyse);
      pool_->Run(task);
      remember();
      return;
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) analyse(i);
  remember();
}

void VRCategorizeListController::AnalyzeNewFiles(const std::u16string& folder, RecordList& list) {
  AnalyzeMainProperties(folder, list);
  RecordList kept;
  kept.reserve(list.size());
  for (MediaFileInfo& record : list) {
    if (record.isSupported) {
      // Message 44 tells of clips recorded without lens information.
      if (record.isNoLens) messageBits |= kVRClipBitNoLens;
      kept.push_back(std::move(record));
      continue;
    }
    if (record.unsupportedReason4) ++reason4Count;
    if (record.unsupportedReason7) ++reason7Count;
    // The program's own exports into the folder are left out without a word.
    if (record.isOwnOutput) continue;
    if (record.isUnsupported) messageBits |= kVRClipBitUnsupported;
    if (record.unsupportedReason6) messageBits |= kVRClipBitUnplayable;
    const std::uint64_t size = (std::uint64_t{record.fileSizeHigh} << 32) | record.fileSizeLow;
    leftOut_.push_back({folder, record.GetFullPath() + u'\0' + hlx::text::Utf8ToUtf16(std::to_string(size)),
                        record.isUnsupported, record.unsupportedReason6});
  }
  list = std::move(kept);
}

void VRCategorizeListController::UpdateStabStatus(RecordList& list, const std::u16string& folder, std::int32_t kind) {
  if (kind == kVRStillList) {
    for (MediaFileInfo& record : list) {
      record.hasStabData = false;
      record.stabStatus = kStabStatusNone;
    }
    return;
  }
  for (MediaFileInfo& record : list) {
    const std::u16string sideCarPath = SideCarPathOfClip(VRJoinClipPath(folder, record.GetFullPath()));
    // A fresh reader per clip: a side-car that cannot be read leaves no
    // values of the clip before it behind.
    sideCarReader = VRAnalyzeClipMetaData::Create();
    bool stabOn = false;
    std::u16string secondMode;
    bool hasSecondMode = false;
    if (sideCarReader && sideCarReader->ReadFile(CUStringWin::CreateWithText(sideCarPath)) == kSideCarSuccess) {
      bool present = false;
      const std::u16string status = ValueText(*sideCarReader, u"STAB_Status", present);
      stabOn = present && status != u"OFF";
      secondMode = ValueText(*sideCarReader, u"Mode2", hasSecondMode);
    }
    std::int32_t mode = 1;
    if (stabQueue && stabQueue->IsClipStabCompatible(VRJoinClipPath(folder, record.GetFullPath()))) {
      record.isStabCompatible = true;
      mode = hasSecondMode && secondMode != u"2" ? 3 : 2;
    }
    const std::optional<std::uint32_t> answer = stabQueue ? stabQueue->CreateOptraAndAskStab(sideCarPath, mode)
                                                          : std::nullopt;
    if (!answer) continue;
    if (*answer == 0) {
      record.hasStabData = false;
      record.stabStatus = kStabStatusNone;
    } else if (*answer == kStabCompatible) {
      record.hasStabData = true;
      record.stabStatus = kStabStatusNoParams;
    } else if (*answer == kStabCompatibleWithParams) {
      record.hasStabData = true;
      record.stabStatus = stabOn ? kStabStatusOn : kStabStatusOff;
    }
  }
}

std::optional<VRCategorizeListController::RawHeaders> VRCategorizeListController::ReadRawHeaders(
    const std::u16string& path, std::optional<VRMediaFileStamp> stamp) {
  // The headers the raw source task's container reader would give; a clip
  // the task would refuse gives nothing. The scan has analysed the clip
  // already, so the reader does not analyse it again.
  if (!stamp) stamp = VRMediaFileStampOf(path);
  if (!stamp) return std::nullopt;
  std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::CreateForHeaders(path);
  if (!reader || !FBCMovieKitRAWMovieSourceTask::ServesReader(*reader)) return std::nullopt;
  return RawHeaders{*stamp, reader->GetMetadataBox(), reader->GetRawSampleEntry(), reader->ReadTimedMetadata(0)};
}

void VRCategorizeListController::ReadRawImageInfo(RecordList& movies, const std::u16string& folder) {
  // Headers of this scan not asked for here are not kept for a later one.
  struct Forget {
    std::unordered_map<std::u16string, RawHeaders>& headers;
    ~Forget() { headers.clear(); }
  } forget{rawHeaders_};
  if (appModel_ == nullptr) return;
  const KrxSdkFunc& sdk = appModel_->krxSdkFunc;
  if (sdk.KrxGetFormatId == nullptr || sdk.KrxGetImageInfo == nullptr) return;
  for (MediaFileInfo& record : movies) {
    if (!HasExtension(record.fileName, u"KRX")) continue;
    const std::u16string path = VRJoinClipPath(folder, record.GetFullPath());
    // The headers the analysis read, while the file is as it was then;
    // otherwise they are read now.
    std::optional<RawHeaders> read;
    const auto kept = rawHeaders_.find(path);
    if (kept != rawHeaders_.end()) {
      const std::optional<VRMediaFileStamp> now = VRMediaFileStampOf(path);
      if (now && *now == kept->second.stamp) read = std::move(kept->second);
      rawHeaders_.erase(kept);
    }
    if (!read) read = ReadRawHeaders(path);
    if (!read) continue;
    FBCMovieKitRAWMovieHeaders headers(sdk);
    if (!headers.Copy(read->box, read->sampleEntry, read->firstMetadata)) continue;
    std::uint32_t length = 0;
    void* pack = headers.BuildPack(&length);
    if (pack == nullptr) continue;
    std::uint32_t formatId = 0;
    if (sdk.KrxGetFormatId(pack, length, &formatId) == 0) {
      std::int32_t value = 0;
      if (sdk.KrxGetImageInfo(formatId, pack, length, kKrxItemChromaticAberration, &value) == 0)
        record.chromaticAberrationAvailable = static_cast<std::uint32_t>(value);
      if (sdk.KrxGetImageInfo(formatId, pack, length, kKrxItemAmbientLight, &value) == 0)
        record.ambientLightAvailable = static_cast<std::uint32_t>(value);
    }
    headers.FreePack(pack);
  }
}

std::vector<std::u16string> VRCategorizeListController::CollectCameraLensTexts(const RecordList& movies,
                                                                               const RecordList& stills) {
  auto text = [](const MediaFileInfo& r) {
    return PropertyOr(r, kClipPropertyModelName) + u" @ " + PropertyOr(r, kClipPropertyLens);
  };
  std::vector<std::u16string> texts;
  texts.reserve(stills.size() + movies.size());
  for (const MediaFileInfo& record : stills) texts.push_back(text(record));
  for (const MediaFileInfo& record : movies) texts.push_back(text(record));
  return texts;
}

VRCategorizeListController::UsageReport VRCategorizeListController::UsageOf(const RecordList& movies,
                                                                            const RecordList& stills) const {
  if (usageController == nullptr) return {};
  return {CollectCameraLensTexts(movies, stills), VRClipListCountsOf(movies, stills, reason4Count, reason7Count)};
}

void VRCategorizeListController::Report(const UsageReport& report) {
  if (usageController == nullptr) return;
  for (const std::u16string& text : report.texts) usageController->CountTextOccurrence(text);
  usageController->SetListCounts(report.counts);
}

void VRCategorizeListController::ReportUsage(const RecordList& movies, const RecordList& stills) {
  Report(UsageOf(movies, stills));
}

void VRCategorizeListController::SetWorkingFolder(std::u16string folder) {
  if (appModel_ == nullptr) return;
  if (appModel_->FolderSelectPath != folder) appModel_->FolderSelectPath = std::move(folder);
  appModel_->NotifyDataChanged(&appModel_->FolderSelectPath);
}

void VRCategorizeListController::FillModelLists(RecordList movies, RecordList stills) {
  CategorizeListModel& lists = *listModel_;
  // Each record is moved to the list of its category, not copied to both
  // setters to be filtered there.
  const auto split2D = [](RecordList& list) {
    RecordList twoD;
    RecordList others;
    for (MediaFileInfo& record : list) (record.clipCategory == kVRClipCategory2D ? twoD : others).push_back(std::move(record));
    list.clear();
    return std::pair{std::move(twoD), std::move(others)};
  };
  auto [movies2D, otherMovies] = split2D(movies);
  lists.setMovieList2D(std::move(movies2D));
  lists.setMovieList(std::move(otherMovies));
  lists.updateListMP4({});
  auto [stills2D, otherStills] = split2D(stills);
  lists.setStillList2D(std::move(stills2D));
  lists.setStillList(std::move(otherStills));
  lists.updateListJPEG({});
}

void VRCategorizeListController::StoreSelectionSettings() {
  CategorizeListModel& lists = *listModel_;
  std::vector<std::int32_t> others;
  for (std::int32_t index : lists.selection)
    if (index != lists.fileSelectedIndex) others.push_back(index);
  if (lists.fileSelectedIndex != -1) LoadSelectedClipSettings(lists.fileSelectedIndex, true);
  if (owner != nullptr) owner->ApplySettingChangesToClips(others);
}

int VRCategorizeListController::handleFolderSelected(std::u16string folder) {
  if (listModel_ == nullptr || appModel_ == nullptr) return 0;
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  CategorizeListModel& lists = *listModel_;
  RecordList movies;
  RecordList stills;
  EnumerateFolder(folder, movies, stills);

  const RecordList savedMovies = lists.pendingMovies;
  const RecordList savedStills = lists.pendingStills;
  lists.clearPending();
  lists.addPendingMP4(movies);
  lists.addPendingJPEG(stills);

  messageBits = 0;
  leftOut_.clear();
  reason4Count = 0;
  reason7Count = 0;
  AnalyzeNewFiles(folder, movies);
  AnalyzeNewFiles(folder, stills);
  UpdateStabStatus(movies, folder, kVRMovieList);
  ReadRawImageInfo(movies, folder);
  UpdateStabStatus(stills, folder, kVRStillList);
  ShowMessagesOfBits();

  const bool accepted = !movies.empty() || !stills.empty();
  if (accepted) {
    StoreSelectionSettings();
    // The indices of the old lists mean nothing in the new ones: a stale
    // selected index would later store one clip's settings into another's
    // side-car.
    lists.clearFileSelectedIndex();
    lists.setFileSelectedIndex(-1);
    anchorIndex = -1;
    SetWorkingFolder(folder);
    // Side-car temporaries that a killed save left beside the clips go:
    // only hidden files of the writer's pattern whose process has ended.
    std::vector<std::u16string> folders = {folder};
    for (const RecordList* list : {&movies, &stills})
      for (const MediaFileInfo& record : *list)
        if (!record.subFolder.empty()) folders.push_back(VRJoinClipPath(folder, record.subFolder));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::u16string& at : folders) hlx::fs::RemoveStaleTemporariesBeside(hlx::text::Utf16ToUtf8(at));
  }
  // Taken before the lists move into the model; reported after, as the
  // scan's last step.
  const UsageReport usage = UsageOf(movies, stills);
  if (accepted) {
    FillModelLists(std::move(movies), std::move(stills));
    RebuildClipArray();
  } else {
    ShowScanMessage(9);
    lists.clearPending();
    lists.addPendingMP4(savedMovies);
    lists.addPendingJPEG(savedStills);
  }
  Report(usage);
  return accepted ? 1 : 0;
}

bool VRCategorizeListController::RebuildClipArray() {
  if (!clipArray) return false;
  clipArray->RemoveAllObjects();
  const RecordList* shown = ShownList();
  const std::u16string folder = WorkingFolder();
  if (shown != nullptr) {
    for (const MediaFileInfo& record : *shown) {
      CUSharedPtr<VRClip> clip =
          VRClip::Create(CUStringWin::CreateWithText(VRJoinClipPath(folder, record.GetFullPath())));
      if (clip) clipArray->AddObject(clip);
    }
  }
  // The request list gets an array of its own: the thumbnail thread reads it
  // under the list's lock, and this one changes on the GUI thread.
  CUSharedPtr<CUMutableArray> copy = CUMutableArray::Create();
  if (copy) copy->AddObjectsFromArray(clipArray);
  if (clipArray->Count() == 0) {
    // Clips that left the list are no longer worked on.
    if (requireList && copy) requireList->SetClips(copy);
    return false;
  }
  if (requireList && copy) requireList->SetClips(copy);
  // The clips are new objects without thumbnails: the thread works the list
  // through again (it is asked otherwise only when the visible cells change).
  if (CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::GetInstance(); thread && requireList)
    thread->RequeueRequester(requireList);
  if (panel != nullptr) panel->SetCellViewReloadFlag();
  return true;
}

void VRCategorizeListController::ShowListsOfFormat(bool twoD) {
  if (listModel_ == nullptr) return;
  CategorizeListModel& lists = *listModel_;
  lists.listMP4 = twoD ? lists.moviesList2D : lists.moviesList;
  lists.NotifyDataChanged(&lists.listMP4);
  lists.listJPEG = twoD ? lists.stillsList2D : lists.stillsList;
  lists.NotifyDataChanged(&lists.listJPEG);
  RebuildClipArray();
}

void VRCategorizeListController::ClearClipLists() {
  if (listModel_ == nullptr) return;
  CategorizeListModel& lists = *listModel_;
  // The lists behind the shown ones go too: switching between the 2D and
  // the other lists must not bring back the clips of a folder that is gone.
  lists.setMovieList2D({});
  lists.setMovieList({});
  lists.setStillList2D({});
  lists.setStillList({});
  lists.listMP4.clear();
  lists.NotifyDataChanged(&lists.listMP4);
  lists.listJPEG.clear();
  lists.NotifyDataChanged(&lists.listJPEG);
  RebuildClipArray();
}
