/*
 * Fills, lays out and runs the still export dialog and keeps its controls in step with the export
 * model. BindModels must come first; OnInitDialog then places the controls, fills the lists, loads
 * the stored choices, hides what the mode and kind don't use and starts observing. From then on a
 * user's choice goes to the model through SetMember, and a change in the model comes back through
 * OnDataModelChanged. Sizes are stored as ids, not positions: a VRSizeIdTable translates between
 * the two, so a list's entries and its table must keep the same order.
 */
#include "app/exportui/VRExportImageDlg.h"

#include "app/exportui/VRExportDialogShared.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/VRPaintHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <span>
#include <vector>

namespace {

using D = VRExportImageDlg;

QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }
QString Number(int value) { return QString::asprintf("%d", value); }

// Text id of entry 0 in the resolution lists. It moves the fixed sizes down by one: position 1 is
// the first size of the array and position 6 the last.
constexpr int kTextFirstEntry = 9038;
constexpr int kQualityMin = 1;
constexpr int kQualityMax = 10;
// The dialog's template is the layout of both groups.
constexpr int kTemplateHeight = 535;

// The lists' fixed items after text 9038.
const char16_t* const kVRSizes0[] = {u"16384x8192", u"12288x6144", u"8192x4096", u"6144x3072", u"5760x2880",
                                     u"4096x2048"};
// Same widths in the same order as kVRSizes0, with the height doubled. Both arrays are read with
// StillExportChoiceTable1, so position 3 has one id whether it reads 8192x4096 or 8192x8192.
const char16_t* const kVRSizes1[] = {u"16384x16384", u"12288x12288", u"8192x8192", u"6144x6144", u"5760x5760",
                                     u"4096x4096"};
const char16_t* const k2DSizes0[] = {u"8192x8192", u"6144x6144", u"4096x4096", u"3072x3072", u"2880x2880",
                                     u"2048x2048"};
// The same sizes as kVRSizes0, which is why Table2DFor can give this list StillExportChoiceTable1.
const char16_t* const k2DSizes1[] = {u"16384x8192", u"12288x6144", u"8192x4096", u"6144x3072", u"5760x2880",
                                     u"4096x2048"};
// This list has no text entry on top, so position 0 is already a size.
const char16_t* const kSideBySideSizes[] = {u"3840", u"1920"};

// The label texts by mode.
using ModeText = VRExportModeText;
constexpr ModeText kFirstGroupTexts[] = {
    {D::kFirstHeading, 9913, 9959}, {D::kImageTypeLabel, 9726, 9958},
    {D::kResolutionLabel, 9084, 9956}, {D::kQualityLabel, 9085, 9962},
};
constexpr ModeText kSecondGroupTexts[] = {
    {D::kSecondHeading, 9914, 9985}, {D::kSideBySideResolutionLabel, 9106, 9986},
    {D::kSideBySideQualityLabel, 9085, 9988},
};

// What HideOtherGroups does by mode and kind, after what it does for the
// mode in all kinds.
struct GroupAction {
  bool twoD;
  // The selection kind a row applies to. The -1 in kAllKinds is a filler: HideOtherGroups doesn't
  // compare the kind for that table.
  int kind;
  // Control ids. An id for which Control finds no widget is skipped.
  std::vector<int> hide;
  std::vector<int> show;
};
const GroupAction kAllKinds[] = {
    {false, -1, {9944, 9947, 9948}, {}},
    {true, -1, {9730, 1230, 1232}, {}},
};
// Two combinations have no row, not 2D with kind 3 and 2D with kind 1. They are the ones
// PlacesNoGroup reports, and they get the kAllKinds step alone.
const GroupAction kByKind[] = {
    {false, 0, {9940, 9917, 9800, 9941, 9943, 9801, 9942}, {}},
    {false, 1, {9940, 9726, 9730, 9084, 1230, 1233, 1234, 1232}, {}},
    {false, 2, {}, {9940}},
    {true, 0, {9940, 9917, 9800, 9941, 9943, 9801, 9942}, {9726, 9084, 1234}},
    {true, 2, {}, {9940}},
    {true, 3, {9944, 9947, 9948, 9940, 9726, 9730, 9084, 1230, 1233, 1234}, {9917}},
};

