#pragma once
// The clip list controller: turns the working folder into the movie and
// still lists of CategorizeListModel, keeps them in step with the file
// system, feeds the thumbnail machinery its clip array and serves the
// category list pane's cell view as its delegate (the number of cells, the
// cell contents, the visible range, the selection). The application
// controller makes one and holds it in a shared pointer for the life of the
// program; the cell view holds it weakly.
//
// GUI thread only. The one exception is the analysis of new files during a
// scan, which runs on the controller's own worker pool (each worker touches
// only its own records and information managers); its results are applied in
// list order on the GUI thread, so lists, messages and counts are those of
// a sequential scan.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/VRFileSystemWatcher.h"
#include "app/clips/VRThumbnailRequireList.h"
#include "app/foundation/CUArray.h"
#include "app/foundation/CUIndexSet.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/ui/CUICellViewInternal.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CategorizeListModel;
class HLXQueueThread;

// The cell view's tag in the category list pane.
inline constexpr std::int32_t kVRClipCellViewTag = 9753;

// Message bits of one analysis.
inline constexpr std::uint8_t kVRClipBitUnsupported = 2;   // message 51
inline constexpr std::uint8_t kVRClipBitNoLens = 4;        // message 44
inline constexpr std::uint8_t kVRClipBitUnplayable = 8;    // message 52 (reason 6)

// The category list pane as the controller reaches it: its cell view and
// its list view. The pane implements it (or an adapter does) and hands it
// over once it exists; until then the controller reaches no window.
class VRClipListPanel {
 public:
  virtual ~VRClipListPanel() = default;
  // The cell view asks for its cells again at its next paint.
  virtual void SetCellViewReloadFlag() = 0;
  // The list view's selected rows cleared and the list repainted.
  virtual void ClearListViewSelectedRows() = 0;
  virtual void AddListViewSelectedRow(std::int32_t row) = 0;
  virtual void SetCellViewSelectedIndexes(CUSharedPtr<CUIndexSet> indexes) = 0;
  // A new file of the working folder that the folder watcher still waits
  // for (being copied in): a scan passes it over until it is complete.
  virtual bool IsFileBeingWritten(const std::u16string& /*path*/) const { return false; }
};

// The stabilisation side as the scan reaches it.
class VRClipStabQueue {
 public:
  virtual ~VRClipStabQueue() = default;
  // The clip can be stabilised in mode 2 or 3.
  virtual bool IsClipStabCompatible(const std::u16string& clipPath) = 0;
  // Makes a transform object for the clip of the side-car, asks it whether
  // the clip is stabilisation-compatible in the mode (0, 0x80000000, or
  // 0x80000001 with parameters) and deletes it; nothing when no object can
  // be made.
  virtual std::optional<std::uint32_t> CreateOptraAndAskStab(const std::u16string& sideCarPath,
                                                             std::int32_t mode) = 0;
  // The scan's own analysis of a supported movie, handed over before its
  // questions are asked. The default keeps nothing.
  virtual void RememberAnalysis(const std::u16string& clipPath, const VRMediaStabFacts& facts) {
    static_cast<void>(clipPath);
    static_cast<void>(facts);
  }
};

// The stabilisation side of the optical transform library. A clip whose
// scan analysis it was handed, and whose file is unchanged since, is
// answered from that analysis as the transform object would answer (a
// transform object analyses the clip three more times and loads its lens);
// any other clip is asked of the library.
class VRProgramClipStabQueue final : public VRClipStabQueue {
 public:
  bool IsClipStabCompatible(const std::u16string& clipPath) override;
  std::optional<std::uint32_t> CreateOptraAndAskStab(const std::u16string& sideCarPath, std::int32_t mode) override;
  void RememberAnalysis(const std::u16string& clipPath, const VRMediaStabFacts& facts) override;

 private:
  // The clip's facts while its file keeps the size and time they were read
  // at; null otherwise.
  const VRMediaStabFacts* CurrentFacts(const std::u16string& clipPath) const;
  std::unordered_map<std::u16string, VRMediaStabFacts> facts_;
};

