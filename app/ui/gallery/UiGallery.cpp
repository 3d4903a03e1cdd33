// Renders the program's views to PNG files, for a person to look at (under
// Xvfb or offscreen):  ui_gallery OUT [--scale S]
// OUT is a folder (made when missing); S is the screen factor to lay out at
// (1.0 when not given).
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/exportui/VRExportImageDlg.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseButton.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRMiniMap.h"
#include "app/ui/VRParallaxCalculatingDLG.h"
#include "app/ui/VRSmallControls.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CUIDrawing.h"
#include "app/ui/VRDropDownMenuButton.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSlider.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTemporaryDir>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// Shows the prepared dialog without a modal loop, renders it and closes it.
class GrabbingPresenter final : public VRMessagePresenter {
 public:
  explicit GrabbingPresenter(QString file) : file_(std::move(file)) {}
  int Present(VRMessageDialog& dialog) override {
    dialog.show();
    // No event loop runs here, so the queued layout and paint events have to be handled before the
    // grab.
    QCoreApplication::processEvents();
    saved_ = dialog.grab().save(file_, "PNG");
    dialog.close();
    // Nobody presses a button, so the answer is a fixed 1; RenderMessageDialog takes its result
    // from Saved() instead.
    return 1;
  }
  bool Saved() const { return saved_; }

 private:
  QString file_;
  // Stays false when Present is not reached, so a dialog that never came up counts as a failed
  // view.
  bool saved_ = false;
};

bool RenderMessageDialog(const QString& file) {
  // The local shared_ptr keeps the presenter alive after SetMessagePresenter(nullptr) below, so
  // that Saved() can still be read.
  auto presenter = std::make_shared<GrabbingPresenter>(file);
  SetMessagePresenter(presenter);
  // OK and Cancel, the warning icon, a text of two paragraphs.
  const std::u16string text = LoadResString(9056);
  ShowMessageDialog(text, kVRButtonsOkCancel, kVRIconWarning);
  // Takes the presenter out again, so that a message raised by a later view does not overwrite
  // this picture.
  SetMessagePresenter(nullptr);
  return presenter->Saved();
}

// A cell that fills its frame, in another colour when selected.
class SwatchCell final : public CUICell {
 public:
  SwatchCell()
      : fill_(CUIColor::Create(0.0f, 128 / 255.0f, 1.0f, 1.0f)), selectedFill_(CUIColor::Create(1.0f, 128 / 255.0f, 0.0f, 1.0f)) {
    // Five cells of 122 with four gaps of 4 and an inset of 4 on both sides make 634 of the 640
    // units RenderCellGrid gives the view; three rows of 106 make 334 of its 400.
    cellWidth = 122;
    cellHeight = 106;
  }
  void Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) override {
    // Without a render target the cell draws nothing. The selected flag is read at each draw, so a
    // changed selection needs a repaint but no new cell.
    if (target) target->FillRectangle(rect, selected ? selectedFill_ : fill_);
  }
  void ClearContents() override {}
  // Gives back the brushes of both colours and keeps the colour objects themselves, so the cell
  // can still be drawn with them afterwards.
  void ReleaseDeviceResources() override {
    fill_->ReleaseBrush();
    selectedFill_->ReleaseBrush();
  }
  bool HitTest(CUIPoint) override { return true; }

 private:
  std::shared_ptr<CUIColor> fill_;
  std::shared_ptr<CUIColor> selectedFill_;
};

class SwatchDelegate final : public CUICellViewDelegateIF {
 public:
  // Both arguments are ignored: whatever is asked about, the answer is 15 cells, which fill the
  // three rows of five.
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override { return 15; }
};