// Appends without clearing, so the callers clear the list and add text 9038 first where it is
// wanted.
void Fill(QComboBox* list, std::span<const char16_t* const> items) {
  for (const char16_t* item : items) list->addItem(QString::fromStdU16String(item));
}

// The member must be a field of this same model, passed by reference and not as a copy:
// OnDataModelChanged recognises a field by its address.
void SetMember(VRExportImageModel& model, std::int32_t& member, std::int32_t value) {
  VRSetExportModelMember(model, member, value);
}

}  // namespace

// ---------------------------------------------------------------- set-up

VRExportImageDlg::VRExportImageDlg(QWidget* parent) : VRExportDialogFrame(parent) {
  resize(width(), CurrentUnits().Y(kTemplateHeight));
  // The dialog is the Qt parent of these controls and deletes them. The ids given here are what
  // List, Trackbar, Label and W look up later.
  for (int id : {kFirstHeading, kSecondHeading, kImageTypeLabel, kResolutionLabel, kQualityLabel, kQualityValue,
                 kSideBySideResolutionLabel, kSideBySideQualityLabel, kSideBySideQualityValue}) {
    auto* label = new QLabel(this);
    SetControlId(label, id);
  }
  for (int id : {kVRImageType, kVRResolution, kSideBySideResolution, k2DImageType, k2DResolution}) {
    auto* list = new CComboBoxSeparator(this);
    SetControlId(list, id);
  }
  for (int id : {kVRQuality, kSideBySideQuality, k2DQuality}) {
    auto* bar = new QSlider(Qt::Horizontal, this);
    SetControlId(bar, id);
  }
  // Must stay last: it connects to the lists and trackbars just made and uses the looked-up
  // pointers without a check.
  ConnectHandlers();
}

VRExportImageDlg::~VRExportImageDlg() = default;

// Null when the id is unknown or belongs to another kind of control. The callers use the result
// directly, so pass only ids of lists made in the constructor; the same holds for Trackbar and
// Label.
CComboBoxSeparator* VRExportImageDlg::List(int id) const { return dynamic_cast<CComboBoxSeparator*>(Control(id)); }
QSlider* VRExportImageDlg::Trackbar(int id) const { return qobject_cast<QSlider*>(Control(id)); }
QLabel* VRExportImageDlg::Label(int id) const { return qobject_cast<QLabel*>(Control(id)); }

void VRExportImageDlg::AttachModels(VRAppControl* control) {
  if (control == nullptr) return;
  // The cast gives null if the application holds another kind of controller. The dialog still
  // opens then, but StartExport returns false.
  BindModels(control->appModel, dynamic_cast<VRExportImageController*>(control->exportImageController.get()));
}

// Either argument may be null. Without an application model the handlers, LoadFromModel and
// WriteToModel do nothing. The controller keeps this dialog as its view, through which it later
// calls OnCancel.
void VRExportImageDlg::BindModels(AppModel* appModel, VRExportImageController* controller) {
  appModel_ = appModel;
  model_ = appModel != nullptr ? appModel->exportImageModel.get() : nullptr;
  clipList_ = appModel != nullptr ? appModel->categorizeListModel.get() : nullptr;
  controller_ = controller;
  if (controller_ != nullptr) controller_->SetViewObject(this);
}

void VRExportImageDlg::DetachModels() { UnregisterObservers(); }

// setValue emits valueChanged before it returns, so the flag covers exactly this move. The handler
// then skips the number beside the trackbar too, which is why LoadFromModel sets that label
// itself.
void VRExportImageDlg::SetTrackbar(int id, int position) {
  settingTrackbar_ = true;
  Trackbar(id)->setValue(position);
  settingTrackbar_ = false;
}

