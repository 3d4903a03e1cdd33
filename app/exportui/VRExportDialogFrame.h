#pragma once
// What the movie and the still export dialogs share: the two top rows (file
// name, export folder with its browse button), Export and Cancel at the
// bottom right, the mode (2D or VR, from the clip list) and the selection
// kind that choose which groups are shown, the row layout in 96-dpi units,
// the separator lines, the folder picker, the default button and Enter key,
// the hand-over to the export controller and the observer registration with
// the export model and the application model.
//
// On Qt the dialog is opened with open() and waited for with a local loop
// (RunExportDialog): an export that starts hides the dialog, which stays
// open until its controller ends it. UI thread only.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "app/shell/models/BaseModel.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CategorizeListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hlx::ui {
class Poster;
}

// The folder checks of both export dialogs; the owner is not read.
class IFolderChecker {
 public:
  virtual ~IFolderChecker() = default;
  // False for an empty path, else HalvistaCommon::IsValidExportFolder.
  virtual bool IsValidFolder(QWidget* owner, std::u16string_view path) = 0;
  // False for an empty path, else HalvistaCommon::CheckExportFolderAndWarn
  // (message 15 when the folder cannot be used).
  virtual bool CheckFolderAndWarn(QWidget* owner, std::u16string_view path) = 0;
  // The same as IsValidFolder.
  virtual bool IsValidFolderToo(QWidget* owner, std::u16string_view path) = 0;
};

// The picker: true and `chosen` set when the user confirmed a folder.
using VRExportFolderPicker =
    std::function<bool(QWidget* parent, const QString& title, const QString& initial, QString& chosen)>;

// The size-id tables of the resolution lists (index to size id).
using VRSizeIdTable = std::map<int, int>;
inline constexpr int kVRSizeIdFirstEntry = 0;  // the list's first entry (text 9038)
inline constexpr int kVRSizeIdNone = 7;        // no selection

// The id of the selected index; an index the table does not know gives
// kVRSizeIdNone, or `fallback` when given (some lists read it as 0).
int VRCurrentSizeId(const QComboBox& list, const VRSizeIdTable& table, int fallback = kVRSizeIdNone);
// Selects the first index (in index order, -1 first) whose id is `id`;
// false, the selection unchanged, when the table has no such id.
bool VRSelectSizeId(QComboBox& list, const VRSizeIdTable& table, int id);

class VRExportDialogFrame : public QDialog, public BaseViewModel, public IFolderChecker {
 public:
  enum CommonControl {
    kFileNameLabel = 9315,
    kFileNameEdit = 1227,
    kFolderLabel = 9316,
    kFolderEdit = 1228,
    kBrowseButton = 9317,
    kExportButton = 9318,
    kCancelButton = 9319,
    kSelectionNote = 9940,
  };
  // The separator pen: solid, 2 px, RGB(205, 205, 205).
  static constexpr int kSeparatorWidth = 2;
  // The template's width in dialog units of "MS Shell Dlg" 8 points.
  static constexpr int kTemplateWidthUnits = 423;

  explicit VRExportDialogFrame(QWidget* parent = nullptr);
  ~VRExportDialogFrame() override;

  // Set by the opener before the dialog is shown (0 to 3, see the
  // settings pane).
  void SetSelectionKind(int kind) { selectionKind_ = kind; }
  int SelectionKind() const { return selectionKind_; }
  // The clip list shows the 2D variants.
  bool Is2DMode() const;

  // Runs the dialog's set-up once (the first show does it too).
  void Initialize();
  bool IsInitialized() const { return initialized_; }