// The counts the usage statistics take from accepted movies and stills (and
// the two unsupported-reason counts of the analysis).
VRClipListCounts VRClipListCountsOf(const std::vector<MediaFileInfo>& movies, const std::vector<MediaFileInfo>& stills,
                                    std::int32_t reason4Count, std::int32_t reason7Count);

// A folder's last component is a camera card folder name (DCIM, KRX or
// ZRVC, ignoring ASCII case).
bool IsCardFolderName(std::u16string_view folder);

class VRCategorizeListController final : public BaseControl, public VRClipListControl, public CUICellViewDelegateIF {
 public:
  using RecordList = std::vector<MediaFileInfo>;

  // Made by the application controller, after its models and its usage
  // controller. Creates the process-wide thumbnail cache and thread when
  // they do not exist yet (messages of a new thread go to `mainWindow`) and
  // registers its request list with the thread. Held in a shared pointer.
  static std::shared_ptr<VRCategorizeListController> Create(VRAppControl* owner,
                                                            hlx::ui::WindowId mainWindow = hlx::ui::kNoWindow);
  ~VRCategorizeListController() override;
  VRCategorizeListController(const VRCategorizeListController&) = delete;
  VRCategorizeListController& operator=(const VRCategorizeListController&) = delete;

  // Full scan of a newly chosen folder: 1 when at least one clip was
  // accepted, else 0 (the previous folder and lists stay).
  int handleFolderSelected(std::u16string folder) override;
  // Incremental scan of the working folder: true when anything changed.
  // `beforeListsChange` runs once the scan found a change, while the lists
  // (and the indexes into them) are still the old ones.
  bool ReScanFolderSelected(const std::u16string& folder, const std::function<void()>& beforeListsChange = {});
  // Rescan of the working folder with the selection kept by relative path.
  void HandleReScanSelectedFolder();
  // One batch of the folder watcher; the batch is emptied afterwards.
  void HandleFolderChanged(std::vector<VRFileSystemChange>& changes);

  // The clip array from the shown list of the working mode; true when it is
  // not empty.
  bool RebuildClipArray();
  // The 2D lists (true) or the other lists (false) shown.
  void ShowListsOfFormat(bool twoD);
  // Empties the clip lists of the model.
  void ClearClipLists();

  // Selection.
  void handleFileSelect(std::int32_t index, bool keep);
  void LoadSelectedClipSettings(std::int32_t index, bool store);
  void CommitSelectionSettings();

  // The cell view's delegate.
  std::uint32_t NumberOfCells(std::int32_t tag, std::int32_t unused) override;
  void SetupCellForIndex(std::int32_t tag, std::shared_ptr<CUICell> cell, std::int32_t index) override;
  void VisibleIndexesDidChange(std::int32_t tag, CUSharedPtr<CUIndexSet> visible) override;
  void SelectedIndexesDidChange(std::int32_t tag, CUSharedPtr<CUIndexSet> selected) override;
  void CurrentIndexDidChange(std::int32_t tag, std::int32_t current) override;

  // Building blocks of a scan.
  // Appends the files of the folder whose extension (ignoring ASCII case)
  // is `extension` ("MP4"), sorted; a card folder's subfolders follow at
  // depth + 1. Entries below depth 1 carry their folder relative to the
  // folder of depth 1 as their subfolder.
  void EnumerateMediaFiles(const std::u16string& folder, std::u16string_view extension, RecordList& list,
                           std::int32_t depth, std::u16string_view relative = {});
  // Fills every entry's main properties and keeps only the supported ones,
  // noting the message bits and reason counts.
  void AnalyzeNewFiles(const std::u16string& folder, RecordList& list);
  // Kind 0 movies, 1 stills.
  void UpdateStabStatus(RecordList& list, const std::u16string& folder, std::int32_t kind);
  void ReadRawImageInfo(RecordList& movies, const std::u16string& folder);