void VRExportImageDlg::ConnectHandlers() {
  // Only the user's choices write (programmatic selections do not).
  const auto onPick = [this](int id, auto handler) {
    // QComboBox::activated comes from user action only, unlike currentIndexChanged. The model is
    // tested at the time of the pick, so connecting before BindModels is fine.
    connect(List(id), &QComboBox::activated, this, [this, handler](int) {
      if (model_ != nullptr) handler();
    });
  };
  onPick(kVRResolution, [this] {
    // Without a selection the list has no id to write.
    if (List(kVRResolution)->currentIndex() < 0) return;
    SetMember(*model_, model_->ImgResolutionValue, VRCurrentSizeId(*List(kVRResolution), StillExportChoiceTable1));
  });
  onPick(kSideBySideResolution, [this] { SetMember(*model_, model_->ImgResolutionSBSValue, CurrentSideBySideId()); });
  // Writes the type only. Refilling the resolution list for the new type is left to
  // OnDataModelChanged, so a type changed elsewhere takes the same path.
  onPick(kVRImageType, [this] { SetMember(*model_, model_->ImgImageType, List(kVRImageType)->currentIndex()); });
  onPick(k2DImageType, [this] { SetMember(*model_, model_->ImgImage2DType, List(k2DImageType)->currentIndex()); });
  onPick(k2DResolution, [this] { SetMember(*model_, model_->ImgResolution2DValue, Current2DId()); });

  const auto onMove = [this](int id, int valueText, auto member) {
    // valueChanged also fires for moves made by code, hence the test of settingTrackbar_. The
    // field is passed as a member pointer and looked up in the current model at each move.
    connect(Trackbar(id), &QSlider::valueChanged, this, [this, valueText, member](int position) {
      if (settingTrackbar_ || model_ == nullptr) return;
      Label(valueText)->setText(Number(position));
      SetMember(*model_, model_->*member, position);
    });
  };
  onMove(kVRQuality, kQualityValue, &VRExportImageModel::ImgSliderValue);
  onMove(k2DQuality, kQualityValue, &VRExportImageModel::ImgSlider2DValue);
  onMove(kSideBySideQuality, kSideBySideQualityValue, &VRExportImageModel::ImgSliderSBSValue);
}

void VRExportImageDlg::OnInitDialog() {
  setWindowTitle(Text(Is2DMode() ? 9960 : 9961));
  LayoutControls();
  for (int id : {kVRQuality, kSideBySideQuality, k2DQuality}) {
    // A new QSlider stands at 0, so setRange(1, 10) itself moves it to 1 and emits valueChanged.
    // Without the flag that 1 would overwrite the stored quality before LoadFromModel has read it.
    settingTrackbar_ = true;
    Trackbar(id)->setRange(kQualityMin, kQualityMax);
    Trackbar(id)->setValue(kQualityMax);
    settingTrackbar_ = false;
  }
  InitLists();
  LoadFromModel();
  HideOtherGroups();
  SetKeyFields({kFileNameEdit, kVRQuality, kVRResolution, kVRImageType},
               {kFileNameEdit, kVRQuality, kVRResolution, kSideBySideQuality, kVRImageType});
  // Registered last, so that no notification meets lists that are still empty or half loaded.
  RegisterObservers(model_, appModel_);
}

// The 2D resolution list is not filled here, because its entries depend on the stored 2D type;
// LoadFromModel fills it in 2D mode.
void VRExportImageDlg::InitLists() {
  List(kVRImageType)->addItem(QStringLiteral("3D 180°"));
  List(kVRImageType)->addItem(Text(9717));
  Fill(List(kSideBySideResolution), kSideBySideSizes);
  List(k2DImageType)->addItem(QStringLiteral("2D 180°"));
  List(k2DImageType)->addItem(Text(9964));
  List(kVRResolution)->addItem(Text(kTextFirstEntry));
  Fill(List(kVRResolution), kVRSizes0);
  for (int id : {kVRImageType, kSideBySideResolution, k2DImageType, kVRResolution}) List(id)->setCurrentIndex(0);
}

