#pragma once
// The cell that draws every clip of the clip list in turn: the thumbnail
// from the thumbnail cache (or a general picture on a grey ground), the file
// name, a file-type icon, a lens-type icon and the stabilisation status
// icon, with an orange frame round the selected clip. The list's delegate
// fills it with one clip's content before each draw and the view clears it
// afterwards. Sizes are units of 1/96 inch; the view scales them.
//
// The icons are PNG files of the resource folder, decoded once per cell by
// icon number. UI thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/CUIDrawing.h"

// Icon numbers of the clip cell.
enum : std::int32_t {
  kClipIconFileTypeRaw = 1,
  kClipIconFileTypeMP4 = 2,
  kClipIconFileTypeJPEG = 3,
  kClipIconGeneralMovie = 4,
  kClipIconGeneralStill = 5,
  kClipIconStatusFirst = 7,  // status -2; status s is icon s + 9
  kClipIconStatusLast = 23,  // status 14
  kClipIconWarning = 24,
  kClipIconLensDualFisheye = 25,
};

// The resource file of an icon number; null for numbers without one.
const char16_t* ClipIconFileName(std::int32_t number);
// The icon of a number, decoded from the resource folder; empty for numbers
// without a file or a file that cannot be decoded.
std::shared_ptr<CUIBitmap> load_clip_icons(std::int32_t number);
// A PNG file of the resource folder, decoded; empty when it cannot be.
std::shared_ptr<CUIBitmap> LoadResPngBitmap(std::u16string_view fileName);

class VRClipThumbnailCell : public CUICell {
 public:
  static constexpr float kWidth = 122;
  static constexpr float kHeight = 106;
  static constexpr CUIRect kThumbnailRect{4, 4, 114, 58};
  static constexpr CUIRect kNameRect{4, 62, 114, 18};
  static constexpr CUIRect kFileTypeRect{4, 80, 32, 20};
  static constexpr CUIRect kLensTypeRect{36, 80, 44, 20};
  static constexpr CUIRect kStatusRect{76, 80, 32, 20};
  static constexpr CUIRect kWarningRect{4, 80, 20, 20};

  // A new cell with its formats, colours and icons; empty when any of them
  // cannot be made.
  static std::shared_ptr<VRClipThumbnailCell> Create();
  ~VRClipThumbnailCell() override;

  // 0, or 0x20002 when a format, the stroke style, a colour or an icon is
  // missing.
  CUResult Init();

  // The content of one clip.
  void SetName(CUSharedPtr<CUStringWin> name) { m_name = std::move(name); }
  void SetSecondText(CUSharedPtr<CUStringWin> text) { m_secondText = std::move(text); }
  void SetFileKind(std::int32_t kind) { m_fileKind = kind; }            // 1 raw, 2 MP4, 3 JPEG
  void SetModelGroup(std::int32_t group) { m_modelGroup = group; }      // 1 and 3 show the lens icon
  void SetStabStatus(std::int32_t status) { m_stabStatus = status; }    // -2 to 14
  void SetThumbnailKey(std::uint64_t key) { m_thumbnailKey = key; }
  std::int32_t GetFileKind() const { return m_fileKind; }
  std::uint64_t GetThumbnailKey() const { return m_thumbnailKey; }
  const CUSharedPtr<CUStringWin>& GetName() const { return m_name; }
  const CUSharedPtr<CUStringWin>& GetSecondText() const { return m_secondText; }

  void Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) override;
  // Both texts and the key go, the file kind becomes 0.
  void ResetContent();
  // Brushes and device bitmaps go; they are made again at the next draw.
  void DiscardDeviceResources();
  // True inside the cell's 122 x 106 units.
  bool HitTest(CUIPoint point) override;
  void ClearContents() override { ResetContent(); }
  void ReleaseDeviceResources() override { DiscardDeviceResources(); }

  // Scales and cuts an image larger than the thumbnail area to fill it.
  static std::uint32_t FitThumbnail(CUIBitmap& bitmap);
  // Where an icon of this pixel size is drawn inside its rectangle: at its
  // own size (smaller when it does not fit), centred.
  static CUIRect IconPlace(const CUIBitmap& icon, CUIRect area);

  VRClipThumbnailCell() = default;

 private:
  void DrawIcon(const std::shared_ptr<CUIBitmap>& icon, CUIRect area, CUIRenderTarget& target);
  void DrawThumbnail(CUIRenderTarget& target);
  CUSharedPtr<CUStringWin> ElidedName() const;

  // Content.
  CUSharedPtr<CUStringWin> m_name;
  CUSharedPtr<CUStringWin> m_secondText;
  std::int32_t m_fileKind = 0;
  std::int32_t m_modelGroup = 0;
  std::int32_t m_stabStatus = 0;
  std::uint64_t m_thumbnailKey = 0;

  // Resources.
  std::shared_ptr<CUITextFormat> m_nameFormat;
  std::shared_ptr<CUITextFormat> m_secondFormat;
  std::shared_ptr<CUIStrokeStyle> m_strokeStyle;
  std::shared_ptr<CUIColor> m_background;
  std::shared_ptr<CUIColor> m_nameColour;
  std::shared_ptr<CUIColor> m_disabledNameColour;
  std::shared_ptr<CUIColor> m_frameColour;
  std::shared_ptr<CUIColor> m_activeFill;
  std::shared_ptr<CUIColor> m_inactiveFill;
  std::shared_ptr<CUIColor> m_placeholder;
  std::shared_ptr<CUIColor> m_white;
  std::array<std::shared_ptr<CUIBitmap>, 26> m_icons;  // by icon number
};