// 640 x 400 units: three rows of five cells, cells 1 and 6 selected, a
// rubber band over the last row.
bool RenderCellGrid(const QString& file) {
  // Declared before the view, so the delegate is destroyed after it and stays valid for as long as
  // the view can ask it for cells.
  auto delegate = std::make_shared<SwatchDelegate>();
  BaseCellView view;
  view.backgroundColour = QColor(64, 64, 64);
  const auto& engine = view.Engine();
  // The engine holds all the layout settings below, so without one there is nothing to draw and
  // the view is reported as failed.
  if (!engine) return false;
  engine->templateCell = std::make_shared<SwatchCell>();
  engine->delegate = delegate;
  engine->leftInset = engine->topInset = engine->rightInset = engine->bottomInset = 4;
  engine->columnSpacing = engine->rowSpacing = 4;
  view.resize(hlx::ui::ScaleX(640), hlx::ui::ScaleY(400));
  view.show();
  // Comes after the template cell, the delegate, the insets and the spacing, so that the cells are
  // laid out from the final values.
  view.ReloadData();
  auto selected = CUMutableIndexSet::Create();
  // Indexes count along the rows from 0, so with five cells to a row 1 is the second cell of the
  // first row and 6 the second cell of the second.
  selected->AddIndex(1);
  selected->AddIndex(6);
  view.SetSelectedIndexes(CUSharedPtr<CUIndexSet>(selected));
  // Puts the engine into the middle of a drag by hand, as no mouse takes part; the band is drawn
  // from this state and the rectangle below.
  engine->dragState = kCellDragRubberBand;
  // The third row starts at 4 + 2 * (106 + 4) = 224 and ends at 330, so a band from 218 to 334
  // encloses it with a small margin.
  engine->rubberBandRect = CUIRect{2, 218, 632, 116};
  QCoreApplication::processEvents();
  const bool saved = view.grab().save(file, "PNG");
  view.close();
  return saved;
}

// A dark panel to put controls on, as the settings panes are.
std::unique_ptr<QWidget> MakePanel(int width, int height) {
  auto panel = std::make_unique<QWidget>();
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(64, 64, 64));
  palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
  palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  palette.setColor(QPalette::Base, QColor(40, 40, 40));
  palette.setColor(QPalette::Text, QColor(230, 230, 230));
  palette.setColor(QPalette::Button, QColor(80, 80, 80));
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
  panel->resize(hlx::ui::ScaleX(width), hlx::ui::ScaleY(height));
  return panel;
}

// The panel owns the label and deletes it, so the returned pointer is good only while the panel
// lives. The text is read as Latin-1. No size is set, which lets Qt size the label to its text
// when the panel is shown.
QLabel* Caption(QWidget* panel, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromLatin1(text), panel);
  label->move(hlx::ui::ScaleX(x), hlx::ui::ScaleY(y));
  return label;
}

// The last step for a finished panel. Controls must be added before the call, because a child
// created under a parent that is already visible stays hidden until it is shown itself. Closing
// only hides the panel; the caller's unique_ptr still deletes it and its children.
bool Grab(QWidget& panel, const QString& file) {
  panel.show();
  QCoreApplication::processEvents();
  const bool saved = panel.grab().save(file, "PNG");
  panel.close();
  return saved;
}

// Modes 0 to 3, a disabled slider, and the position bar with its in and
// out points, one row each.
bool RenderSliders(const QString& file) {
  auto panel = MakePanel(460, 260);
  struct Row {
    const char* caption;
    int mode;
    int position;
    bool enabled;
  };
  const Row rows[] = {
      {"standard", kVRSliderStandard, 60, true},   {"narrow margin", kVRSliderNarrowMargin, 30, true},
      {"centre zero", kVRSliderCentreZero, 85, true}, {"disabled", kVRSliderStandard, 40, false},
      {"position bar", kVRSliderPositionBar, 55, true},
  };
  // Rows start 46 units apart, at 8, 54, 100, 146 and 192. The last one is the taller position bar
  // and ends at 242, inside the panel's 260, so it has to stay last or the row below it would be
  // overlapped.
  int y = 8;
  for (const Row& row : rows) {
    Caption(panel.get(), row.caption, 8, y + 8);
    auto* slider = new VRSlider(panel.get());
    // The position bar is taller: its in and out points hang below.
    const int height = row.mode == kVRSliderPositionBar ? 50 : 36;
    slider->setGeometry(hlx::ui::ScaleX(110), hlx::ui::ScaleY(y), hlx::ui::ScaleX(340), hlx::ui::ScaleY(height));
    slider->mode = row.mode;
    slider->SetPosition(row.position);
    slider->setEnabled(row.enabled);
    if (row.mode == kVRSliderPositionBar) {
      slider->inPointShown = true;
      slider->outPointShown = true;
      // Both points are given in pixels of the slider, scaled like its geometry, so they keep
      // their places at 80 and 260 of its 340 units at any screen factor.
      slider->inPointX = hlx::ui::ScaleX(80);
      slider->outPointX = hlx::ui::ScaleX(260);
    }
    y += 46;
  }
  return Grab(*panel, file);
}

