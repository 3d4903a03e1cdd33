/*
 * Runs the settings dialog of a movie export for VR mode and 2D mode: fills its lists, lays out
 * its groups and carries choices to and from the export model. BindModels supplies the model and
 * controller that OnInitDialog needs; OnInitDialog then places the controls, fills the lists,
 * loads the model's values and registers for notifications last. After that, most picks go
 * straight into the model, and OnDataModelChanged brings changed members back to the controls.
 * WriteToModel gathers the state of the controls for an export, and StartExport leaves the export
 * itself to the controller. The mode and the selection kind decide together which groups are
 * placed and which are hidden.
 */
#include "app/exportui/VR_UI_ExportVideo.h"

#include "app/exportui/VRExportDialogShared.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseButton.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>

// Format code, text, group, condition ('A' HEVC 4:2:0, 'B' HEVC 4:4:4).
const ExportFormatEntry FormatTableMain[7] = {
    {2, 9965, 1, 0}, {3, 9090, 1, 0}, {10, 9971, 1, 'A'}, {11, 9972, 1, 'A'},
    {4, 9966, 2, 'B'}, {0, 9967, 2, 0}, {1, 9968, 2, 0},
};
// Holds the same codes as FormatTableMain in the same order; only the texts of the first group
// differ, so code 2 reads 9973 here and 9965 there. The model stores the code, which therefore
// stays valid when the table changes.
const ExportFormatEntry FormatTable2DTheater[7] = {
    {2, 9973, 1, 0}, {3, 9974, 1, 0}, {10, 9975, 1, 'A'}, {11, 9976, 1, 'A'},
    {4, 9977, 2, 'B'}, {0, 9967, 2, 0}, {1, 9968, 2, 0},
};
// Has no entry of group 2, so FillFormatList leaves out the second heading. A stored code 4, 0 or
// 1 is not found here, and SelectItemByData then shows the first entry, code 2.
const ExportFormatEntry FormatTable3DTheater[4] = {
    {2, 9965, 1, 0}, {3, 9090, 1, 0}, {10, 9971, 1, 'A'}, {11, 9972, 1, 'A'},
};

namespace {

using V = VR_UI_ExportVideo;

QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

// Text of the entry that stands before the sizes in the VR and 2D resolution lists, so size i of
// an array sits at list position i + 1.
constexpr int kTextFirstEntry = 9038;
constexpr int kTextGroup1 = 9978;
constexpr int kTextGroup2 = 9979;
constexpr int kFormatCodeLut = 3;  // the lists' first choice: MP4 with the LUT

// The lists' fixed items.
const char16_t* const kVRImageTypes[] = {u"3D 180°", nullptr};  // second: text 9717
const char16_t* const kVRSizes0[] = {u"8192x4096", u"6144x3072", u"5760x2880", u"4096x2048"};
const char16_t* const kVRSizes1[] = {u"8192x8192", u"6144x6144", u"5760x5760", u"4096x4096"};
const char16_t* const k2DSizes0[] = {u"4096x4096", u"3072x3072", u"2880x2880", u"2048x2048"};
// The same texts as kVRSizes0; Table2DFor likewise pairs them with MovieExportChoiceTable1, while
// k2DSizes0 goes with MovieExportChoiceTable2.
const char16_t* const k2DSizes1[] = {u"8192x4096", u"6144x3072", u"5760x2880", u"4096x2048"};
// The position matters: WriteToModel stores the first entry as 5 and the second as 6, so a new or
// moved entry needs a change there too.
const char16_t* const kSideBySideSizes[] = {u"3840", u"1920"};

// The label texts by mode; 0 is no text.
using ModeText = VRExportModeText;
constexpr ModeText kFirstGroupTexts[] = {
    {V::kFirstHeading, 9913, 9959}, {V::kFormatLabel, 9083, 9954},
    {V::kImageTypeLabel, 9726, 9958}, {V::kResolutionLabel, 9084, 9956},
    {V::kUpscaleText, 9934, 0}, {V::kUpscaleNote, 9935, 0},
};
constexpr ModeText kSecondGroupTexts[] = {
    {V::kSecondHeading, 9914, 9985}, {V::kTheaterModeLabel, 9924, 0},
    {V::kTheaterModeNote, 9925, 0}, {V::kTheaterFormatLabel, 9923, 9987},
    {V::kTheaterResolutionLabel, 9106, 9986},
};

// What HideOtherGroups hides, by mode and selection kind (the kinds that
// place no group look like kind 2).
struct HiddenSet {
  bool twoD;
  int kind;
  std::vector<int> ids;
};
// VR mode with kind 3 and 2D mode with kind 1 have no row, because HideOtherGroups looks them up
// as kind 2. A combination without a matching row hides nothing.
const HiddenSet kHidden[] = {
    {false, 0, {9940, 9945, 9944, 9946, 9917, 9924, 9803, 9925, 9804, 9923, 9801, 9800}},
    {false, 1, {9940, 9945, 9944, 9946, 9916, 1229, 9083, 9730, 9726, 1230, 9084, 9934, 9935, 9933}},
    {false, 2, {9945, 9944, 9946}},
    {true, 0, {9940, 1229, 9730, 1230, 9934, 9935, 9933, 9917, 9803, 9924, 9804, 9925, 9923, 9801, 9800}},
    {true, 2, {1229, 1230, 9730, 9934, 9935, 9933, 9924, 9803}},
    {true, 3, {9940, 9945, 9944, 9946, 9916, 1229, 9083, 9730, 9726, 1230, 9084, 9934, 9935, 9933, 9924, 9803}},
};

// An entry whose condition is neither 'A' nor 'B' is offered on every machine. With only hevc420
// true, codes 10 and 11 are in and code 4 is out.
bool Qualifies(const ExportFormatEntry& e, bool hevc420, bool hevc444) {
  if (e.condition == 'A') return hevc420;
  if (e.condition == 'B') return hevc444;
  return true;
}

// Appends without clearing, so a list that is filled a second time has to be cleared by the caller
// first, as UpdateTheaterFormatList does.
void Fill(QComboBox* list, std::initializer_list<QString> items) {
  for (const QString& item : items) list->addItem(item);
}

// `member` must be a field of `model` itself, not a copy: OnDataModelChanged tells the fields
// apart by their address.
void SetMember(VRExportVideoModel& model, std::int32_t& member, std::int32_t value) {
  VRSetExportModelMember(model, member, value);
}

}  // namespace

