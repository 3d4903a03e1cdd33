#pragma once
// The small drawing classes every cell view drawing goes through: a colour
// with its brush, an image with a per-target copy, a key event, the render
// target wrapper with its four drawing operations, a text format and a
// dashed stroke style. Drawing is QPainter's; images are QImage.
//
// A device target (UIDeviceTarget) stands for one surface a painter draws
// on: the window during one paint, or an off-screen image. Colours and
// bitmaps keep the resource they made for the last target they were drawn
// on, and make it again when a different target is passed.
//
// Result words: 0 success, 0x30001 failure, 0x30002 the cell view engine
// could not be set up, 0x30007 the bitmap holds no image. UI thread only,
// except the image operations of CUIBitmap (no painter is touched there).
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>

#include <cstdint>
#include <memory>

class QKeyEvent;
class QPainter;

inline constexpr std::uint32_t kUIResultSuccess = 0;
inline constexpr std::uint32_t kUIResultFailure = 0x30001;
inline constexpr std::uint32_t kUIResultEngineInitFailed = 0x30002;
inline constexpr std::uint32_t kUIResultNoImage = 0x30007;
// What a device target's EndDraw answers when its surface was lost and
// everything made for it must be made again.
inline constexpr std::uint32_t kUIResultRecreateTarget = 0x8899000C;

// A cell rectangle in units of 1/96 inch.
struct CUIRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct CUIPoint {
  float x = 0;
  float y = 0;
};

// One surface a painter draws on.
class UIDeviceTarget {
 public:
  explicit UIDeviceTarget(QPainter* painter) : painter_(painter) {}
  virtual ~UIDeviceTarget() = default;
  UIDeviceTarget(const UIDeviceTarget&) = delete;
  UIDeviceTarget& operator=(const UIDeviceTarget&) = delete;

  QPainter* Painter() const { return painter_; }
  void SetPainter(QPainter* painter) { painter_ = painter; }
  // Ends one paint: 0, or kUIResultRecreateTarget when the surface is lost.
  virtual std::uint32_t EndDraw() { return kUIResultSuccess; }

 private:
  QPainter* painter_;
};

// An off-screen target: an image of a pixel size with its own painter.
class UIImageTarget final : public UIDeviceTarget {
 public:
  // A transparent premultiplied image; null Image() when the size is not
  // positive or memory runs out.
  UIImageTarget(int pixelWidth, int pixelHeight);
  ~UIImageTarget() override;
  const QImage& Image() const { return image_; }
  std::uint32_t EndDraw() override;

 private:
  QImage image_;
  std::unique_ptr<QPainter> ownPainter_;
};

class CUIColor : public CUObject {
 public:
  static std::shared_ptr<CUIColor> Create(float red, float green, float blue, float alpha);
  ~CUIColor() override;

  std::uint32_t PrepareBrush(std::shared_ptr<UIDeviceTarget> target);
  void ReleaseBrush();

  const QBrush* Brush() const { return hasBrush_ ? &brush_ : nullptr; }
  QColor Colour() const;
  // How many brushes this colour has made (caching is observable in tests).
  int BrushesMade() const { return brushesMade_; }

  CUIColor(float red, float green, float blue, float alpha);

 private:
  QBrush brush_;
  bool hasBrush_ = false;
  std::shared_ptr<UIDeviceTarget> brushTarget_;
  float colour_[4];
  int brushesMade_ = 0;
};

class CUIBitmap : public CUObject {
 public:
  static std::shared_ptr<CUIBitmap> CreateWithFile(CUSharedPtr<CUStringWin> path);
  static std::shared_ptr<CUIBitmap> CreateWithMemory(const void* pixels, std::int32_t byteCount, std::int32_t width,
                                                     std::int32_t height, std::int32_t stride);
  static std::shared_ptr<CUIBitmap> CreateWithBitmap(std::shared_ptr<CUIBitmap> other);
  static std::shared_ptr<CUIBitmap> CreateWithRenderTarget(std::shared_ptr<UIImageTarget> offscreen,
                                                           std::shared_ptr<UIDeviceTarget> owner);
  ~CUIBitmap() override;

  std::uint32_t PrepareDeviceBitmap(std::shared_ptr<UIDeviceTarget> target);
  void ReleaseDeviceBitmap();

  std::int32_t GetPixelWidth() const;
  std::int32_t GetPixelHeight() const;
  // width x 3 x height bytes, red first, rows top-down, no padding.
  std::uint32_t CopyPixelsRGB24(void* buffer) const;
  std::uint32_t Clip(CUIRect rect);
  std::uint32_t Scale(CUIRect size);