// State images for the button sheet, drawn into a folder of their own:
// a rounded face per state.
std::u16string DrawButtonImage(const QTemporaryDir& dir, const char* name, QColor face, QColor edge) {
  // Drawn at 80 by 24 pixels, the unscaled size of the buttons in RenderButtons. The result is the
  // full path of the saved file, or an empty string when saving fails.
  QImage image(80, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(edge, 1.0));
  painter.setBrush(face);
  // The half-pixel offset puts the middle of the 1 px outline on pixel centres, so the straight
  // edges come out sharp instead of spread over two pixels.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 79, 23), 4, 4);
  painter.end();
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!image.save(path, "PNG")) return {};
  return path.toStdU16String();
}

// Makes a one-colour image on a transparent ground: a disc when round is set, otherwise a
// rectangle that leaves a clear border of 1 px, so faces placed side by side stay apart.
QImage Swatch(QSize size, QColor colour, bool round) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (round)
    painter.drawEllipse(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
  else
    painter.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
  return image;
}

// The image button in its four states, the switch button latched and not,
// radio buttons on, off and veiled, and closed drop-down buttons: an icon
// face, a text face and one without entries.
bool RenderButtons(const QString& file) {
  // The folder and the images in it are deleted when this object goes. It is declared before the
  // panel and therefore outlives it, so the buttons can read their images up to the last paint.
  QTemporaryDir dir;
  if (!dir.isValid()) return false;
  const auto normal = DrawButtonImage(dir, "Btn_n.png", QColor(78, 78, 78), QColor(110, 110, 110));
  const auto hover = DrawButtonImage(dir, "Btn_r.png", QColor(98, 98, 98), QColor(140, 140, 140));
  const auto pressed = DrawButtonImage(dir, "Btn_c.png", QColor(0, 110, 180), QColor(0, 150, 230));
  auto panel = MakePanel(460, 200);
  const int w = hlx::ui::ScaleX(80);
  const int h = hlx::ui::ScaleY(24);
  // Scales the position, while w and h are scaled already. Columns lie 88 units apart, which
  // leaves 8 between buttons 80 wide.
  auto place = [&](QWidget* control, int x, int y) { control->setGeometry(hlx::ui::ScaleX(x), hlx::ui::ScaleY(y), w, h); };

  Caption(panel.get(), "image button", 8, 12);
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  for (int i = 0; i < 4; ++i) {
    auto* button = new BaseButton(panel.get());
    place(button, 100 + 88 * i, 8);
    button->setText(QString::fromLatin1(states[i]));
    // The fourth path, for the disabled face, is empty; the disabled button gets its look from the
    // veil style named at the end.
    button->SetStateImages(normal, hover, pressed, u"", 1, kVRButtonDisabledVeil);
    button->SetImageState(1);
    if (i == 1) {
      // A move without a pressed button stands for the pointer resting on the control. sendEvent
      // delivers it straight away, so the hover state is set before the panel is shown and
      // grabbed.
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(button, &move);
    }
    if (i == 2) button->setDown(true);
    if (i == 3) button->setEnabled(false);
  }

  Caption(panel.get(), "switch", 8, 52);
  for (int i = 0; i < 2; ++i) {
    auto* button = new VRSwitchButton(panel.get());
    place(button, 100 + 88 * i, 48);
    button->setText(QString::fromLatin1(i == 0 ? "off" : "latched"));
    button->SetStateImages(normal, hover, pressed, u"", 1, kVRButtonDisabledVeil);
    button->SetImageState(1);
    if (i == 1) {
      button->setDown(true);
      // The grab forces a paint while the button is down. Without it the button would be released
      // before a paint had seen it pressed, and the picture would show the same face as the "off"
      // button.
      button->grab();  // drawn pressed once: latched
      button->setDown(false);
    }
  }

  Caption(panel.get(), "radio", 8, 92);
  const char* radios[] = {"on", "off", "veiled"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new VRRadioButton(QString::fromLatin1(radios[i]), panel.get());
    place(radio, 100 + 88 * i, 88);
    radio->setChecked(i == 0);
    if (i == 2) radio->SetEnabledState(false);
  }

  Caption(panel.get(), "drop-down", 8, 132);
  // The buttons and menu items take the addresses of these images, so the images must outlive
  // them; static storage ensures that. They are made at the first call, with the screen factor in
  // force then, which is enough because main sets one factor for the whole run.
  static const QImage faceIcon = Swatch({16, 16}, QColor(0, 150, 230), true);
  static const QImage faceBackground =
      Swatch({hlx::ui::ScaleX(120), hlx::ui::ScaleY(28)}, QColor(60, 60, 60), false);
  static const QImage marked = Swatch({10, 10}, QColor(236, 236, 236), true);
  for (int i = 0; i < 3; ++i) {
    auto* button = new VRDropDownMenuButton(panel.get());
    button->setGeometry(hlx::ui::ScaleX(100 + 128 * i), hlx::ui::ScaleY(128), hlx::ui::ScaleX(120), hlx::ui::ScaleY(28));
    button->faceBackgroundNormal = &faceBackground;
    button->faceTextNormal = QColor(230, 230, 230);
    // The third button is left without entries on purpose, to show the empty face.
    if (i < 2) {
      for (const char16_t* text : {u"Left eye", u"Right eye", u"Both eyes"}) {
        DropDownMenuItem item;
        item.text = text;
        item.faceNormal = &faceIcon;
        item.markedIcon = &marked;
        button->AddMenuItem(item);
      }
      button->selectedIndex = 2;
      // Mode 0 gives the first button its icon face and mode 1 gives the second its text face.
      button->textMode = i;
    }
  }
  return Grab(*panel, file);
}

