/*
 * Builds a fixed-size dialog with an icon label and a wrapped text label, laid out in dialog units
 * that become pixels through the dialog's own font. The constructor makes both labels and then
 * calls InitDialog, which fills in the title and the message. Close events go through closeEvent,
 * which looks at finishing_ to choose between QDialog's handling and ignoring them.
 */
#include "app/ui/VRParallaxCalculatingDLG.h"

#include "app/shell/common/VRUIText.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"

#include <QCloseEvent>
#include <QLabel>

namespace {

// The layout in dialog units of "MS Shell Dlg" 8 points.
struct UnitRect {
  int x, y, w, h;
};
constexpr UnitRect kDialogRect{0, 0, 241, 78};
constexpr UnitRect kIconRect{20, 28, 21, 20};
constexpr UnitRect kTextRect{56, 30, 167, 30};
constexpr std::uint32_t kTitleText = 9201;
constexpr std::uint32_t kMessageText = 9314;

}  // namespace

VRParallaxCalculatingDLG::VRParallaxCalculatingDLG(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  // The font comes first because the base units measured from it size both labels and the dialog
  // itself.
  const QFont font = hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, hlx::ui::Dpi()->VerticalFactor());
  setFont(font);
  const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(font);
  const auto place = [&](QWidget* w, const UnitRect& r) {
    w->setGeometry(hlx::ui::DialogUnitsToPixelsX(r.x, base), hlx::ui::DialogUnitsToPixelsY(r.y, base),
                   hlx::ui::DialogUnitsToPixelsX(r.w, base), hlx::ui::DialogUnitsToPixelsY(r.h, base));
  };
  icon_ = new QLabel(this);
  SetControlId(icon_, kIconControl);
  place(icon_, kIconRect);
  const QIcon icon = VRProgramIcon();
  // The label already has its geometry here, so the pixmap is requested at its final size; a null
  // icon leaves the label empty.
  if (!icon.isNull()) icon_->setPixmap(icon.pixmap(icon_->size()));
  text_ = new QLabel(this);
  SetControlId(text_, kTextControl);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(text_, kTextRect);
  setWindowIcon(icon);
  setFixedSize(hlx::ui::DialogUnitsToPixelsX(kDialogRect.w, base), hlx::ui::DialogUnitsToPixelsY(kDialogRect.h, base));
  // Comes after the labels are made, since InitDialog writes to text_ without a check.
  InitDialog();
}

bool VRParallaxCalculatingDLG::InitDialog() {
  setWindowTitle(QString::fromStdU16String(LoadResString(kTitleText)));
  text_->setText(QString::fromStdU16String(LoadResString(kMessageText)));
  return true;
}

void VRParallaxCalculatingDLG::Finish() {
  finishing_ = true;
  close();
}

void VRParallaxCalculatingDLG::closeEvent(QCloseEvent* event) {
  if (finishing_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
}