  // Seams. The panel is set by the pane after its creation; the usage
  // controller is the application controller's when it serves the clip
  // list; the stabilisation side is the library's unless replaced.
  VRClipListPanel* panel = nullptr;
  VRClipListUsage* usageController = nullptr;
  std::shared_ptr<VRClipStabQueue> stabQueue;
  // Drops the still picture of the movie view when a movie is opened; the
  // GUI sets it.
  std::function<void()> clearMoviePicture;
  // Workers of the analysis (1: on the calling thread).
  std::uint32_t analysisWorkers = 2;

  // While held (the program starting, before its window shows), the scan
  // messages wait; releasing shows those that came meanwhile.
  void HoldScanMessages(bool hold) override;

  // State, readable by tests.
  std::uint8_t messageBits = 0;
  std::int32_t reason4Count = 0;
  std::int32_t reason7Count = 0;
  std::int32_t anchorIndex = -1;
  CUSharedPtr<CUMutableArray> clipArray;
  std::shared_ptr<VRThumbnailRequireList> requireList;
  CUSharedPtr<VRAnalyzeClipMetaData> sideCarReader;

 private:
  explicit VRCategorizeListController(VRAppControl* owner);
  void Initialize(hlx::ui::WindowId mainWindow);

  // Files left out of a folder's lists that were already told of (relative
  // path and size), by folder: the messages come once for each.
  std::map<std::u16string, std::set<std::u16string>> toldLeftOut_;
  // The files the analyses since the last messages left out.
  struct LeftOut {
    std::u16string folder;
    std::u16string key;
    bool unsupported = false;
    bool unplayable = false;
  };
  std::vector<LeftOut> leftOut_;
  bool holdScanMessages_ = false;
  std::vector<int> heldMessages_;

  std::u16string WorkingFolder() const;
  std::int32_t WorkingMode() const;
  const RecordList* ShownList() const;
  int ShowMessage(int number) const;
  // Messages 51, 44 and 52 of the bits set, then the bits cleared.
  void ShowMessagesOfBits();
  // A message of a scan: shown, or held while the program starts.
  void ShowScanMessage(int number);
  void EnumerateFolder(const std::u16string& folder, RecordList& movies, RecordList& stills);
  void AnalyzeMainProperties(const std::u16string& folder, RecordList& list);
  void FillModelLists(RecordList movies, RecordList stills);
  void ReportUsage(const RecordList& movies, const RecordList& stills);
  // What a scan hands the usage statistics, taken from its lists.
  struct UsageReport {
    std::vector<std::u16string> texts;
    VRClipListCounts counts{};
  };
  // "model @ lens" of every still, then every movie.
  static std::vector<std::u16string> CollectCameraLensTexts(const RecordList& movies, const RecordList& stills);
  UsageReport UsageOf(const RecordList& movies, const RecordList& stills) const;
  void Report(const UsageReport& report);
  void SetWorkingFolder(std::u16string folder);
  // The selection of the model without its selected index; the selected
  // clip's settings stored first.
  void StoreSelectionSettings();

  AppModel* appModel_ = nullptr;
  CategorizeListModel* listModel_ = nullptr;
  std::unique_ptr<HLXQueueThread> pool_;
  std::uint32_t poolWorkers_ = 0;
  // The codec headers of raw movies, read by the analysis workers beside
  // the main properties for the raw capabilities that follow (which ask
  // the SDK on this thread), with the size and time of the file then.
  struct RawHeaders {
    VRMediaFileStamp stamp;
    std::vector<std::uint8_t> box, sampleEntry, firstMetadata;
  };
  // The stamp, when known, is the one taken before the clip was analysed.
  static std::optional<RawHeaders> ReadRawHeaders(const std::u16string& path,
                                                  std::optional<VRMediaFileStamp> stamp = std::nullopt);
  std::unordered_map<std::u16string, RawHeaders> rawHeaders_;
};