// ---------------------------------------------------------------- lists

void VR_UI_ExportVideo::FillFormatList(CComboBoxSeparator& list, std::span<const ExportFormatEntry> table,
                                       bool hevc420, bool hevc444) {
  list.clear();
  // Added without a test, since codes 2 and 3 have no condition in any of the tables. It takes
  // position 0, so the first real entry is at position 1.
  list.AddSeparator(Text(kTextGroup1));
  for (const ExportFormatEntry& e : table)
    if (e.group == 1 && Qualifies(e, hevc420, hevc444)) list.AddEntry(Text(e.text), e.code);
  // The second heading appears only if at least one entry will follow it; otherwise the list would
  // end in a heading with nothing below.
  const bool second = std::any_of(table.begin(), table.end(), [&](const ExportFormatEntry& e) {
    return e.group == 2 && Qualifies(e, hevc420, hevc444);
  });
  if (!second) return;
  list.AddSeparator(Text(kTextGroup2));
  for (const ExportFormatEntry& e : table)
    if (e.group == 2 && Qualifies(e, hevc420, hevc444)) list.AddEntry(Text(e.text), e.code);
}

bool VR_UI_ExportVideo::SelectItemByData(CComboBoxSeparator& list, std::int32_t code) {
  for (int i = 0; i < list.count(); ++i) {
    // The separator test comes before the data is read: an item without data reads as 0, and 0 is
    // also a real format code, so a search for it could stop at a heading.
    if (list.IsSeparator(i) || list.itemData(i).toInt() != code) continue;
    list.setCurrentIndex(i);
    return true;
  }
  // A code that is not offered falls back to the first real entry. If the model holds 10 and HEVC
  // 4:2:0 is not available, the list shows code 2. The model is not written here; it keeps 10
  // until WriteToModel runs. A list without real entries keeps its selection.
  for (int i = 0; i < list.count(); ++i) {
    if (list.IsSeparator(i)) continue;
    list.setCurrentIndex(i);
    break;
  }
  return false;
}

// ---------------------------------------------------------------- set-up

VR_UI_ExportVideo::VR_UI_ExportVideo(QWidget* parent) : VRExportDialogFrame(parent) {
  // Labels first, so the fields lie above them where a label runs long.
  for (int id : {kFirstHeading, kSecondHeading, kFormatLabel, kImageTypeLabel, kResolutionLabel, kUpscaleText,
                 kUpscaleNote, kTheaterModeLabel, kTheaterModeNote, kTheaterFormatLabel, kTheaterResolutionLabel}) {
    auto* label = new QLabel(this);
    SetControlId(label, id);
  }
  for (int id : {kVRFormat, kVRImageType, kVRResolution, kTheaterMode, kTheaterFormat, kTheaterResolution, k2DFormat,
                 k2DImageType, k2DResolution}) {
    auto* list = new CComboBoxSeparator(this);
    SetControlId(list, id);
  }
  upscaleBox_ = new BaseButton(this);
  SetControlId(upscaleBox_, kUpscaleBox);
  // Has to come after the loops above, because the handlers find their lists by the ids set there.
  ConnectHandlers();
}

VR_UI_ExportVideo::~VR_UI_ExportVideo() = default;

// Gives null for an id that does not belong to one of the lists made in the constructor. Callers
// use the result at once, so pass only those ids.
CComboBoxSeparator* VR_UI_ExportVideo::List(int id) const { return dynamic_cast<CComboBoxSeparator*>(Control(id)); }