void VRExportImageDlg::LoadFromModel() {
  if (model_ == nullptr) return;
  const VRExportImageModel& m = *model_;
  // 1.
  if (Is2DMode()) {
    SetTrackbar(k2DQuality, m.ImgSlider2DValue);
    // Read back from the trackbar, which clamps to its range: a stored 0 shows as 1 and a stored
    // 15 as 10.
    Label(kQualityValue)->setText(Number(Trackbar(k2DQuality)->value()));
    List(k2DImageType)->setCurrentIndex(m.ImgImage2DType);
    // This refill leaves entry 0 selected, so the stored size has to be selected afterwards.
    // UpdateResolutionList, in the other branch, does both.
    Update2DResolutionList();
    VRSelectSizeId(*List(k2DResolution), Table2DFor(m.ImgImage2DType), m.ImgResolution2DValue);
  } else {
    SetTrackbar(kVRQuality, m.ImgSliderValue);
    Label(kQualityValue)->setText(Number(Trackbar(kVRQuality)->value()));
    List(kVRImageType)->setCurrentIndex(m.ImgImageType);
    UpdateResolutionList();
  }
  // 2.
  VRSelectSizeId(*List(kSideBySideResolution), StillExportChoiceTable2, m.ImgResolutionSBSValue);
  SetTrackbar(kSideBySideQuality, m.ImgSliderSBSValue);
  Label(kSideBySideQualityValue)->setText(Number(Trackbar(kSideBySideQuality)->value()));
  // 3.
  const std::size_t selected = controller_ != nullptr ? controller_->GetSelectedNames().size() : 0;
  // No selection and no controller count as fewer than two, so the name can be edited then as
  // well. From two stills on, one name can't serve them all and the field is emptied and locked.
  if (selected < 2) {
    const std::u16string name = controller_ != nullptr ? controller_->GetDefaultFileName() : m.ImgSelectFileNameImage;
    fileName_->setText(QString::fromStdU16String(name));
    fileName_->setEnabled(true);
  } else {
    fileName_->clear();
    fileName_->setEnabled(false);
  }
  // 4.
  folder_->setText(QString::fromStdU16String(m.ImgSelectFolderPath));
}

// Needs a model; the callers check it. A type other than 0 or 1 leaves the list with its first
// entry alone. As both types share one table, the stored id stays valid when the type changes.
void VRExportImageDlg::UpdateResolutionList() {
  CComboBoxSeparator* list = List(kVRResolution);
  list->clear();
  const int type = model_->ImgImageType;
  list->addItem(Text(kTextFirstEntry));
  if (type == 0 || type == 1) Fill(list, type == 0 ? std::span<const char16_t* const>(kVRSizes0) : kVRSizes1);
  list->setCurrentIndex(0);
  VRSelectSizeId(*list, StillExportChoiceTable1, model_->ImgResolutionValue);
}

// Type 0 has square sizes and its own table; any other type is read with the table of the VR
// sizes.
const VRSizeIdTable& VRExportImageDlg::Table2DFor(int imageType) const {
  return imageType == 0 ? StillExportChoiceTable3 : StillExportChoiceTable1;
}

// Fills the list for the type now in the model and selects entry 0, not the stored size. The clear
// loses the old position, so a caller that needs it must read it first.
void VRExportImageDlg::Update2DResolutionList() {
  CComboBoxSeparator* list = List(k2DResolution);
  list->clear();
  list->addItem(Text(kTextFirstEntry));
  list->setCurrentIndex(0);
  const int type = model_->ImgImage2DType;
  if (type == 0 || type == 1) Fill(list, type == 0 ? std::span<const char16_t* const>(k2DSizes0) : k2DSizes1);
}