  bool HasImage() const { return hasImage_; }
  const QImage* DeviceBitmap() const { return hasDevice_ ? &deviceBitmap_ : nullptr; }
  int DeviceBitmapsMade() const { return deviceBitmapsMade_; }

  CUIBitmap() = default;

 private:
  // Lets tests hand in an image too large to build cheaply otherwise.
  friend struct CUIBitmapTestAccess;
  // Premultiplied ARGB for decoded files, RGB32 for memory; shared between
  // bitmaps made by CreateWithBitmap (QImage's copies are shared until one
  // of them changes, and Clip and Scale replace rather than change it).
  QImage image_;
  bool hasImage_ = false;
  QImage deviceBitmap_;
  bool hasDevice_ = false;
  std::shared_ptr<UIDeviceTarget> deviceTarget_;
  int deviceBitmapsMade_ = 0;
};

// Toolkit key codes.
enum : std::int32_t {
  kUIKeyNone = 0,
  kUIKeyCharacter = 1,
  kUIKeyUp = 2,
  kUIKeyDown = 3,
  kUIKeyLeft = 4,
  kUIKeyRight = 5,
  kUIKeyHome = 6,
  kUIKeyEnd = 7,
  kUIKeyPageUp = 8,
  kUIKeyPageDown = 9,
  kUIKeyDelete = 10,
  kUIKeyBackspace = 11,
  kUIKeyTab = 12,
  kUIKeySpace = 13,
};
inline constexpr std::int32_t kUIModifierShift = 1;
inline constexpr std::int32_t kUIModifierCtrl = 2;
inline constexpr std::int32_t kUIModifierAlt = 4;

class CUIEventInfo : public CUObject {
 public:
  // Empty for a null event.
  static std::shared_ptr<CUIEventInfo> CreateWithKeyMessage(const QKeyEvent* message);
  // From a toolkit key code, the modifier bits and the character.
  static std::shared_ptr<CUIEventInfo> Create(std::int32_t keyCode, std::int32_t modifiers, char character = 0);
  ~CUIEventInfo() override;

  std::int32_t keyCode = kUIKeyNone;
  std::int32_t modifiers = 0;
  char character = 0;
};

class CUITextFormat : public CUObject {
 public:
  // The application's sans-serif face at fontSize units; empty for a size
  // that is not positive.
  static std::shared_ptr<CUITextFormat> Create(float fontSize);
  ~CUITextFormat() override;
  const QFont& Font() const { return font_; }

  explicit CUITextFormat(QFont font) : font_(std::move(font)) {}

 private:
  QFont font_;
};

class CUIStrokeStyle : public CUObject {
 public:
  // Two values from dashes: dash and gap length in stroke widths.
  static std::shared_ptr<CUIStrokeStyle> Create(const float* dashes, float dashOffset);
  ~CUIStrokeStyle() override;
  // The pen for a colour and a stroke width.
  QPen PenFor(const QBrush& brush, float strokeWidth) const;

  CUIStrokeStyle(float dash, float gap, float offset) : dash_(dash), gap_(gap), offset_(offset) {}

 private:
  float dash_;
  float gap_;
  float offset_;
};

class CUIRenderTarget : public CUObject {
 public:
  static CUSharedPtr<CUIRenderTarget> Create(std::shared_ptr<UIDeviceTarget> target);
  ~CUIRenderTarget() override;

  std::uint32_t DrawBitmap(std::shared_ptr<CUIBitmap> bitmap, CUIRect rect, float opacity);
  std::uint32_t DrawText(CUSharedPtr<CUStringWin> text, CUIRect rect, std::shared_ptr<CUITextFormat> format,
                         std::shared_ptr<CUIColor> colour);
  std::uint32_t DrawRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour, float strokeWidth,
                              std::shared_ptr<CUIStrokeStyle> style);
  // A solid outline (the rubber band's).
  std::uint32_t DrawSolidRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour, float strokeWidth);
  std::uint32_t FillRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour);

  const std::shared_ptr<UIDeviceTarget>& Target() const { return target; }

  bool viewFocused = false;
  bool ownerFlag = false;
  bool cellDisabled = false;
  std::shared_ptr<UIDeviceTarget> target;

  explicit CUIRenderTarget(std::shared_ptr<UIDeviceTarget> t) : target(std::move(t)) {}
};