// 400 x 200 in clip-list mode, focused, row 0 highlighted, row 2 greyed,
// with file type, lens and status icons.
bool RenderListView(const QString& file) {
  BaseListView list;
  list.resize(hlx::ui::ScaleX(400), hlx::ui::ScaleY(200));
  list.mode = BaseListView::kClipList;
  // The column widths add up to the list's 400 units, 170 + 230, so the columns fill it exactly at
  // scale 1.
  list.recreate({u"Clip", u"Type and status"}, {hlx::ui::ScaleX(170), hlx::ui::ScaleX(230)});
  const char16_t* names[] = {u"R0010001.KRX", u"V0010002.MP4", u"V0010003.MP4 (unreadable header)",
                             u"S0010004.JPG", u"V0010005.MP4"};
  // The second column gets empty text, because the icons are drawn there: iconColumn below is 1.
  for (const char16_t* name : names) list.InserRow({name, u""});
  // Each image is stored under a number, and the key lists below refer to it by that number. Every
  // status image added here is used by one row: 13, 14, -2, -1 and 5 from top to bottom.
  list.AddVRStatusImage(-1, GetResFolderFilePath(u"ES_VR_compatible.png"));
  list.AddVRStatusImage(-2, GetResFolderFilePath(u"ES_VR_Incompatible.png"));
  list.AddVRStatusImage(13, GetResFolderFilePath(u"ES_VR_applied.png"));
  list.AddVRStatusImage(14, GetResFolderFilePath(u"ES_VR_not_applied.png"));
  list.AddVRStatusImage(5, GetResFolderFilePath(u"ES_VR_param_5.png"));
  list.AddFileTypeImage(1, GetResFolderFilePath(u"FileType_RAW.png"));
  list.AddFileTypeImage(2, GetResFolderFilePath(u"FileType_MP4.png"));
  list.AddFileTypeImage(3, GetResFolderFilePath(u"FileType_JPEG.png"));
  list.AddFileTypeImage(4, GetResFolderFilePath(u"Status_Warning.png"));
  list.AddLensTypeImage(1, GetResFolderFilePath(u"LensType_DUAL_FISHEYE.png"));
  list.iconsShown = true;
  list.iconColumn = 1;
  // The three key lists run parallel to the rows, with one entry for each of the five clips. Row
  // 2, the clip with the unreadable header, has file type key 4, the warning image. Row 3, the
  // still, has lens key 0, under which no image is added.
  list.fileTypeKeys = {1, 2, 4, 3, 2};
  list.lensTypeKeys = {1, 1, 1, 0, 1};
  list.vrStatusKeys = {13, 14, -2, -1, 5};
  list.greyedRows = {2};
  list.AddSelectedRow(0);
  list.show();
  // The focused look needs both calls: the window has to be the active one before the focus set
  // next counts as keyboard focus.
  list.activateWindow();
  list.setFocus();
  QCoreApplication::processEvents();
  const bool saved = list.grab().save(file, "PNG");
  list.close();
  return saved;
}