void VR_UI_ExportVideo::AttachModels(VRAppControl* control) {
  if (control == nullptr) return;
  // If the controller is of another type the cast gives null, which BindModels accepts; the dialog
  // then shows its values but StartExport returns false.
  BindModels(control->appModel, dynamic_cast<VRExportVideoController*>(control->exportVideoController.get()));
}

void VR_UI_ExportVideo::BindModels(AppModel* appModel, VRExportVideoController* controller) {
  // Plain pointers are kept and nothing is owned, so the models and the controller must outlive
  // their use here. Call this before OnInitDialog, which reads the HEVC flags and registers with
  // both models. A null appModel leaves model_ and clipList_ null.
  appModel_ = appModel;
  model_ = appModel != nullptr ? appModel->exportVideoModel.get() : nullptr;
  clipList_ = appModel != nullptr ? appModel->categorizeListModel.get() : nullptr;
  controller_ = controller;
  if (controller_ != nullptr) controller_->SetViewObject(this);
}

void VR_UI_ExportVideo::DetachModels() { UnregisterObservers(); }

void VR_UI_ExportVideo::ConnectHandlers() {
  const auto onPick = [this](int id, auto handler) {
    // Qt sends activated only when the user picks an entry, not for setCurrentIndex. That keeps
    // the selections made by LoadFromModel and OnDataModelChanged from being written back to the
    // model. The VR format, 2D format and theater resolution lists have no handler; WriteToModel
    // reads them.
    connect(List(id), &QComboBox::activated, this, [this, handler](int) {
      if (model_ != nullptr) handler();
    });
  };
  // Only the member is written. The size list that depends on the type is rebuilt in
  // OnDataModelChanged when the notification for this member arrives; the 2D image type below
  // works the same way.
  onPick(kVRImageType, [this] { SetMember(*model_, model_->ExportVideoImageType, List(kVRImageType)->currentIndex()); });
  onPick(kTheaterMode,
         [this] { SetMember(*model_, model_->ExportVideoMode3DTheater, List(kTheaterMode)->currentIndex()); });
  onPick(kTheaterFormat, [this] {
    const CComboBoxSeparator* list = List(kTheaterFormat);
    SetMember(*model_, model_->ExportVideoTypeTheater,
              list->currentIndex() >= 0 ? list->currentData().toInt() : kFormatCodeLut);
  });
  onPick(kVRResolution, [this] {
    // The rule reads the text shown in the list, not the model's resolution, so it can run before
    // the new value is stored.
    ApplyUpscaleRule();
    SetMember(*model_, model_->ExportVideoResolutionType, List(kVRResolution)->currentIndex());
  });
  onPick(k2DImageType,
         [this] { SetMember(*model_, model_->ExportVideoImageType2D, List(k2DImageType)->currentIndex()); });
  onPick(k2DResolution, [this] { SetMember(*model_, model_->ExportVideoResolution2D, Current2DId()); });
  connect(upscaleBox_, &QAbstractButton::clicked, this, [this] { OnUpscaleClicked(); });
}

void VR_UI_ExportVideo::OnInitDialog() {
  setWindowTitle(Text(Is2DMode() ? 9957 : 9952));
  // The small font of the two notes: the dialog font's height × 0.9.
  smallFont_ = font();
  // pixelSize is -1 for a font set in points; QFontInfo then gives the real height in pixels.
  const int pixels = font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize();
  // The product is cut, not rounded: 12 pixels give 10.8 and thus 10. The lower bound of 1 is
  // there because Qt refuses a pixel size of 0.
  smallFont_.setPixelSize(std::max(1, static_cast<int>(pixels * 0.9)));
  for (int id : {kUpscaleNote, kTheaterModeNote}) W(id)->setFont(smallFont_);
  LayoutControls();
  InitOptionCheckBox();
  InitFormatLists();
  LoadFromModel();
  HideOtherGroups();
  SetKeyFields({kFileNameEdit, kVRFormat, kVRResolution, kVRImageType, kTheaterMode, kTheaterFormat, k2DFormat,
                k2DImageType},
               {kFileNameEdit, kVRFormat, kVRResolution, kVRImageType});
  // Registered last, so a notification finds the lists filled and the model's values already
  // loaded.
  RegisterObservers(model_, appModel_);
}

void VR_UI_ExportVideo::InitOptionCheckBox() {
  upscaleBox_->SetStateTextIds(kUpscaleBox, kUpscaleBox, kUpscaleBox, kUpscaleBox);
  // No disabled image: the normal one under a veil of 204 in all four
  // channels.
  const QColor veil(204, 204, 204, 204);
  const std::u16string on = GetResFolderFilePath(u"CHeckBox_On.tif");
  const std::u16string off = GetResFolderFilePath(u"CHeckBox_Off.tif");
  // The number before the veil is the image set, 1 for checked and 0 for unchecked. upscaleState_
  // holds the same two values and is passed to SetImageState as it is.
  upscaleBox_->SetStateImages(on, on, on, u"", 1, veil);
  upscaleBox_->SetStateImages(off, off, off, u"", 0, veil);
  // The box starts unchecked at each initialisation; LoadFromModel does not bring back
  // ExportVideoDLUpscale.
  upscaleState_ = 0;
  upscaleBox_->SetImageState(0);
}