int VRExportImageDlg::Current2DId() const {
  // The table follows the type in the model, not the type list on screen, so the model's type must
  // be up to date before this is called.
  return VRCurrentSizeId(*List(k2DResolution), Table2DFor(model_->ImgImage2DType), kVRSizeIdFirstEntry);
}

int VRExportImageDlg::CurrentSideBySideId() const {
  const int id = VRCurrentSizeId(*List(kSideBySideResolution), StillExportChoiceTable2);
  // Only 5 and 6 may reach the model from this list; whatever else the lookup gives becomes 5.
  return id == 5 || id == 6 ? id : 5;
}

void VRExportImageDlg::HideOtherGroups() {
  const bool twoD = Is2DMode();
  const int kind = SelectionKind();
  const auto apply = [this](const GroupAction& action) {
    for (int id : action.hide)
      if (QWidget* w = W(id)) w->hide();
    for (int id : action.show)
      if (QWidget* w = W(id)) w->show();
  };
  // The mode's step runs before the kind's, so a row of kByKind can show again what the first step
  // hid. In 2D with kind 0, for example, 9730, 1230 and 1232 go first, then the six side-by-side
  // controls and 9940, and the 2D lists remain with their labels.
  for (const GroupAction& action : kAllKinds)
    if (action.twoD == twoD) apply(action);
  for (const GroupAction& action : kByKind)
    if (action.twoD == twoD && action.kind == kind) apply(action);
}

// ---------------------------------------------------------------- layout

bool VRExportImageDlg::PlacesNoGroup() const {
  // For these combinations LayoutControls places both groups as for kind 2, but leaves their texts
  // and the full height of 535 alone.
  return (!Is2DMode() && SelectionKind() == 3) || (Is2DMode() && SelectionKind() == 1);
}

int VRExportImageDlg::PlaceQualityRow(int label, int trackbar, int value, int y) {
  const Units u = CurrentUnits();
  W(label)->setGeometry(LabelX(), y, u.X(170), u.Y(25));
  const int height = W(label)->height();
  // Trackbar and value share the field's width: the last 30 units are kept for the number, and the
  // trackbar gets the rest.
  W(trackbar)->setGeometry(u.X(192), y, W1() - u.XT(30), height);
  W(value)->setGeometry(FieldX() + W1() - u.XT(30), y + u.Y(5), u.XT(30), height);
  return Bottom(W(label));
}

void VRExportImageDlg::LayoutFirstGroup(int top) {
  const Units u = CurrentUnits();
  const bool twoD = Is2DMode();
  PlaceHeading(W(kFirstHeading), top);
  // Both modes use the same labels, and only the current mode's lists and trackbar are placed.
  // Each row starts from the bottom of the one before, so the order of the calls matters.
  QWidget* type = W(twoD ? k2DImageType : kVRImageType);
  QWidget* resolution = W(twoD ? k2DResolution : kVRResolution);
  PlaceRow(W(kImageTypeLabel), type, Bottom(W(kFirstHeading)) + u.Y(15));
  PlaceRow(W(kResolutionLabel), resolution, Bottom(type) + u.Y(15));
  PlaceQualityRow(kQualityLabel, twoD ? k2DQuality : kVRQuality, kQualityValue, Bottom(resolution) + u.Y(15));
}

void VRExportImageDlg::LayoutSecondGroup(int top, int headingHeight) {
  const Units u = CurrentUnits();
  // The heading takes the height of the control above it, which the caller passes in.
  PlaceHeading(W(kSecondHeading), top, headingHeight);
  PlaceRow(W(kSideBySideResolutionLabel), W(kSideBySideResolution), Bottom(W(kSecondHeading)) + u.Y(15));
  PlaceQualityRow(kSideBySideQualityLabel, kSideBySideQuality, kSideBySideQualityValue,
                  Bottom(W(kSideBySideResolution)) + u.Y(15));
}