// The movie view's corner at three zooms: the whole picture, a quarter
// panned to the right, and a small part that shows the centre mark alone.
bool RenderMiniMaps(const QString& file) {
  auto panel = MakePanel(420, 110);
  panel->setAutoFillBackground(true);
  // The first rectangle of a map is the visible area, the second the place of the whole picture
  // relative to it. In the second map 960 x 540 is a quarter of the picture's area, and the offset
  // -800 means that columns 800 to 1760 of 1920 are in view.
  const QRect whole(0, 0, 1920, 1080);
  const struct {
    QRect visible;
    QRect picture;
    int state;
  } maps[] = {
      {QRect(0, 0, 1920, 1080), whole, 1},
      {QRect(0, 0, 960, 540), QRect(-800, -100, 1920, 1080), 0},
      {QRect(0, 0, 120, 68), QRect(-400, -700, 1920, 1080), 0},
  };
  // Holders 130 wide at a step of 140 start at 10, 150 and 290, so the last one ends at 420, the
  // panel's width.
  int x = 10;
  for (const auto& m : maps) {
    // The map sits in a holder of its own and not on the panel, so that each of the three has a
    // separate parent to be laid out in.
    auto* holder = new QWidget(panel.get());
    holder->setGeometry(hlx::ui::ScaleX(x), 0, hlx::ui::ScaleX(130), hlx::ui::ScaleY(110));
    auto* map = new VRMiniMap(holder);
    map->ResetLayout();
    map->SetDisplayState(m.state);
    map->UpdateVisibleRegion(m.visible, m.picture);
    x += 140;
  }
  return Grab(*panel, file);
}