void VR_UI_ExportVideo::OnUpscaleClicked() {
  // Changes only the dialog's own state. The model learns of it in WriteToModel, and only while
  // the box is enabled.
  upscaleState_ = upscaleState_ == 0 ? 1 : 0;
  upscaleBox_->SetImageState(static_cast<std::uint32_t>(upscaleState_));
  upscaleBox_->update();
}

void VR_UI_ExportVideo::InitFormatLists() {
  // Without a model both flags are false, so the lists offer just the entries that have no
  // condition.
  const bool hevc420 = model_ != nullptr && model_->CanUseNVEncHEVC420;
  const bool hevc444 = model_ != nullptr && model_->CanUseNVEncHEVC444;
  FillFormatList(*List(kVRFormat), FormatTableMain, hevc420, hevc444);
  FillFormatList(*List(k2DFormat), FormatTableMain, hevc420, hevc444);
  FillFormatList(*List(kTheaterFormat), FormatTable2DTheater, hevc420, hevc444);
  // A starting choice for the case without a model; LoadFromModel replaces it with the stored
  // codes.
  for (int id : {kVRFormat, k2DFormat, kTheaterFormat}) SelectItemByData(*List(id), kFormatCodeLut);

  Fill(List(kTheaterMode), {Text(9921), Text(9922)});
  Fill(List(kVRImageType), {QString::fromStdU16String(kVRImageTypes[0]), Text(9717)});
  List(kVRResolution)->addItem(Text(kTextFirstEntry));
  // The sizes put in here and for 2D below are those of image type 0. LoadFromModel builds both
  // lists again for the type that the model holds.
  for (const char16_t* size : kVRSizes0) List(kVRResolution)->addItem(QString::fromStdU16String(size));
  for (const char16_t* size : kSideBySideSizes) List(kTheaterResolution)->addItem(QString::fromStdU16String(size));
  Fill(List(k2DImageType), {QStringLiteral("2D 180°"), Text(9964)});
  List(k2DResolution)->addItem(Text(kTextFirstEntry));
  for (const char16_t* size : k2DSizes0) List(k2DResolution)->addItem(QString::fromStdU16String(size));
  for (int id : {kTheaterMode, kVRImageType, kVRResolution, kTheaterResolution, k2DImageType, k2DResolution})
    List(id)->setCurrentIndex(0);
}

int VR_UI_ExportVideo::SelectedClipCount() const {
  return clipList_ != nullptr ? static_cast<int>(clipList_->selection.size()) : 0;
}

void VR_UI_ExportVideo::LoadFromModel() {
  if (model_ == nullptr) return;
  // Comes first because the controller may put another clip name into VideoFileNameClip, which
  // ShowFileName reads at the end.
  if (controller_ != nullptr) controller_->GetFileNameSelect();
  folder_->setText(QString::fromStdU16String(model_->VideoSelecFolder));
  List(kVRImageType)->setCurrentIndex(model_->ExportVideoImageType);
  UpdateResolutionList();
  VRSelectSizeId(*List(kTheaterResolution), StillExportChoiceTable2, model_->ExportVideoResolutionSBS);
  SelectItemByData(*List(kVRFormat), model_->ExportVideoTypeFormat);
  UpdateTheaterFormatList();
  List(k2DImageType)->setCurrentIndex(model_->ExportVideoImageType2D);
  Update2DResolutionList();
  // Must follow Update2DResolutionList, which empties the list and leaves its first entry
  // selected.
  VRSelectSizeId(*List(k2DResolution), Table2DFor(model_->ExportVideoImageType2D), model_->ExportVideoResolution2D);
  SelectItemByData(*List(k2DFormat), model_->ExportVideoTypeFormat2D);
  ShowFileName();
}

void VR_UI_ExportVideo::ShowFileName() {
  // One name cannot serve several clips, so the field is emptied and locked; with one clip or none
  // it is unlocked again below.
  if (SelectedClipCount() > 1) {
    fileName_->clear();
    fileName_->setEnabled(false);
    return;
  }
  // Four characters are cut from the end, so "A001.MP4" is shown as "A001". A name of four
  // characters or fewer stays whole.
  std::u16string name = model_ != nullptr ? model_->VideoFileNameClip : std::u16string();
  // The clip's name without its extension.
  if (name.size() > 4) name.resize(name.size() - 4);
  fileName_->setText(QString::fromStdU16String(name));
  fileName_->setEnabled(true);
}

