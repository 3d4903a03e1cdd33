/*
 * Paints one clip's cell: background, selection, small icons, thumbnail and name. Create loads the
 * icons and colours once through Init and gives no cell if a needed one is missing, so drawing can
 * index the icon array by number. Draw then reads the content fields, asks the thumbnail cache for
 * the picture by key, and falls back to a general icon. Pictures are scaled and cut on a bitmap
 * made for that draw, which leaves the shared ones untouched.
 */
#include "app/clips/VRClipThumbnailCell.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRClip.h"
#include "app/clips/VRThumbnailCache.h"
#include "app/ui/VRResourceImages.h"

namespace {

struct ClipIcon {
  std::int32_t number;
  const char16_t* file;
};

// The numbers are also indexes into m_icons, and Draw computes some of them: 7 to 23 must stay
// consecutive and in this order, because the stabilization status plus 9 selects among them. There
// is no number 6.
const ClipIcon kClipIcons[] = {
    {1, u"FileType_RAW.png"},
    {2, u"FileType_MP4.png"},
    {3, u"FileType_JPEG.png"},
    {4, u"Thumbnail_General_Movie.png"},
    {5, u"Thumbnail_General_Still.png"},
    {7, u"ES_VR_Incompatible.png"},
    {8, u"ES_VR_compatible.png"},
    {9, u"ES_VR_param_0.png"},
    {10, u"ES_VR_param_1.png"},
    {11, u"ES_VR_param_2.png"},
    {12, u"ES_VR_param_3.png"},
    {13, u"ES_VR_param_4.png"},
    {14, u"ES_VR_param_5.png"},
    {15, u"ES_VR_param_6.png"},
    {16, u"ES_VR_param_7.png"},
    {17, u"ES_VR_param_8.png"},
    {18, u"ES_VR_param_9.png"},
    {19, u"ES_VR_param_10.png"},
    {20, u"ES_VR_param_11.png"},
    {21, u"ES_VR_param_12.png"},
    {22, u"ES_VR_applied.png"},
    {23, u"ES_VR_not_applied.png"},
    {24, u"Status_Warning.png"},
    {25, u"LensType_DUAL_FISHEYE.png"},
};

// The icons Init needs, in the order it makes them.
const std::int32_t kInitIcons[] = {1, 2, 3, 24, 25, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 4, 5};

std::shared_ptr<CUIColor> Opaque(int red, int green, int blue) {
  return CUIColor::Create(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
}

// QString copies the characters, so the result may outlive the view it was made from.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

const char16_t* ClipIconFileName(std::int32_t number) {
  for (const ClipIcon& icon : kClipIcons)
    if (icon.number == number) return icon.file;
  return nullptr;
}

std::shared_ptr<CUIBitmap> LoadResPngBitmap(std::u16string_view fileName) {
  const std::u16string path = GetResFolderFilePath(fileName);
  if (path.empty()) return nullptr;
  return CUIBitmap::CreateWithFile(CUStringWin::CreateWithText(path));
}

std::shared_ptr<CUIBitmap> load_clip_icons(std::int32_t number) {
  const char16_t* file = ClipIconFileName(number);
  if (file == nullptr) return nullptr;
  return LoadResPngBitmap(file);
}

VRClipThumbnailCell::~VRClipThumbnailCell() = default;

std::shared_ptr<VRClipThumbnailCell> VRClipThumbnailCell::Create() {
  std::shared_ptr<VRClipThumbnailCell> cell;
  try {
    cell = std::make_shared<VRClipThumbnailCell>();
  } catch (...) {
    return nullptr;
  }
  if (cell->Init() != kCUResultSuccess) return nullptr;
  return cell;
}

// A missing icon does not stop the loop, but a single one makes the whole result a failure, and
// Create then drops the cell.
CUResult VRClipThumbnailCell::Init() {
  cellWidth = kWidth;
  cellHeight = kHeight;
  m_nameFormat = CUITextFormat::Create(14);
  m_secondFormat = CUITextFormat::Create(12);
  const float solid[2] = {1, 0};
  m_strokeStyle = CUIStrokeStyle::Create(solid, 0);
  m_background = Opaque(0x40, 0x40, 0x40);
  m_nameColour = Opaque(0xEC, 0xEC, 0xEC);
  m_disabledNameColour = Opaque(0x99, 0x99, 0x99);
  m_frameColour = Opaque(0xF5, 0x6B, 0x00);
  m_activeFill = Opaque(0x69, 0x30, 0x00);
  m_inactiveFill = Opaque(0x28, 0x28, 0x28);
  m_placeholder = Opaque(0x54, 0x54, 0x54);
  m_white = Opaque(0xFF, 0xFF, 0xFF);
  bool complete = m_nameFormat && m_strokeStyle && m_background && m_nameColour && m_disabledNameColour &&
                  m_frameColour && m_activeFill && m_inactiveFill && m_placeholder;
  for (std::int32_t number : kInitIcons) {
    m_icons[static_cast<std::size_t>(number)] = load_clip_icons(number);
    if (!m_icons[static_cast<std::size_t>(number)]) complete = false;
  }
  return complete ? kCUResultSuccess : kVRClipNotMade;
}

// A key of 0 means no thumbnail, so a draw after this shows the general image without asking the
// cache.
void VRClipThumbnailCell::ResetContent() {
  m_name.Reset();
  m_secondText.Reset();
  m_thumbnailKey = 0;
  m_fileKind = 0;
}

// Only the brushes and device bitmaps are released; the colour and icon objects stay in their
// members. The null checks are needed because Init leaves gaps in the icon array, such as index 6.
void VRClipThumbnailCell::DiscardDeviceResources() {
  for (const auto& colour : {m_background, m_nameColour, m_disabledNameColour, m_frameColour, m_activeFill,
                             m_inactiveFill, m_placeholder, m_white})
    if (colour) colour->ReleaseBrush();
  for (const auto& icon : m_icons)
    if (icon) icon->ReleaseDeviceBitmap();
}

// The right and bottom edges are outside, so a point on the border of two adjoining cells belongs
// to just one of them.
bool VRClipThumbnailCell::HitTest(CUIPoint point) {
  return point.x >= 0 && point.x < kWidth && point.y >= 0 && point.y < kHeight;
}

// Shrinks to fit but does not enlarge, then centres. A 40 by 20 icon in a 20 by 20 area gets the
// factor 0.5, becomes 20 by 10 and sits 5 below the top. An icon without size returns early,
// before the divisions.
CUIRect VRClipThumbnailCell::IconPlace(const CUIBitmap& icon, CUIRect area) {
  float width = static_cast<float>(icon.GetPixelWidth());
  float height = static_cast<float>(icon.GetPixelHeight());
  if (width <= 0 || height <= 0) return CUIRect{area.x, area.y, 0, 0};
  const float shrink = std::min({1.0f, area.width / width, area.height / height});
  width *= shrink;
  height *= shrink;
  return CUIRect{area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

void VRClipThumbnailCell::DrawIcon(const std::shared_ptr<CUIBitmap>& icon, CUIRect area, CUIRenderTarget& target) {
  if (!icon) return;
  target.DrawBitmap(icon, IconPlace(*icon, area), 1.0f);
}

// Scales the image until it covers the area, then cuts the surplus evenly from both ends of the
// longer direction. If the area were 100 by 50, a 200 by 200 image would become 100 by 100 and
// keep the 50 rows from 25 on. The bitmap passed in is changed.
std::uint32_t VRClipThumbnailCell::FitThumbnail(CUIBitmap& bitmap) {
  const std::int64_t w = bitmap.GetPixelWidth();
  const std::int64_t h = bitmap.GetPixelHeight();
  const std::int64_t areaW = static_cast<std::int64_t>(kThumbnailRect.width);
  const std::int64_t areaH = static_cast<std::int64_t>(kThumbnailRect.height);
  if (w <= 0 || h <= 0) return kUIResultFailure;
  // Compares the two proportions by cross-multiplying, which avoids fractions; the 64-bit type
  // leaves room for the products.
  const bool taller = w * areaH < h * areaW;
  // The rounded-down side cannot fall below the area's own side, because the comparison above
  // already proved the exact quotient at least that large. The final cut therefore stays inside
  // the scaled image.
  const std::int64_t scaledW = taller ? areaW : w * areaH / h;
  const std::int64_t scaledH = taller ? h * areaW / w : areaH;
  // A strip far out of proportion would be scaled to a huge image first:
  // cut its middle to the area's proportion, then scale that.
  constexpr std::int64_t kLongestScaledSide = 4 * 114;
  if (scaledW > kLongestScaledSide || scaledH > kLongestScaledSide) {
    // With a 100 by 50 area, a 10 by 2000 strip would scale to 100 by 20000; instead its middle 10
    // by 5 is cut out and scaled. The minimum of 1 keeps a strip one pixel wide from giving an
    // empty cut.
    const std::int64_t cutW = taller ? w : std::max<std::int64_t>(1, h * areaW / areaH);
    const std::int64_t cutH = taller ? std::max<std::int64_t>(1, w * areaH / areaW) : h;
    const std::uint32_t cut = bitmap.Clip(CUIRect{static_cast<float>((w - cutW) / 2), static_cast<float>((h - cutH) / 2),
                                                  static_cast<float>(cutW), static_cast<float>(cutH)});
    if (cut != kUIResultSuccess) return cut;
    return bitmap.Scale(CUIRect{0, 0, static_cast<float>(areaW), static_cast<float>(areaH)});
  }
  const std::uint32_t scaled =
      bitmap.Scale(CUIRect{0, 0, static_cast<float>(scaledW), static_cast<float>(scaledH)});
  if (scaled != kUIResultSuccess) return scaled;
  const CUIRect part = taller ? CUIRect{0, static_cast<float>((scaledH - areaH) / 2), static_cast<float>(areaW),
                                        static_cast<float>(areaH)}
                              : CUIRect{static_cast<float>((scaledW - areaW) / 2), 0, static_cast<float>(areaW),
                                        static_cast<float>(areaH)};
  return bitmap.Clip(part);
}

void VRClipThumbnailCell::DrawThumbnail(CUIRenderTarget& target) {
  std::shared_ptr<CUIBitmap> image;
  if (const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetInstance(); cache && m_thumbnailKey != 0)
    image = cache->GetBitmap(m_thumbnailKey);
  // A clip's own picture covers the area whatever its size (a camera's
  // still may carry a thumbnail of a few dozen pixels); the general image
  // is an icon, drawn at its own size on the placeholder.
  const bool clipPicture = image != nullptr;
  // Reached when the key is 0 or the cache returns no bitmap for it. Any kind other than a JPEG
  // still gets the movie image.
  if (!image) {
    target.FillRectangle(kThumbnailRect, m_placeholder);
    image = m_icons[m_fileKind == kClipKindJPEGStill ? kClipIconGeneralStill : kClipIconGeneralMovie];
  }
  // A bitmap of its own sharing the image: fitting replaces its image, never
  // the cached one.
  const std::shared_ptr<CUIBitmap> drawn = CUIBitmap::CreateWithBitmap(image);
  if (!drawn) return;
  const std::int32_t width = drawn->GetPixelWidth();
  const std::int32_t height = drawn->GetPixelHeight();
  const std::int32_t areaW = static_cast<std::int32_t>(kThumbnailRect.width);
  const std::int32_t areaH = static_cast<std::int32_t>(kThumbnailRect.height);
  // A general image larger than the area in either direction goes through the fitting below like a
  // clip's picture. If fitting fails, no image is drawn.
  if (!clipPicture && width <= areaW && height <= areaH) {
    const CUIRect place{kThumbnailRect.x + static_cast<float>((areaW - width) / 2),
                        kThumbnailRect.y + static_cast<float>((areaH - height) / 2), static_cast<float>(width),
                        static_cast<float>(height)};
    target.DrawBitmap(drawn, place, 1.0f);
  } else if (FitThumbnail(*drawn) == kUIResultSuccess) {
    target.DrawBitmap(drawn, kThumbnailRect, 1.0f);
  }
  // This bitmap lives for one draw only, so its device bitmap is given up with it.
  drawn->ReleaseDeviceBitmap();
}

// Needs a name and a name format, which Draw checks before calling. A name that fits is returned
// as the same object, with no new string made.
CUSharedPtr<CUStringWin> VRClipThumbnailCell::ElidedName() const {
  // One line, cut with an ellipsis where it does not fit.
  const QString text = ToQString(m_name->View());
  const QString elided = QFontMetricsF(m_nameFormat->Font()).elidedText(text, Qt::ElideRight, kNameRect.width);
  if (elided == text) return m_name;
  return CUStringWin::CreateWithText(
      std::u16string_view(reinterpret_cast<const char16_t*>(elided.utf16()), static_cast<std::size_t>(elided.size())));
}

void VRClipThumbnailCell::Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) {
  if (!target) return;
  target->FillRectangle(rect, m_background);
  std::shared_ptr<CUIColor> nameColour = m_nameColour;
  // Disabled wins over selected: such a cell gets neither the selection fill nor the frame, and
  // below it shows the warning icon without asking the cache for a picture.
  if (target->cellDisabled) {
    nameColour = m_disabledNameColour;
  } else if (selected) {
    target->FillRectangle(rect, target->viewFocused ? m_activeFill : m_inactiveFill);
    target->DrawRectangle(rect, m_frameColour, 4.0f, m_strokeStyle);
  }

  if (target->cellDisabled) {
    target->FillRectangle(kThumbnailRect, m_placeholder);
    DrawIcon(m_icons[kClipIconWarning], kWarningRect, *target);
  } else {
    if (m_modelGroup == 1 || m_modelGroup == 3) DrawIcon(m_icons[kClipIconLensDualFisheye], kLensTypeRect, *target);
    // File kinds 1 to 3 equal their icon numbers; 0, as left by ResetContent, draws no icon.
    if (m_fileKind >= 1 && m_fileKind <= 3) DrawIcon(m_icons[static_cast<std::size_t>(m_fileKind)], kFileTypeRect, *target);
    // Status -2 gives icon 7, 0 gives icon 9, 12 gives icon 21 and 14 gives icon 23. A status
    // outside the range draws nothing, which also keeps the index within the loaded icons.
    if (m_stabStatus >= -2 && m_stabStatus <= 14)
      DrawIcon(m_icons[static_cast<std::size_t>(m_stabStatus + 9)], kStatusRect, *target);
    DrawThumbnail(*target);
  }

  if (m_name && m_name->Length() > 0 && m_nameFormat)
    target->DrawText(ElidedName(), kNameRect, m_nameFormat, nameColour);
}