// The picture surface letterboxing a wide picture and showing a loading
// tick, the background window, progress lines, labels, edit boxes and the
// separator combo box.
bool RenderSmallControls(const QString& file) {
  auto panel = MakePanel(720, 270);
  // Static, so that the address passed to SetBitmap stays valid as long as the surface exists. At
  // 320 x 90 the picture is much wider in shape than the surface of 160 x 100: fitted to the width
  // it is 45 high, which leaves bands above and below.
  static QImage picture = [] {
    QImage image(320, 90, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 0);
    gradient.setColorAt(0, QColor(0, 90, 160));
    gradient.setColorAt(1, QColor(230, 140, 30));
    // A new QImage has undefined pixels; the gradient covers the whole rectangle, so no separate
    // fill is needed.
    painter.fillRect(image.rect(), gradient);
    return image;
  }();
  auto* surface = new CMyStatic(panel.get());
  surface->setGeometry(hlx::ui::ScaleX(10), hlx::ui::ScaleY(10), hlx::ui::ScaleX(160), hlx::ui::ScaleY(100));
  surface->SetBitmap(&picture);
  auto* background = new VRTimeBackGround(u"Halvista.png", panel.get());
  // Must come before the panel is shown: the widget scales its picture to the size it has when it
  // is polished and keeps that copy.
  background->setGeometry(hlx::ui::ScaleX(180), hlx::ui::ScaleY(10), hlx::ui::ScaleX(48), hlx::ui::ScaleY(48));
  int y = 120;
  // At scale 1 these values give blue parts of 0, 80 and 200 px on a bar 200 px wide. The widget
  // is 4 units high, but the line itself takes the top 2 px.
  for (int percent : {0, 40, 100}) {
    auto* bar = new VRBaseProgressBar(panel.get());
    bar->setGeometry(hlx::ui::ScaleX(10), hlx::ui::ScaleY(y), hlx::ui::ScaleX(200), hlx::ui::ScaleY(4));
    bar->SetPercentage(percent);
    y += 10;
  }
  auto* label = new VRBaseLabel(QStringLiteral("Highlighted label"), panel.get());
  label->setGeometry(hlx::ui::ScaleX(10), hlx::ui::ScaleY(155), hlx::ui::ScaleX(140), hlx::ui::ScaleY(18));
  label->SetHighlighted(true);
  auto* plain = new VRBaseLabel(QStringLiteral("Plain label"), panel.get());
  plain->setGeometry(hlx::ui::ScaleX(160), hlx::ui::ScaleY(155), hlx::ui::ScaleX(120), hlx::ui::ScaleY(18));
  const char* values[] = {"1920", "29.97", "off"};
  for (int i = 0; i < 3; ++i) {
    auto* edit = new VRBaseEditbox(panel.get());
    edit->setGeometry(hlx::ui::ScaleX(10 + 90 * i), hlx::ui::ScaleY(185), hlx::ui::ScaleX(80), hlx::ui::ScaleY(22));
    edit->setText(QString::fromLatin1(values[i]));
    if (i == 2) {
      // The third box shows the disabled face: grey text on the dark ground instead of on white.
      // The flag is a plain field that triggers no repaint, so it is set before the box is first
      // painted.
      edit->darkWhenDisabled = true;
      edit->setEnabled(false);
    }
  }
  auto* combo = new CComboBoxSeparator(panel.get());
  combo->setGeometry(hlx::ui::ScaleX(10), hlx::ui::ScaleY(220), hlx::ui::ScaleX(200), combo->height());
  combo->AddEntry(QStringLiteral("3840 x 1920"), 1);
  combo->AddSeparator(QStringLiteral("----"));
  combo->AddEntry(QStringLiteral("1920 x 960"), 2);
  combo->SetCurSel(2);
  auto* loading = new CMyStatic(panel.get());
  // The loading text is drawn at a fixed pixel position, so the surface never gets smaller than
  // 410 by 240 px. At a factor of 0.5 scaling alone would give about 205 by 125, and the text at
  // (300, 200) would fall outside.
  loading->setGeometry(hlx::ui::ScaleX(300), hlx::ui::ScaleY(10), std::max(hlx::ui::ScaleX(410), 410),
                       std::max(hlx::ui::ScaleY(250), 240));
  panel->show();
  QCoreApplication::processEvents();
  // A tick draws the loading text at (300, 200) at once, and the next
  // paint covers it: a surface of the same size is ticked and its picture
  // put in place.
  CMyStatic ticker;
  // Takes the size the placeholder on the panel really has, so the image made from it covers that
  // placeholder exactly.
  ticker.resize(loading->size());
  ticker.show();
  ticker.OnLoadingTick();
  ticker.OnLoadingTick();
  ticker.OnLoadingTick();
  QImage tick(ticker.size(), QImage::Format_RGB32);
  ticker.render(&tick);
  ticker.close();
  QImage shot = panel->grab().toImage();
  QPainter painter(&shot);
  // Lays the ticked surface over the empty one at the same top left corner. This has to follow the
  // panel's grab, as it changes the finished picture and not a widget.
  painter.drawImage(loading->geometry().topLeft(), tick);
  painter.end();
  panel->close();
  return shot.save(file, "PNG");
}

bool RenderCalculatingDialog(const QString& file) {
  VRParallaxCalculatingDLG dialog;
  dialog.show();
  QCoreApplication::processEvents();
  const bool saved = dialog.grab().save(file, "PNG");
  dialog.close();
  return saved;
}

// An export in its last stage: phase 8, 42 %, 3 minutes left.
bool RenderProgressDialog(const QString& file) {
  // Made on the heap because the dialog ends its own life through DestroyDialog below; a local
  // object would be destroyed a second time at the end of the function.
  auto* dialog = new VR_ProgressDiaglog;
  dialog->Create();
  auto info = std::make_unique<VRExportProgressInfo>();
  info->name = u"C0001";
  info->percent = 42;
  // Milliseconds: 3 * 60 * 1000 is the three minutes named above.
  info->remainingTime = 180000;
  info->phase = 8;
  // The dialog takes over the progress record, so info is empty after this line and must not be
  // used again.
  dialog->OnUpdateProgressBar(std::move(info));
  dialog->show();
  QCoreApplication::processEvents();
  const bool saved = dialog->grab().save(file, "PNG");
  dialog->DestroyDialog();
  // Deletions asked for with deleteLater() wait for an event loop, and none runs between the
  // views. This carries out the pending ones now, so the dialog is gone before the next view
  // starts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return saved;
}