void VR_UI_ExportVideo::UpdateResolutionList() {
  CComboBoxSeparator* list = List(kVRResolution);
  list->clear();
  // Reads the model without a null test, so callers check model_ first. A type other than 0 and 1
  // leaves the list empty.
  const int type = model_->ExportVideoImageType;
  if (type == 0 || type == 1) {
    list->addItem(Text(kTextFirstEntry));
    for (const char16_t* size : type == 0 ? kVRSizes0 : kVRSizes1) list->addItem(QString::fromStdU16String(size));
  }
  SelectResolution(model_->ExportVideoResolutionType);
}

void VR_UI_ExportVideo::SelectResolution(int id) {
  VRSelectSizeId(*List(kVRResolution), MovieExportChoiceTable1, id);
  // Selecting in code does not send activated, so the handler of the list does not run and the
  // rule has to be applied here.
  ApplyUpscaleRule();
}

void VR_UI_ExportVideo::ApplyUpscaleRule() {
  const int type = model_ != nullptr ? model_->ExportVideoImageType : -1;
  // With no model or an unknown type, the upscale controls keep the state they had.
  if (type != 0 && type != 1) return;
  const std::vector<std::u16string>& allowed = type == 0 ? MovieExportSizeTexts1 : MovieExportSizeTexts2;
  const std::u16string text = List(kVRResolution)->currentText().toStdU16String();
  // The text must match an entry of the allowed sizes exactly, and the controller must agree for
  // the selected clips. Disabling does not reset upscaleState_: a checked box counts again once a
  // fitting size is picked, and WriteToModel stores false in the meantime.
  const bool enable = std::find(allowed.begin(), allowed.end(), text) != allowed.end() && controller_ != nullptr &&
                      controller_->CanDLUpscaleSelection();
  for (int id : {kUpscaleBox, kUpscaleText, kUpscaleNote}) W(id)->setEnabled(enable);
}

void VR_UI_ExportVideo::UpdateTheaterFormatList() {
  std::span<const ExportFormatEntry> table = FormatTable2DTheater;
  // In 2D mode the 2D theater table is used and the mode list is left alone. In VR mode the
  // theater mode decides: 0 takes the main table, any other value the shorter 3D one.
  if (!Is2DMode()) {
    CComboBoxSeparator* mode = List(kTheaterMode);
    mode->clear();
    Fill(mode, {Text(9921), Text(9922)});
    mode->setCurrentIndex(model_->ExportVideoMode3DTheater);
    table = model_->ExportVideoMode3DTheater == 0 ? std::span<const ExportFormatEntry>(FormatTableMain)
                                                  : std::span<const ExportFormatEntry>(FormatTable3DTheater);
  }
  FillFormatList(*List(kTheaterFormat), table, model_->CanUseNVEncHEVC420, model_->CanUseNVEncHEVC444);
  SelectItemByData(*List(kTheaterFormat), model_->ExportVideoTypeTheater);
}

const VRSizeIdTable& VR_UI_ExportVideo::Table2DFor(int imageType) const {
  // Has to agree with Update2DResolutionList, which offers k2DSizes0 for type 0. A table of the
  // other type would give the list positions the wrong ids.
  return imageType == 0 ? MovieExportChoiceTable2 : MovieExportChoiceTable1;
}

void VR_UI_ExportVideo::Update2DResolutionList() {
  CComboBoxSeparator* list = List(k2DResolution);
  list->clear();
  list->addItem(Text(kTextFirstEntry));
  list->setCurrentIndex(0);
  const int type = model_->ExportVideoImageType2D;
  // Unlike the VR list, this one keeps its first entry for an unknown type, so position 0 exists
  // in any case.
  if (type == 0 || type == 1)
    for (const char16_t* size : type == 0 ? k2DSizes0 : k2DSizes1) list->addItem(QString::fromStdU16String(size));
}

int VR_UI_ExportVideo::Current2DId() const {
  // The table follows the image type in the model, not the one shown in the type list. Store a new
  // type before calling this if the id is to be read for it.
  return VRCurrentSizeId(*List(k2DResolution), Table2DFor(model_->ExportVideoImageType2D), kVRSizeIdFirstEntry);
}

void VR_UI_ExportVideo::HideOtherGroups() {
  const bool twoD = Is2DMode();
  // Our template hides what the layout of both groups does not show.
  const int kind = PlacesNoGroup() ? 2 : SelectionKind();
  // Controls are only hidden here, never shown again. Ids without a control are passed over.
  for (const HiddenSet& set : kHidden) {
    if (set.twoD != twoD || set.kind != kind) continue;
    for (int id : set.ids)
      if (QWidget* w = W(id)) w->hide();
  }
}

// ---------------------------------------------------------------- layout

bool VR_UI_ExportVideo::PlacesNoGroup() const {
  // The second group stands directly below the folder row for kind 1 in VR mode and for kind 3 in
  // 2D mode. Each of these kinds has no layout in the other mode.
  return (!Is2DMode() && SelectionKind() == 3) || (Is2DMode() && SelectionKind() == 1);
}

