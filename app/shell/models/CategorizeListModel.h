#pragma once
// The model behind the clip list pane: the clips of the working folder split
// by kind (movies, stills) and by output variant (the 2D lens, clip
// category 3, and all others), the two lists the pane shows, the user's
// multiple selection with the selection before its last clear, the clips a
// rescan collects, and a few view values. GUI thread only; no lock.
//
// An entry's relative name is its record's GetFullPath; its full name is the
// application model's FolderSelectPath, "/" and the relative name (a folder
// that ends with "/" gives "//", and the lookups compare that same form).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/shell/models/BaseModel.h"

// List kinds of the shown lists.
inline constexpr std::int32_t kVRMovieList = 0;
inline constexpr std::int32_t kVRStillList = 1;
// The clip category of the 2D lens.
inline constexpr std::int32_t kVRClipCategory2D = 3;

class CategorizeListModel : public BaseModel {
 public:
  using RecordList = std::vector<MediaFileInfo>;
  using IndexList = std::vector<std::int32_t>;

  explicit CategorizeListModel(AppModel* owner);

  // Declared members and the shown lists.
  // Stores and notifies 36771 when the index differs.
  void setFileSelectedIndex(std::int32_t index);
  // The shown movie (still) list becomes a copy of the 2D or the other
  // master list, as Is2DFormat says, and 36769 (36770) is notified. The
  // argument is consumed; its content is not used.
  void updateListMP4(RecordList list);
  void updateListJPEG(RecordList list);
  // Each master list becomes the records of the argument whose clip
  // category is 3 (the 2D lists) or is not 3, in order; no notification.
  void setMovieList2D(RecordList list);
  void setMovieList(RecordList list);
  void setStillList2D(RecordList list);
  void setStillList(RecordList list);
  RecordList getMovieList2D() const { return moviesList2D; }
  RecordList getMovieList() const { return moviesList; }

  // Lookups. Kind 0 reads the movie list and any other kind the still list;
  // an index outside the list gives a default record.
  MediaFileInfo getMediaFileInfo(std::int32_t kind, std::int32_t index) const;
  // Empty for a kind other than 0 and 1 or an index outside the list.
  std::u16string getFileName(std::int32_t kind, std::int32_t index) const;
  std::u16string getFullFileName(std::int32_t kind, std::int32_t index) const;
  // The first entry of the shown list whose full name equals the path
  // exactly; -1 when none does or the kind is neither 0 nor 1.
  std::int32_t findFullFileName(std::u16string_view path, std::int32_t kind) const;
  // The first entry of the working mode's list with that relative name; -1
  // when none has it or the mode is neither.
  std::int32_t findFileName(std::u16string_view relativeName) const;

  // Selection.
  // Appended (duplicates kept); the selected names rebuilt; no notification.
  void addFileSelectedIndex(std::int32_t index);
  // Every occurrence removed; when the selection is then empty,
  // setFileSelectedIndex(-1).
  void removeFileSelectedIndex(std::int32_t index);
  // The selection becomes the previous selection and is emptied;
  // fileSelectedIndex stays.
  void clearFileSelectedIndex();
  // -1 for an empty selection; else the index added last, or with `lowest`
  // the smallest.
  std::int32_t getFileSelectedIndex(bool lowest) const;
  static void assignSelectedList(IndexList& target, const IndexList& source);

  // Rescans.
  void addPendingMP4(RecordList list);
  void addPendingJPEG(RecordList list);
  void clearPending();
  // Over the kind's master lists (2D first, then the others), in that order:
  // the records found in `sorted` (clip order) go to `output`.
  void collectListed(RecordList sorted, RecordList& output, bool stills) const;
  // The supported records not found in `sorted`.
  void collectUnlisted(RecordList sorted, RecordList& output, bool stills) const;
  // The records of `list` not found in the kind's pending list (which must
  // be in clip order), in their order.
  void collectNotPending(RecordList list, RecordList& output, bool stills) const;

  // Stabilisation status of the movie with that full name: in the shown
  // movie list while it shows the non-2D variant (posting the change to the
  // clip list pane), then in the master list without posting.
  void setStabStatus(std::u16string_view path, std::int32_t value);
  // The status update of one list, for every list that shows statuses: the
  // first entry whose full name (folder "/" relative name) equals the path
  // and whose status differs gets the value; with `post`, message 36774
  // with {its index, the value} goes to `paneWindow` (lost when that is no
  // window).
  static void SetStabStatusInList(std::u16string_view folder, std::u16string_view path, std::int32_t value,
                               RecordList& list, bool post, hlx::ui::WindowId paneWindow);

  std::int32_t fileSelectedIndex = -1;  // "fileSelectedIndex"
  RecordList listMP4;                   // "listMP4": the movies shown
  RecordList listJPEG;                  // "listJPEG": the stills shown
  RecordList moviesList2D;              // movies of clip category 3
  RecordList moviesList;                // all other movies
  RecordList stillsList2D;
  RecordList stillsList;
  std::vector<std::u16string> selectedNames;  // the relative names of `selection`
  IndexList selection;                        // in the order added
  IndexList previousSelection;                // the selection before the last clear
  RecordList pendingMovies;
  RecordList pendingStills;
  bool ReDrawSelectedFiles = false;         // "ReDrawSelectedFiles"
  std::int32_t IndexWaitforLoading = -1;    // "IndexWaitforLoading"
  std::int32_t CategoryViewMode = 0;        // "CategoryViewMode"
  bool Is2DFormat = false;                  // "Is2DFormat": the shown lists hold the 2D variant
  // A clip is shown (set by the category list pane); the main frame's
  // Export and Full View commands are enabled only while it is set.
  bool ExportEnabled = false;
  // The clip list pane's window, which receives the status changes; the
  // pane sets it when it attaches.
  hlx::ui::WindowId clipListPaneWindow = hlx::ui::kNoWindow;

 private:
  std::u16string WorkingFolder() const;
  std::int32_t WorkingMode() const;
  const RecordList* ShownList(std::int32_t kind) const;
  void RebuildSelectedNames();
  RecordList MasterLists(bool stills) const;
};

// "folder/relative": the full name of a list entry.
std::u16string VRJoinClipPath(std::u16string_view folder, std::u16string_view relative);