// The movie export dialog over models of its own: one clip "A001.MP4"
// selected, the export folder and the lists' stored choices.
bool RenderMovieExportDialog(const QString& file, bool twoD, int kind) {
  // Owns all the models that the references and the environment below point into. It is declared
  // first and so destroyed last, after the controller that uses them.
  AppModel app;
  CategorizeListModel& clips = *app.categorizeListModel;
  clips.Is2DFormat = twoD;
  MediaFileInfo clip;
  clip.fileName = u"A001.MP4";
  clip.isSupported = true;
  clip.canDLUpscale = true;
  clips.listMP4.push_back(clip);
  // The same clip is entered twice, in the set of selected indexes and as the current one; both
  // refer to position 0 of the list filled above.
  clips.addFileSelectedIndex(0);
  clips.fileSelectedIndex = 0;
  VRExportVideoModel& model = *app.exportVideoModel;
  model.VideoSelecFolder = u"/home/user/Videos/Halvista";
  // The choices for VR and for 2D clips are both filled in, so one function serves either value of
  // twoD.
  model.ExportVideoTypeFormat = 2;
  model.ExportVideoResolutionType = 1;
  model.ExportVideoTypeTheater = 3;
  model.ExportVideoTypeFormat2D = 3;
  model.ExportVideoResolution2D = 4;
  VRProcessorCapability capability;
  VRExportVideoEnvironment env;
  env.appModel = &app;
  env.clipList = &clips;
  env.exportModel = &model;
  env.menuModel = app.menuModel.get();
  env.collection = app.collectionModel.get();
  env.capability = &capability;
  // The environment is moved in and must not be read afterwards. It carries bare pointers to app,
  // clips, model and capability, which therefore have to outlive the controller.
  VRExportVideoController controller(nullptr, std::move(env));
  auto* dialog = new VR_UI_ExportVideo;
  dialog->BindModels(&app, &controller);
  dialog->SetSelectionKind(kind);
  dialog->show();
  QCoreApplication::processEvents();
  const bool saved = dialog->grab().save(file, "PNG");
  dialog->hide();
  // The dialog is bound to the controller and to app, both local, so it is deleted here by hand
  // while they still exist.
  delete dialog;
  return saved;
}

// The still export dialog over models of its own: stills selected (one
// or two), the export folder and the stored choices.
bool RenderStillExportDialog(const QString& file, bool twoD, int kind) {
  AppModel app;
  CategorizeListModel& stills = *app.categorizeListModel;
  stills.Is2DFormat = twoD;
  // The 2D view selects two stills and the VR view one, so the pictures show the dialog for
  // several files as well as for a single one.
  const int count = twoD ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    MediaFileInfo still;
    still.fileName = i == 0 ? u"R0010001.JPG" : u"R0010002.JPG";
    still.isSupported = true;
    still.clipCategory = twoD ? 3 : 1;
    stills.listJPEG.push_back(still);
    stills.addFileSelectedIndex(i);
  }
  // Cleared and filled again from the list, so each name stands there once, in list order,
  // whatever the calls above may have added.
  stills.selectedNames.clear();
  for (const MediaFileInfo& still : stills.listJPEG) stills.selectedNames.push_back(still.fileName);
  VRExportImageModel& model = *app.exportImageModel;
  model.ImgSelectFolderPath = u"/home/user/Pictures/Halvista";
  model.ImgResolutionValue = 1;
  model.ImgSliderValue = 9;
  model.ImgResolutionSBSValue = 6;
  model.ImgSliderSBSValue = 7;
  model.ImgImage2DType = 0;
  model.ImgResolution2DValue = 2;
  model.ImgSlider2DValue = 8;
  VRExportImageEnvironment env;
  env.appModel = &app;
  env.clipList = &stills;
  env.exportModel = &model;
  env.menuModel = app.menuModel.get();
  VRExportImageController controller(nullptr, std::move(env));
  auto* dialog = new VRExportImageDlg;
  dialog->BindModels(&app, &controller);
  dialog->SetSelectionKind(kind);
  dialog->show();
  QCoreApplication::processEvents();
  const bool saved = dialog->grab().save(file, "PNG");
  dialog->hide();
  delete dialog;
  return saved;
}

// Pairs an output name with the function that draws it. The function gets the full path and
// returns true only when the picture has been saved.
struct View {
  const char* file;
  std::function<bool(const QString&)> render;
};