void VR_UI_ExportVideo::LayoutControls() {
  const Units u = CurrentUnits();
  const bool twoD = Is2DMode();
  const int kind = SelectionKind();
  // The combinations that place no group leave the controls as the
  // template has them; our template is the layout of both groups.
  const bool placesNoGroup = PlacesNoGroup();
  const int layoutKind = placesNoGroup ? 2 : kind;
  // This height stays for the combinations that place no group; the others set their own below. VR
  // mode with kind 3 thus ends at 631, and with kind 0 at 410.
  SetDialogHeightUnits(631);
  // PlaceTopRows takes no argument, so the kind is exchanged for this one call. It must be put
  // back right after, since HideOtherGroups asks for the real kind later.
  SetSelectionKind(layoutKind);
  const int top = PlaceTopRows();
  SetSelectionKind(kind);
  const auto texts = [&](std::span<const ModeText> table) { VRShowModeTexts(*this, table, twoD); };
  const bool first = VRExportPlacesFirstGroup(layoutKind);
  const bool second = VRExportPlacesSecondGroup(layoutKind, twoD);
  // Read only after PlaceTopRows, once the top rows have their places.
  const int separatorTop = Bottom(folderLabel_);
  if (!twoD) {
    if (first) {
      texts(kFirstGroupTexts);
      LayoutVRFirstGroup(top);
    }
    if (second) {
      texts(kSecondGroupTexts);
      // With both groups shown, the second hangs from the upscale note, so the first group has to
      // be laid out before it. Alone, it starts below the folder row.
      LayoutVRSecondGroup(layoutKind == 1 ? Bottom(folderLabel_) + u.Y(32) : Bottom(W(kUpscaleNote)) + u.Y(32));
    }
    if (!placesNoGroup) SetDialogHeightUnits(kind == 0 ? 410 : kind == 1 ? 367 : 631);
  } else {
    if (first) {
      texts(kFirstGroupTexts);
      Layout2DFirstGroup(layoutKind == 0 ? Bottom(folderLabel_) + u.Y(30) : Bottom(note_) + u.Y(30));
    }
    if (second) {
      texts(kSecondGroupTexts);
      Layout2DSecondGroup(layoutKind == 3 ? Bottom(folderLabel_) + u.Y(32) : Bottom(W(k2DResolution)) + u.Y(32),
                          layoutKind == 2 ? W(k2DResolution)->height() : folderLabel_->height());
    }
    if (!placesNoGroup) SetDialogHeightUnits(kind == 0 ? 357 : kind == 3 ? 327 : 536);
  }
  // A single group needs one line, below the folder row. With both groups there are three: above
  // the first, between the two and below the second.
  if (kind != 2) {
    SetSeparatorYs({separatorTop + u.Y(16)});
  } else {
    // The last control of the first group is the upscale note in VR mode and the resolution row in
    // 2D mode, which has no upscale controls.
    const int firstEnd = Bottom(W(twoD ? kResolutionLabel : kUpscaleNote)) + u.Y(16);
    SetSeparatorYs({separatorTop + u.Y(38), firstEnd, Bottom(W(kTheaterResolution)) + u.Y(24)});
  }
  update();
}

void VR_UI_ExportVideo::LayoutVRFirstGroup(int top) {
  const Units u = CurrentUnits();
  // Each row takes its top from the bottom of the one before, so the calls must stay in this
  // order; moving one would use a position not yet set.
  PlaceHeading(W(kFirstHeading), top);
  PlaceRow(W(kFormatLabel), W(kVRFormat), Bottom(W(kFirstHeading)) + u.Y(15));
  PlaceRow(W(kImageTypeLabel), W(kVRImageType), Bottom(W(kVRFormat)) + u.Y(15));
  PlaceRow(W(kResolutionLabel), W(kVRResolution), Bottom(W(kVRImageType)) + u.Y(15), W(kVRImageType)->height());
  upscaleBox_->setGeometry(FieldX(), Bottom(W(kVRResolution)) + u.Y(15), u.XT(18), u.YT(18));
  W(kUpscaleText)->setGeometry(u.X(223), upscaleBox_->y() + u.Y(2), W1() - upscaleBox_->width(), u.Y(18));
  W(kUpscaleNote)->setGeometry(FieldX(), Bottom(upscaleBox_) + u.Y(2), W1() + u.X(5), u.Y(25));
}

void VR_UI_ExportVideo::LayoutVRSecondGroup(int top) {
  const Units u = CurrentUnits();
  // As high as the control it is placed below.
  PlaceHeading(W(kSecondHeading), top, u.Y(25));
  QWidget* heading = W(kSecondHeading);
  PlaceRow(W(kTheaterModeLabel), W(kTheaterMode), Bottom(heading) + u.Y(15), heading->height(), W1());
  W(kTheaterModeNote)->setGeometry(FieldX(), Bottom(W(kTheaterModeLabel)), u.X(200) + W1(), u.Y(15));
  PlaceRow(W(kTheaterFormatLabel), W(kTheaterFormat), Bottom(W(kTheaterModeNote)) + u.Y(5), u.Y(15), W1());
  PlaceRow(W(kTheaterResolutionLabel), W(kTheaterResolution), Bottom(W(kTheaterFormatLabel)) + u.Y(20),
           W(kTheaterFormatLabel)->height(), u.X(170));
}

