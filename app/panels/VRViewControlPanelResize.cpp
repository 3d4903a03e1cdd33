// The resize menu of the view-control bar: FULL, 1/2 and 1/4 as image
// entries of the drop-down button, kept in step with the view model's
// ResizeMode, and the loading of its images at the screen's factors.
#include <QImageReader>

#include "app/panels/VRViewControlPanel.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

namespace {

// Menu image order of an entry's seven images.
enum EntryImage { kMenuNormal, kMenuHover, kMenuDisabled, kFaceNormal, kFacePressed, kFaceHover, kFaceDisabled };

// The position in this table is the menu index, and OnMenuItemSelected passes that index on as the
// resize mode: 0 is FULL, 1 is 1/2 and 2 is 1/4. Reordering the names would put the wrong pictures
// on the modes.
const char16_t* const kEntryBases[3] = {u"CbxScale_FULL", u"CbxScale_1_2", u"CbxScale_1_4"};

}  // namespace

// Sizes are cut down to whole pixels, so a source 25 wide at factor 1.5 becomes 37 wide. The
// returned reference is the target itself, and it is a null image when loading fails or a side
// comes out as 0.
QImage& LoadScaledImage(QImage& target, const std::u16string& path) {
  // Emptied first, so that a failed load does not leave the previous picture in place.
  target = QImage();
  QImage source;
  if (!source.load(PathToQString(path))) return target;
  const double sx = hlx::ui::Dpi()->HorizontalFactor();
  const double sy = hlx::ui::Dpi()->VerticalFactor();
  const int w = static_cast<int>(source.width() * sx);
  const int h = static_cast<int>(source.height() * sy);
  if (w <= 0 || h <= 0) return target;
  // Premultiplied before the smooth scaling, so that the colour of fully transparent pixels does
  // not bleed into the edges.
  target = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
               .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return target;
}

// The button is handed addresses inside m_resizeImages and m_resizeBackgrounds, so those arrays
// must stay in place for as long as it draws. Nothing is cleared first: a second call would add
// three more entries.
void VRViewControlPanel::SetUpResizeMenu() {
  m_btnResizeMenu->delegate = this;
  for (int entry = 0; entry < 3; ++entry) {
    std::array<QImage, 7>& images = m_resizeImages[static_cast<std::size_t>(entry)];
    const std::u16string base = kEntryBases[entry];
    auto file = [&](const char16_t* suffix) { return GetResFolderFilePath(base + suffix); };
    // Four files fill the seven images: _n, _r and _g serve both the menu and the button face,
    // while _c is used for the pressed face alone.
    LoadScaledImage(images[kMenuNormal], file(u"_n.tif"));
    LoadScaledImage(images[kMenuHover], file(u"_r.tif"));
    LoadScaledImage(images[kMenuDisabled], file(u"_g.tif"));
    LoadScaledImage(images[kFaceNormal], file(u"_n.tif"));
    LoadScaledImage(images[kFacePressed], file(u"_c.tif"));
    LoadScaledImage(images[kFaceHover], file(u"_r.tif"));
    LoadScaledImage(images[kFaceDisabled], file(u"_g.tif"));
    DropDownMenuItem item;
    // An enabled entry draws its normal and hover images, a disabled one
    // its disabled image.
    item.marked = true;
    item.markedIcon = &images[kMenuNormal];
    item.markedHighlightedIcon = &images[kMenuHover];
    item.unmarkedIcon = &images[kMenuDisabled];
    item.faceNormal = &images[kFaceNormal];
    item.facePressed = &images[kFacePressed];
    item.faceHover = &images[kFaceHover];
    item.faceDisabled = &images[kFaceDisabled];
    m_btnResizeMenu->AddMenuItem(item);
  }
  m_btnResizeMenu->faceTextNormal = QColor(204, 204, 204);
  m_btnResizeMenu->faceTextHover = QColor(216, 216, 216);
  m_btnResizeMenu->menuItemColour = QColor(64, 64, 64);
  m_btnResizeMenu->menuItemHighlightColour = QColor(98, 98, 98);
  m_btnResizeMenu->menuBackground = QColor(16, 16, 16);
  m_btnResizeMenu->faceColour = QColor(48, 48, 48);
  // The order is normal, pressed, hover, disabled, and the four pointer assignments below rely on
  // it.
  const char16_t* const backgrounds[4] = {u"CbxComboBtn_n.tif", u"CbxComboBtn_c.tif", u"CbxComboBtn_r.tif",
                                          u"CbxComboBtn_g.tif"};
  for (int i = 0; i < 4; ++i)
    LoadScaledImage(m_resizeBackgrounds[static_cast<std::size_t>(i)], GetResFolderFilePath(backgrounds[i]));
  m_btnResizeMenu->faceBackgroundNormal = &m_resizeBackgrounds[0];
  m_btnResizeMenu->faceBackgroundPressed = &m_resizeBackgrounds[1];
  m_btnResizeMenu->faceBackgroundHover = &m_resizeBackgrounds[2];
  m_btnResizeMenu->faceBackgroundDisabled = &m_resizeBackgrounds[3];
}

void VRViewControlPanel::OnMenuItemSelected(int index, int) {
  if (m_pViewController) m_pViewController->handleResizeModeChanged(index);
}

// Takes the index from the button's own state instead of an argument, and sends it the same way as
// OnMenuItemSelected.
void VRViewControlPanel::OnResizeMenuNotify() {
  if (m_pViewController) m_pViewController->handleResizeModeChanged(m_btnResizeMenu->selectedIndex);
}