std::optional<double> ParseScale(const char* text) {
  double value = 0;
  const char* end = text + std::strlen(text);
  const auto [last, ec] = std::from_chars(text, end, value);
  // The whole text must be a number: "1.5x" stops before the end and is refused. Writing the test
  // as !(value > 0.0) also catches "nan", for which every comparison is false; "inf" fails the
  // upper limit.
  if (ec != std::errc() || last != end || !(value > 0.0) || value > 8.0) return std::nullopt;
  return value;
}

}  // namespace

// The view-control bar (app/panels/gallery/ViewControlBarShots.cpp).
bool RenderViewControlBar(const QString& file);
bool RenderResizeMenu(const QString& file);
// The header and metadata panes (app/panels/gallery/HeaderMetaGallery.cpp).
bool RenderHeaderPane(const QString& file);
bool RenderMetaDataPane(const QString& file);
// The clip list pane (app/panels/gallery/ClipListShots.cpp).
bool RenderClipListThumbnails(const QString& file);
bool RenderClipListRows(const QString& file);
// The settings pane (app/panels/gallery/SettingPaneShots.cpp).
bool RenderSettingPane(const QString& file);

int main(int argc, char** argv) {
  // Either OUT alone or all four words are accepted, so --scale has to follow OUT and needs its
  // value. Wrong arguments end with 2, while a folder or view that fails ends with 1.
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--scale") == 0)) {
    std::fprintf(stderr, "usage: ui_gallery OUT [--scale S]\n");
    return 2;
  }
  double scale = 1.0;
  if (argc == 4) {
    const auto parsed = ParseScale(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "ui_gallery: the scale must be a number above 0 and at most 8\n");
      return 2;
    }
    scale = *parsed;
  }
  // Has to run before QApplication is created, because its constructor loads the platform plug-in.
  // A platform chosen by the user, or any display in the environment, is left alone.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The gallery lies in build/tests; the text library and the control
  // images in build/bin.
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  // Set before the first view is drawn, since list icons, control images and the background window
  // look up their files through this folder.
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  // The factor holds until main returns, so all views and the static images they keep are made at
  // the same scale.
  hlx::ui::ScopedDpi dpi(scale);

  const QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath makes missing parent folders too, and also succeeds when the folder is already there.
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "ui_gallery: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  // Views are drawn in this order, and each needs a file name of its own, or a later one would
  // replace an earlier picture. The lambdas at the end supply the two further arguments of the
  // export dialogs.
  const View views[] = {
      {"message-dialog.png", RenderMessageDialog},
      {"cell-grid.png", RenderCellGrid},
      {"sliders.png", RenderSliders},
      {"buttons.png", RenderButtons},
      {"list-view.png", RenderListView},
      {"mini-map.png", RenderMiniMaps},
      {"small-controls.png", RenderSmallControls},
      {"calculating-dialog.png", RenderCalculatingDialog},
      {"progress-dialog.png", RenderProgressDialog},
      {"view-control-bar.png", RenderViewControlBar},
      {"resize-menu.png", RenderResizeMenu},
      {"header.png", RenderHeaderPane},
      {"metadata.png", RenderMetaDataPane},
      {"clip-list-thumbnails.png", RenderClipListThumbnails},
      {"clip-list-rows.png", RenderClipListRows},
      {"settings-pane.png", RenderSettingPane},
      {"movie-export-dialog-vr-2.png", [](const QString& f) { return RenderMovieExportDialog(f, false, 2); }},
      {"movie-export-dialog-2d-3.png", [](const QString& f) { return RenderMovieExportDialog(f, true, 3); }},
      {"still-export-dialog-vr-0.png", [](const QString& f) { return RenderStillExportDialog(f, false, 0); }},
      {"still-export-dialog-2d-2.png", [](const QString& f) { return RenderStillExportDialog(f, true, 2); }},
  };
  int failed = 0;
  for (const View& view : views) {
    const QString file = out.filePath(QString::fromLatin1(view.file));
    // One failed view does not stop the run: the others are still drawn, and the exit status tells
    // of the failure at the end. Finished paths go to standard output and failures to standard
    // error, so the list of files can be piped on.
    if (view.render(file)) {
      std::printf("%s\n", file.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "ui_gallery: could not render %s\n", view.file);
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