void VR_UI_ExportVideo::Layout2DFirstGroup(int top) {
  const Units u = CurrentUnits();
  PlaceHeading(W(kFirstHeading), top);
  PlaceRow(W(kFormatLabel), W(k2DFormat), Bottom(W(kFirstHeading)) + u.Y(15));
  PlaceRow(W(kImageTypeLabel), W(k2DImageType), Bottom(W(k2DFormat)) + u.Y(15));
  PlaceRow(W(kResolutionLabel), W(k2DResolution), Bottom(W(k2DImageType)) + u.Y(15));
}

void VR_UI_ExportVideo::Layout2DSecondGroup(int top, int height) {
  const Units u = CurrentUnits();
  // As high as the control it is placed below.
  PlaceHeading(W(kSecondHeading), top, height);
  // The note has no text in 2D mode, but its rectangle is still needed: the format row hangs from
  // its bottom. Its 15 units and the gap of 5 put that row 20 units below the heading.
  W(kTheaterModeNote)->setGeometry(u.X(45), Bottom(W(kSecondHeading)), u.X(200) + W1(), u.Y(15));
  PlaceRow(W(kTheaterFormatLabel), W(kTheaterFormat), Bottom(W(kTheaterModeNote)) + u.Y(5), u.Y(15), W1());
  PlaceRow(W(kTheaterResolutionLabel), W(kTheaterResolution), Bottom(W(kTheaterFormatLabel)) + u.Y(20));
}

// ---------------------------------------------------------------- commands

void VR_UI_ExportVideo::WriteToModel() {
  if (model_ == nullptr) return;
  VRExportVideoModel& m = *model_;
  // From here on, a notification for the clip's name shows the member as it stands, without
  // cutting an extension.
  clipNameEcho_.clear();
  m.setVideoFileNameClip(fileName_->text().toStdU16String());
  m.setVideoSelecFolder(folder_->text().toStdU16String());
  // A list without a current entry has index -1; its member then keeps the value it had.
  const auto has = [this](int id) { return List(id)->currentIndex() >= 0; };
  // Formats are stored by code because positions shift with the HEVC flags. In the main table,
  // code 0 is at position 4 with both flags off and at position 7 with both on.
  const auto data = [this](int id) { return List(id)->currentData().toInt(); };
  const auto index = [this](int id) { return List(id)->currentIndex(); };
  if (has(kVRFormat)) SetMember(m, m.ExportVideoTypeFormat, data(kVRFormat));
  if (has(kVRResolution)) SetMember(m, m.ExportVideoResolutionType, index(kVRResolution));
  if (has(kTheaterResolution)) SetMember(m, m.ExportVideoResolutionSBS, index(kTheaterResolution) == 1 ? 6 : 5);
  if (has(kVRImageType)) SetMember(m, m.ExportVideoImageType, index(kVRImageType));
  if (has(kTheaterMode)) SetMember(m, m.ExportVideoMode3DTheater, index(kTheaterMode));
  if (has(kTheaterFormat)) SetMember(m, m.ExportVideoTypeTheater, data(kTheaterFormat));
  if (has(k2DFormat)) SetMember(m, m.ExportVideoTypeFormat2D, data(k2DFormat));
  if (has(k2DImageType)) SetMember(m, m.ExportVideoImageType2D, index(k2DImageType));
  // Must come after the 2D image type is stored, because Current2DId picks its table by the type
  // in the model.
  if (has(k2DResolution)) SetMember(m, m.ExportVideoResolution2D, Current2DId());
  // A box that is checked but disabled counts as no upscaling, so a size that does not allow it
  // cannot carry an old check mark into the export.
  m.ExportVideoDLUpscale = upscaleBox_->isEnabled() && upscaleState_ == 1;
}

bool VR_UI_ExportVideo::StartExport() { return controller_ != nullptr && controller_->HanderExportVideo(); }

void VR_UI_ExportVideo::AfterExportStarted() {
  if (clipList_ != nullptr) clipList_->setFileSelectedIndex(-1);
}

void VR_UI_ExportVideo::StoreFolder(const std::u16string& folder) {
  if (model_ != nullptr) model_->setVideoSelecFolder(folder);
}

void VR_UI_ExportVideo::AfterBrowse() {
  if (controller_ == nullptr || model_ == nullptr) return;
  // A copy, not a reference: the controller can overwrite the member in the next call, and the
  // comparison below needs the old name.
  const std::u16string before = model_->VideoFileNameClip;
  controller_->GetFileNameSelect();
  // The clip's name comes back with its extension, and its notification
  // follows; the field shows it as at the start both now and then, or the
  // next export would be named "A001.MP4.vr.MP4".
  if (model_->VideoFileNameClip != before) clipNameEcho_ = model_->VideoFileNameClip;
  ShowFileName();
}