void VRExportImageDlg::LayoutControls() {
  const Units u = CurrentUnits();
  const bool twoD = Is2DMode();
  const int kind = SelectionKind();
  // The combinations that place no group keep the controls where the
  // template has them: the layout of both groups, kind 2.
  const bool placesNoGroup = PlacesNoGroup();
  const int layoutKind = placesNoGroup ? 2 : kind;
  // Kind 2 starts at 535; the others from the template's height, which is
  // the same here.
  SetDialogHeightUnits(kTemplateHeight);
  // PlaceTopRows takes no kind, so the layout's kind is set just for this call. The real one must
  // be back before HideOtherGroups and the later steps ask for it: not 2D with kind 3 is placed as
  // kind 2, then is kind 3 again.
  SetSelectionKind(layoutKind);
  const int top = PlaceTopRows();
  SetSelectionKind(kind);
  const auto texts = [&](std::span<const ModeText> table) { VRShowModeTexts(*this, table, twoD); };
  const bool first = VRExportPlacesFirstGroup(layoutKind);
  const bool second = VRExportPlacesSecondGroup(layoutKind, twoD);
  if (first) {
    if (!placesNoGroup) texts(kFirstGroupTexts);
    LayoutFirstGroup(top);
  }
  if (second) {
    if (!placesNoGroup) texts(kSecondGroupTexts);
    // With both groups the second hangs below the quality row, which LayoutFirstGroup must already
    // have placed; alone, it moves up below the folder row.
    QWidget* above = layoutKind == 2 ? W(kQualityLabel) : folderLabel_;
    LayoutSecondGroup(Bottom(above) + u.Y(32), above->height());
  }
  if (!placesNoGroup) {
    // A dialog with fewer rows is made shorter: 361 units for kind 0, and 325 where the
    // side-by-side group stands alone. Kind 2 keeps 535.
    if (kind == 0) SetDialogHeightUnits(361);
    else if ((!twoD && kind == 1) || (twoD && kind == 3)) SetDialogHeightUnits(325);
  }
  const int separatorTop = Bottom(folderLabel_);
  if (kind != 2) {
    SetSeparatorYs({separatorTop + u.Y(16)});
  } else {
    SetSeparatorYs({separatorTop + u.Y(38), Bottom(W(kQualityLabel)) + u.Y(16),
                    Bottom(W(kSideBySideQuality)) + u.Y(24)});
  }
  update();
}

// ---------------------------------------------------------------- commands

void VRExportImageDlg::WriteToModel() {
  if (model_ == nullptr) return;
  VRExportImageModel& m = *model_;
  // 1.
  m.setImgSelectFileNameImage(fileName_->text().toStdU16String());
  m.setImgSelectFolderPath(folder_->text().toStdU16String());
  // 2. Each list only when it has a selection.
  const auto has = [this](int id) { return List(id)->currentIndex() >= 0; };
  if (has(kVRImageType)) SetMember(m, m.ImgImageType, List(kVRImageType)->currentIndex());
  if (has(kVRResolution))
    SetMember(m, m.ImgResolutionValue, VRCurrentSizeId(*List(kVRResolution), StillExportChoiceTable1));
  if (has(kSideBySideResolution)) SetMember(m, m.ImgResolutionSBSValue, CurrentSideBySideId());
  // The type has to be written before the 2D resolution, because Current2DId chooses its table by
  // the type in the model.
  if (has(k2DImageType)) SetMember(m, m.ImgImage2DType, List(k2DImageType)->currentIndex());
  if (has(k2DResolution)) SetMember(m, m.ImgResolution2DValue, Current2DId());
}

bool VRExportImageDlg::StartExport() { return controller_ != nullptr && controller_->DoExportImages(); }