  // The control with that id; null when there is none.
  QWidget* Control(int id) const;
  QLineEdit* FileNameEdit() const { return fileName_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* BrowseButton() const { return browse_; }

  // Where the separator lines run: one y each, from x1 to x2.
  struct SeparatorLines {
    int x1 = 0;
    int x2 = 0;
    std::vector<int> ys;
  };
  SeparatorLines Separators() const;

  // The commands.
  void OnBrowse();
  void OnExport();
  // The typed folder: absolute and passing CheckFolderAndWarn; message 15
  // otherwise.
  bool TypedFolderUsable();
  virtual void OnCancelButton();
  // Ends the dialog with the cancel result (once).
  virtual void OnCancel();
  bool IsFinished() const { return finished_; }

  // Tests and the gallery put their own picker and main-window hook in.
  void SetFolderPicker(VRExportFolderPicker picker) { picker_ = std::move(picker); }
  void SetShowMainWindow(std::function<void()> show) { showMainWindow_ = std::move(show); }

  // IFolderChecker.
  bool IsValidFolder(QWidget* owner, std::u16string_view path) override;
  bool CheckFolderAndWarn(QWidget* owner, std::u16string_view path) override;
  bool IsValidFolderToo(QWidget* owner, std::u16string_view path) override;

 protected:
  // 96-dpi lengths at the provider's factors, read at each use.
  struct Units {
    double sx = 0;
    double sy = 0;
    int X(double n) const;   // rounded
    int Y(double n) const;
    int XT(double n) const;  // truncated
    int YT(double n) const;
  };
  static Units CurrentUnits();

  // The dialog's own parts.
  virtual void OnInitDialog() = 0;
  // Every field and list into the export model.
  virtual void WriteToModel() = 0;
  // The controller's start; true when the export started.
  virtual bool StartExport() = 0;
  // After a start, before the dialog hides.
  virtual void AfterExportStarted() {}
  // The confirmed folder into the export model; then AfterBrowse.
  virtual void StoreFolder(const std::u16string& folder) = 0;
  virtual void AfterBrowse() {}
  // The export model's notification (AppModel ones are dropped here).
  virtual void OnDataModelChanged(const ModelDataRecord* record) = 0;
  // The folder picker's start folder is the field's text.
  virtual int BrowseTitleText() const { return 9039; }

  // Layout helpers.
  int W1() const;
  int W2() const;
  int LabelX() const;  // 30
  int FieldX() const;  // 200
  int HeadingX() const;  // 15
  // The dialog's height in units; the buttons are placed again.
  void SetDialogHeightUnits(int units);
  void PlaceButtons();
  // Buttons, the two top rows and, for kind 2, the note; the y where the
  // first group starts.
  int PlaceTopRows(int noteGapUnits = 22, int plainGapUnits = 32);
  void PlaceHeading(QWidget* heading, int y, int height = -1);
  // A row: the label at x 30, 170 wide (or `labelWidth`), as high as the
  // field (or `height`); the field at x 200, W1 wide.
  void PlaceRow(QWidget* label, QWidget* field, int y, int height = -1, int labelWidth = -1);
  static int Bottom(const QWidget* w);
  void SetSeparatorYs(std::vector<int> ys) { separatorYs_ = std::move(ys); }
  void SetControlText(int id, int textId);

  // Observer registration with the export model and the application model.
  void RegisterObservers(BaseModel* exportModel, AppModel* appModel);
  void UnregisterObservers();
  BaseModel* ObservedExportModel() const { return observedExport_; }

  // Which fields make Export the default button, and where Enter exports.
  void SetKeyFields(std::vector<int> defaultFields, std::vector<int> enterFields);

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

  CategorizeListModel* clipList_ = nullptr;
  QLabel* fileNameLabel_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QLineEdit* folder_ = nullptr;
  // The folder field's text was typed since the last Browse or Export.
  bool folderTyped_ = false;
  QPushButton* browse_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* note_ = nullptr;

 private:
  bool IsOneOf(QObject* watched, const std::vector<int>& ids) const;
  void ShowMainWindow();

  int selectionKind_ = 2;
  bool initialized_ = false;
  bool finished_ = false;
  std::vector<int> separatorYs_;
  std::vector<int> defaultFields_;
  std::vector<int> enterFields_;
  VRExportFolderPicker picker_;
  std::function<void()> showMainWindow_;
  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId windowId_ = hlx::ui::kNoWindow;
  BaseModel* observedExport_ = nullptr;
  AppModel* observedApp_ = nullptr;
};