void VR_UI_ExportVideo::OnCancelButton() {
  // Only the button tells the controller; OnCancel by itself just goes to the base class.
  if (controller_ != nullptr) controller_->HandleCancelExportProgress();
  OnCancel();
}

void VR_UI_ExportVideo::OnCancel() { VRExportDialogFrame::OnCancel(); }

// ---------------------------------------------------------------- model notifications

void VR_UI_ExportVideo::OnDataModelChanged(const ModelDataRecord* record) {
  if (model_ == nullptr || record->member == nullptr) return;
  // The record names the changed field by its address. One that matches none of the tests below
  // changes nothing.
  const void* m = record->member;
  VRExportVideoModel& model = *model_;
  const auto text = [](const std::u16string& member) { return QString::fromStdU16String(member); };
  if (m == &model.VideoSelecFolder) {
    if (folder_->text() != text(model.VideoSelecFolder)) folder_->setText(text(model.VideoSelecFolder));
    return;
  }
  if (m == &model.VideoFileNameClip) {
    // The clip's name that Browse had the controller put back is shown as
    // at the start (without its extension).
    // The record brings no value of its own: every notification still
    // queued shows the member as it is now, so the name is kept until
    // the next Export or another name.
    if (!clipNameEcho_.empty() && model.VideoFileNameClip == clipNameEcho_) {
      ShowFileName();
      return;
    }
    clipNameEcho_.clear();
    // Written only when it differs, because setting the text again would move the cursor of
    // someone typing in the field.
    if (fileName_->text() != text(model.VideoFileNameClip)) fileName_->setText(text(model.VideoFileNameClip));
    return;
  }
  if (m == &model.ExportVideoTypeFormat) {
    const std::int32_t format = model.ExportVideoTypeFormat;
    // The index is tested as well because a list without a current entry reads as 0, which would
    // pass for format code 0 and leave nothing selected.
    if (List(kVRFormat)->currentData().toInt() != format || List(kVRFormat)->currentIndex() < 0)
      SelectItemByData(*List(kVRFormat), format);
    return;
  }
  if (m == &model.ExportVideoResolutionType) {
    const std::int32_t size = model.ExportVideoResolutionType;
    if (VRCurrentSizeId(*List(kVRResolution), MovieExportChoiceTable1) != size) SelectResolution(size);
    return;
  }
  if (m == &model.ExportVideoResolutionSBS) {
    const std::int32_t size = model.ExportVideoResolutionSBS;
    if (VRCurrentSizeId(*List(kTheaterResolution), StillExportChoiceTable2) != size)
      VRSelectSizeId(*List(kTheaterResolution), StillExportChoiceTable2, size);
    return;
  }
  if (m == &model.ExportVideoImageType) {
    const std::int32_t type = model.ExportVideoImageType;
    if (List(kVRImageType)->currentIndex() != type) List(kVRImageType)->setCurrentIndex(type);
    // Runs even if the type list already shows the type: after a user's pick it does, but the size
    // list still holds the sizes of the old type. It also selects the model's resolution again and
    // renews the upscale rule.
    UpdateResolutionList();
    return;
  }
  if (m == &model.ExportVideoTypeFormat2D) {
    const std::int32_t format = model.ExportVideoTypeFormat2D;
    if (List(k2DFormat)->currentData().toInt() != format || List(k2DFormat)->currentIndex() < 0)
      SelectItemByData(*List(k2DFormat), format);
    return;
  }
  if (m == &model.ExportVideoImageType2D) {
    const std::int32_t type = model.ExportVideoImageType2D;
    if (List(k2DImageType)->currentIndex() != type) List(k2DImageType)->setCurrentIndex(type);
    // The old list's position read with the new type's table.
    const int id = VRCurrentSizeId(*List(k2DResolution), Table2DFor(type), kVRSizeIdFirstEntry);
    Update2DResolutionList();
    // The rebuilt list stands at its first entry for now. The branch for ExportVideoResolution2D
    // selects the entry for this id when its own notification comes.
    SetMember(model, model.ExportVideoResolution2D, id);
    return;
  }
  if (m == &model.ExportVideoResolution2D) {
    const std::int32_t size = model.ExportVideoResolution2D;
    if (Current2DId() != size) VRSelectSizeId(*List(k2DResolution), Table2DFor(model.ExportVideoImageType2D), size);
    return;
  }
  if (m == &model.ExportVideoMode3DTheater) {
    const std::int32_t mode = model.ExportVideoMode3DTheater;
    if (List(kTheaterMode)->currentIndex() != mode) List(kTheaterMode)->setCurrentIndex(mode);
    // The mode decides which format table applies, so the format list is rebuilt even when the
    // mode list already shows the right entry.
    UpdateTheaterFormatList();
  }
}