void VRExportImageDlg::StoreFolder(const std::u16string& folder) {
  // Writes the model only; the folder field is updated by OnDataModelChanged.
  if (model_ != nullptr) model_->setImgSelectFolderPath(folder);
}

// Both bases have an OnCancel. This one override serves both, so the controller's call through its
// view ends up in the frame's handling.
void VRExportImageDlg::OnCancel() { VRExportDialogFrame::OnCancel(); }

// ---------------------------------------------------------------- model notifications

void VRExportImageDlg::OnDataModelChanged(const ModelDataRecord* record) {
  // The changed field is found by comparing addresses. A record about something else matches no
  // branch and changes nothing.
  if (model_ == nullptr || record->member == nullptr) return;
  const void* m = record->member;
  VRExportImageModel& model = *model_;
  const auto showText = [](QLineEdit& field, const std::u16string& member) {
    const QString text = QString::fromStdU16String(member);
    // setText moves the cursor to the end, so a field that already shows the text is left alone.
    if (field.text() != text) field.setText(text);
  };
  const auto moveTrackbar = [this](int id, int position) {
    // Goes through SetTrackbar so that the move isn't written back to the model.
    if (Trackbar(id)->value() != position) SetTrackbar(id, position);
  };
  if (m == &model.ImgSelectFolderPath) return showText(*folder_, model.ImgSelectFolderPath);
  if (m == &model.ImgSelectFileNameImage) return showText(*fileName_, model.ImgSelectFileNameImage);
  if (m == &model.ImgSliderValue) return moveTrackbar(kVRQuality, model.ImgSliderValue);
  if (m == &model.ImgSliderSBSValue) return moveTrackbar(kSideBySideQuality, model.ImgSliderSBSValue);
  if (m == &model.ImgSlider2DValue) return moveTrackbar(k2DQuality, model.ImgSlider2DValue);
  if (m == &model.ImgResolutionValue) {
    if (VRCurrentSizeId(*List(kVRResolution), StillExportChoiceTable1) != model.ImgResolutionValue)
      VRSelectSizeId(*List(kVRResolution), StillExportChoiceTable1, model.ImgResolutionValue);
    return;
  }
  if (m == &model.ImgResolutionSBSValue) {
    if (VRCurrentSizeId(*List(kSideBySideResolution), StillExportChoiceTable2) != model.ImgResolutionSBSValue)
      VRSelectSizeId(*List(kSideBySideResolution), StillExportChoiceTable2, model.ImgResolutionSBSValue);
    return;
  }
  if (m == &model.ImgImageType) {
    if (List(kVRImageType)->currentIndex() != model.ImgImageType)
      List(kVRImageType)->setCurrentIndex(model.ImgImageType);
    // Refilled even if the type list already shows the new type: after a user's pick it does,
    // while the resolution list still has the old type's sizes.
    UpdateResolutionList();
    return;
  }
  if (m == &model.ImgImage2DType) {
    const std::int32_t type = model.ImgImage2DType;
    if (List(k2DImageType)->currentIndex() != type) List(k2DImageType)->setCurrentIndex(type);
    // The old list's position read with the new type's table.
    const int id = VRCurrentSizeId(*List(k2DResolution), Table2DFor(type), kVRSizeIdFirstEntry);
    // The id had to be read before this call clears the list. Switching from type 0 to 1 with
    // position 3 selected, 4096x4096, looks up position 3 in the new table, the place of
    // 8192x4096.
    Update2DResolutionList();
    VRSelectSizeId(*List(k2DResolution), Table2DFor(type), id);
    // The two types use different tables, so the stored id must be replaced too. The list already
    // shows this id, so the notification for this write finds nothing to change in the last
    // branch.
    SetMember(model, model.ImgResolution2DValue, id);
    return;
  }
  if (m == &model.ImgResolution2DValue && Current2DId() != model.ImgResolution2DValue)
    VRSelectSizeId(*List(k2DResolution), Table2DFor(model.ImgImage2DType), model.ImgResolution2DValue);
}
