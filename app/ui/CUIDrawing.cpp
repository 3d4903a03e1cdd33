/*
 * Draws bitmaps, text and rectangles on a device target's QPainter, and turns Qt key events into
 * the event type the views use. Colours and bitmaps each cache what they need for one target: a
 * draw call checks its arguments, prepares the resource for its own target, then paints. Drawing
 * with the same target again reuses the cache, and another target replaces it. Factories answer
 * failure with an empty pointer, the other operations with a result code.
 */
#include "app/ui/CUIDrawing.h"

#include "platform/ui/Fonts.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QString>
#include <QTextOption>

#include <cstring>
#include <new>

namespace {

QRectF ToQRect(const CUIRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// The length is passed on, so the text needs no terminator. QString copies the characters, and the
// result may outlive the view.
QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The largest 24-bit copy CopyPixelsRGB24 hands out.
constexpr std::int64_t kMaxRGB24Bytes = 0x9600000;

}  // namespace

// ---------------------------------------------------------------- targets

UIImageTarget::UIImageTarget(int pixelWidth, int pixelHeight) : UIDeviceTarget(nullptr) {
  // For a bad size or a failed allocation the constructor returns without setting a painter. The
  // draw methods of CUIRenderTarget test for a null painter and answer failure.
  if (pixelWidth <= 0 || pixelHeight <= 0) return;
  image_ = QImage(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  if (image_.isNull()) return;
  image_.fill(Qt::transparent);
  // The painter refers to image_ by address, so it has to end before the image is destroyed or
  // replaced.
  ownPainter_ = std::make_unique<QPainter>(&image_);
  SetPainter(ownPainter_.get());
}

UIImageTarget::~UIImageTarget() = default;

// Ending the painter completes the drawing in the image. A repeated call finds it inactive and
// does nothing, and still answers success.
std::uint32_t UIImageTarget::EndDraw() {
  if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
  return kUIResultSuccess;
}

// ---------------------------------------------------------------- colour

CUIColor::CUIColor(float red, float green, float blue, float alpha) : colour_{red, green, blue, alpha} {}
CUIColor::~CUIColor() = default;

std::shared_ptr<CUIColor> CUIColor::Create(float red, float green, float blue, float alpha) {
  return std::shared_ptr<CUIColor>(new (std::nothrow) CUIColor(red, green, blue, alpha));
}

QColor CUIColor::Colour() const {
  // Components outside 0 to 1 are pulled to the nearer end, so a red of 1.5 paints as 1.0 and
  // QColor gets values in its normal range.
  auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  return QColor::fromRgbF(clamp(colour_[0]), clamp(colour_[1]), clamp(colour_[2]), clamp(colour_[3]));
}

// The brush is kept for one target at a time. Drawing alternately on two targets rebuilds it at
// each switch, and brushesMade_ counts those builds. After success the draw methods dereference
// Brush() without a further test.
std::uint32_t CUIColor::PrepareBrush(std::shared_ptr<UIDeviceTarget> target) {
  if (!target) return kUIResultFailure;
  if (hasBrush_ && target == brushTarget_) return kUIResultSuccess;
  ReleaseBrush();
  brush_ = QBrush(Colour());
  hasBrush_ = true;
  ++brushesMade_;
  brushTarget_ = std::move(target);
  return kUIResultSuccess;
}

void CUIColor::ReleaseBrush() {
  brush_ = QBrush();
  hasBrush_ = false;
  brushTarget_.reset();
}

// ---------------------------------------------------------------- bitmap

CUIBitmap::~CUIBitmap() = default;

// Gives an empty pointer for an empty path or a file Qt cannot decode. Whatever the file's format,
// the pixels are kept as premultiplied 32-bit ARGB.
std::shared_ptr<CUIBitmap> CUIBitmap::CreateWithFile(CUSharedPtr<CUStringWin> path) {
  if (!path || path->Length() == 0) return nullptr;
  QImageReader reader(ToQString(path->View()));
  QImage frame = reader.read();  // the first frame
  if (frame.isNull()) return nullptr;
  QImage converted = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (converted.isNull()) return nullptr;
  auto bitmap = std::shared_ptr<CUIBitmap>(new (std::nothrow) CUIBitmap());
  if (!bitmap) return nullptr;
  bitmap->image_ = std::move(converted);
  bitmap->hasImage_ = true;
  return bitmap;
}

std::shared_ptr<CUIBitmap> CUIBitmap::CreateWithMemory(const void* pixels, std::int32_t byteCount, std::int32_t width,
                                                       std::int32_t height, std::int32_t stride) {
  if (pixels == nullptr || byteCount <= 0 || width <= 0 || height <= 0 || stride <= 0) return nullptr;
  // The caller's buffer must hold every row it claims: rows of at least
  // width pixels, the last one without its padding.
  const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 3;
  if (stride < rowBytes) return nullptr;
  // The sum is done in 64 bits, so large sizes cannot wrap past the test. For width 10, height 4
  // and stride 32 a row has 30 bytes, and the buffer needs 32 * 3 + 30 = 126.
  if (static_cast<std::int64_t>(stride) * (height - 1) + rowBytes > byteCount) return nullptr;

  QImage rgb(width, height, QImage::Format_RGB888);
  if (rgb.isNull()) return nullptr;
  const auto* source = static_cast<const unsigned char*>(pixels);
  // The caller's stride and Qt's own row length can differ, so each row is copied to the start of
  // its scan line and the source padding is left behind.
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(rgb.scanLine(y), source + static_cast<std::int64_t>(y) * stride, static_cast<std::size_t>(rowBytes));

  auto bitmap = std::shared_ptr<CUIBitmap>(new (std::nothrow) CUIBitmap());
  if (!bitmap) return nullptr;
  QImage converted = rgb.convertToFormat(QImage::Format_RGB32);
  if (!converted.isNull()) {
    bitmap->image_ = std::move(converted);
    bitmap->hasImage_ = true;
  }
  return bitmap;
}

std::shared_ptr<CUIBitmap> CUIBitmap::CreateWithBitmap(std::shared_ptr<CUIBitmap> other) {
  // Only the image is copied, not the device copy, so a bitmap made by CreateWithRenderTarget
  // cannot be the source. The two share pixels until Clip or Scale gives one of them a new image.
  if (!other || !other->hasImage_) return nullptr;
  auto bitmap = std::shared_ptr<CUIBitmap>(new (std::nothrow) CUIBitmap());
  if (!bitmap) return nullptr;
  bitmap->image_ = other->image_;
  bitmap->hasImage_ = true;
  return bitmap;
}

// The result has device pixels but no image, so it draws only on owner. Clip, Scale and
// CopyPixelsRGB24 refuse it, and after ReleaseDeviceBitmap its pixels cannot be made again.
std::shared_ptr<CUIBitmap> CUIBitmap::CreateWithRenderTarget(std::shared_ptr<UIImageTarget> offscreen,
                                                             std::shared_ptr<UIDeviceTarget> owner) {
  if (!offscreen || !owner || offscreen->Image().isNull()) return nullptr;
  auto bitmap = std::shared_ptr<CUIBitmap>(new (std::nothrow) CUIBitmap());
  if (!bitmap) return nullptr;
  bitmap->deviceBitmap_ = offscreen->Image();
  bitmap->hasDevice_ = true;
  bitmap->deviceTarget_ = std::move(owner);
  return bitmap;
}

std::uint32_t CUIBitmap::PrepareDeviceBitmap(std::shared_ptr<UIDeviceTarget> target) {
  if (!target) return kUIResultFailure;
  // This test comes before the one for an image, which lets a bitmap made from a render target
  // draw on its owner.
  if (hasDevice_ && target == deviceTarget_) return kUIResultSuccess;
  // Must stay ahead of the release below: for a bitmap without an image, the device copy holds its
  // only pixels, and a request for another target would destroy them.
  if (!hasImage_) return kUIResultFailure;
  ReleaseDeviceBitmap();
  // The copy shares the image's pixels until either changes.
  deviceBitmap_ = image_;
  if (deviceBitmap_.isNull()) return kUIResultFailure;
  hasDevice_ = true;
  ++deviceBitmapsMade_;
  deviceTarget_ = std::move(target);
  return kUIResultSuccess;
}

void CUIBitmap::ReleaseDeviceBitmap() {
  deviceBitmap_ = QImage();
  hasDevice_ = false;
  deviceTarget_.reset();
}

// The image decides the size where there is one; a bitmap made from a render target falls back to
// its device pixels, and an empty one answers 0.
std::int32_t CUIBitmap::GetPixelWidth() const {
  if (hasImage_) return image_.width();
  if (hasDevice_) return deviceBitmap_.width();
  return 0;
}

std::int32_t CUIBitmap::GetPixelHeight() const {
  if (hasImage_) return image_.height();
  if (hasDevice_) return deviceBitmap_.height();
  return 0;
}

// The caller must supply width * height * 3 bytes, since the method cannot check the buffer. Rows
// are written without padding: 5 pixels take 15 bytes here and 16 in Qt's image.
std::uint32_t CUIBitmap::CopyPixelsRGB24(void* buffer) const {
  if (buffer == nullptr || !hasImage_) return kUIResultFailure;
  const std::int64_t width = image_.width();
  const std::int64_t height = image_.height();
  if (width < 1 || height < 1) return kUIResultFailure;
  const std::int64_t stride = width * 3;
  const std::int64_t total = stride * height;
  // The limit is 157,286,400 bytes: 8000 by 6000 pixels need 144,000,000 and pass, 8000 by 7000
  // need 168,000,000 and are refused.
  if (total <= 0 || total > kMaxRGB24Bytes) return kUIResultFailure;
  // Premultiplied pixels are divided by their alpha on the way.
  const QImage rgb = image_.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return kUIResultFailure;
  auto* out = static_cast<unsigned char*>(buffer);
  // Qt pads its rows to 4 bytes: copy row by row.
  for (std::int64_t y = 0; y < height; ++y)
    std::memcpy(out + y * stride, rgb.constScanLine(static_cast<int>(y)), static_cast<std::size_t>(stride));
  return kUIResultSuccess;
}

// Replaces the image with the cut-out part, and keeps the old image on failure. In an image 100
// wide, x = 60 with width 40 just fits and width 41 fails. An x of -0.5 truncates to 0 and is
// accepted.
std::uint32_t CUIBitmap::Clip(CUIRect rect) {
  if (!hasImage_) return kUIResultNoImage;
  // Truncated toward zero, as the integer conversion does.
  const std::int64_t x = static_cast<std::int64_t>(rect.x);
  const std::int64_t y = static_cast<std::int64_t>(rect.y);
  const std::int64_t w = static_cast<std::int64_t>(rect.width);
  const std::int64_t h = static_cast<std::int64_t>(rect.height);
  // Only a part of the image can be cut out.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image_.width() || y + h > image_.height())
    return kUIResultFailure;
  QImage part = image_.copy(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
  if (part.isNull()) return kUIResultFailure;
  image_ = std::move(part);
  return kUIResultSuccess;
}

// Uses only the rectangle's width and height and does not keep the proportions. A side below 1
// truncates to 0 and is refused.
std::uint32_t CUIBitmap::Scale(CUIRect size) {
  if (!hasImage_) return kUIResultNoImage;
  const std::int64_t w = static_cast<std::int64_t>(size.width);
  const std::int64_t h = static_cast<std::int64_t>(size.height);
  // QImage takes int sizes, so larger values are refused before the casts below.
  if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return kUIResultFailure;
  QImage scaled =
      image_.scaled(static_cast<int>(w), static_cast<int>(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (scaled.isNull()) return kUIResultFailure;
  image_ = std::move(scaled);
  return kUIResultSuccess;
}

// ---------------------------------------------------------------- key event

CUIEventInfo::~CUIEventInfo() = default;

std::shared_ptr<CUIEventInfo> CUIEventInfo::Create(std::int32_t keyCode, std::int32_t modifiers, char character) {
  auto event = std::shared_ptr<CUIEventInfo>(new (std::nothrow) CUIEventInfo());
  if (!event) return nullptr;
  event->keyCode = keyCode;
  event->modifiers = modifiers;
  // Other keys carry no character, so a caller may pass one without it reaching the event.
  event->character = keyCode == kUIKeyCharacter ? character : 0;
  return event;
}

// A key outside the table still gives an event, with code kUIKeyNone and its modifiers; only a
// null message or a failed allocation gives an empty pointer.
std::shared_ptr<CUIEventInfo> CUIEventInfo::CreateWithKeyMessage(const QKeyEvent* message) {
  if (message == nullptr) return nullptr;
  const int key = message->key();
  std::int32_t code = kUIKeyNone;
  char character = 0;
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
    // Qt names letters by their capitals whatever the case typed.
    code = kUIKeyCharacter;
    // Qt's values for these keys equal their ASCII codes, so the cast is exact: typing a or A
    // gives 'A', and the Shift bit tells whether Shift was held.
    character = static_cast<char>(key);
  } else {
    switch (key) {
      case Qt::Key_Up: code = kUIKeyUp; break;
      case Qt::Key_Down: code = kUIKeyDown; break;
      case Qt::Key_Left: code = kUIKeyLeft; break;
      case Qt::Key_Right: code = kUIKeyRight; break;
      case Qt::Key_Home: code = kUIKeyHome; break;
      case Qt::Key_End: code = kUIKeyEnd; break;
      case Qt::Key_PageUp: code = kUIKeyPageUp; break;
      case Qt::Key_PageDown: code = kUIKeyPageDown; break;
      case Qt::Key_Delete: code = kUIKeyDelete; break;
      case Qt::Key_Backspace: code = kUIKeyBackspace; break;
      case Qt::Key_Tab: code = kUIKeyTab; break;
      case Qt::Key_Space: code = kUIKeySpace; break;
      default: break;
    }
  }
  const Qt::KeyboardModifiers mods = message->modifiers();
  std::int32_t bits = 0;
  if (mods & Qt::ShiftModifier) bits |= kUIModifierShift;
  if (mods & Qt::ControlModifier) bits |= kUIModifierCtrl;
  if (mods & Qt::AltModifier) bits |= kUIModifierAlt;
  return Create(code, bits, character);
}

// ---------------------------------------------------------------- text format, stroke style

CUITextFormat::~CUITextFormat() = default;

std::shared_ptr<CUITextFormat> CUITextFormat::Create(float fontSize) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(fontSize > 0.0f)) return nullptr;
  const QString family = hlx::ui::FontFamilyFor(QString());
  if (family.isEmpty()) return nullptr;
  QFont font(family);
  // The size is in units, one unit a pixel of a 96-dpi painter: 0.75 pt.
  font.setPointSizeF(static_cast<double>(fontSize) * 0.75);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return std::shared_ptr<CUITextFormat>(new (std::nothrow) CUITextFormat(font));
}

CUIStrokeStyle::~CUIStrokeStyle() = default;

// The caller passes two floats, dash then gap. The negated tests refuse NaN as well as negative
// lengths; {0, 3} is accepted and {0, 0} is not. The offset is taken as it comes.
std::shared_ptr<CUIStrokeStyle> CUIStrokeStyle::Create(const float* dashes, float dashOffset) {
  if (dashes == nullptr) return nullptr;
  // A pattern of no length would never advance.
  if (!(dashes[0] >= 0.0f) || !(dashes[1] >= 0.0f) || !(dashes[0] + dashes[1] > 0.0f)) return nullptr;
  return std::shared_ptr<CUIStrokeStyle>(new (std::nothrow) CUIStrokeStyle(dashes[0], dashes[1], dashOffset));
}

QPen CUIStrokeStyle::PenFor(const QBrush& brush, float strokeWidth) const {
  // Flat caps keep dashes at their stated length; square ones would lengthen each by a stroke
  // width and eat into the gaps. Dash 4 and gap 2 at stroke width 2 draw 8 units and skip 4.
  QPen pen(brush, strokeWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10.0);
  // Dash and gap are in stroke widths, as QPen counts them.
  pen.setDashPattern({dash_, gap_});
  pen.setDashOffset(offset_);
  return pen;
}

// ---------------------------------------------------------------- render target

CUIRenderTarget::~CUIRenderTarget() = default;

CUSharedPtr<CUIRenderTarget> CUIRenderTarget::Create(std::shared_ptr<UIDeviceTarget> target) {
  if (!target) return CUSharedPtr<CUIRenderTarget>();
  return CUMakeShared<CUIRenderTarget>(std::move(target));
}

std::uint32_t CUIRenderTarget::DrawBitmap(std::shared_ptr<CUIBitmap> bitmap, CUIRect rect, float opacity) {
  if (!bitmap || !target || target->Painter() == nullptr) return kUIResultFailure;
  // A bitmap with neither an image nor pixels for this target fails here, before the painter's
  // state is touched.
  const std::uint32_t prepared = bitmap->PrepareDeviceBitmap(target);
  if (prepared != kUIResultSuccess) return prepared;
  const QImage* device = bitmap->DeviceBitmap();
  if (device == nullptr) return kUIResultFailure;
  QPainter* p = target->Painter();
  const qreal previousOpacity = p->opacity();
  // Multiplies with the opacity already set, so 0.5 inside a 0.5 painter draws at 0.25. The old
  // value is put back below, or later draws would fade too.
  p->setOpacity(previousOpacity * opacity);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);  // linear interpolation
  // The whole bitmap is stretched to the rectangle, whatever its proportions.
  p->drawImage(ToQRect(rect), *device, QRectF(0, 0, device->width(), device->height()));
  p->setOpacity(previousOpacity);
  return kUIResultSuccess;
}

std::uint32_t CUIRenderTarget::DrawText(CUSharedPtr<CUStringWin> text, CUIRect rect,
                                        std::shared_ptr<CUITextFormat> format, std::shared_ptr<CUIColor> colour) {
  if (!text || !format || !colour || !target || target->Painter() == nullptr) return kUIResultFailure;
  const std::uint32_t prepared = colour->PrepareBrush(target);
  if (prepared != kUIResultSuccess) return prepared;
  QPainter* p = target->Painter();
  // Clip, font and pen are set for this text only; without the matching restore the clip would cut
  // off everything drawn afterwards.
  p->save();
  // Intersecting keeps a clip the caller has set, and wrapped lines that run past the bottom of
  // the rectangle are cut off.
  p->setClipRect(ToQRect(rect), Qt::IntersectClip);
  p->setFont(format->Font());
  p->setPen(QPen(*colour->Brush(), 1.0));
  // Lines break between words, and inside a word that is wider than the
  // rectangle on its own.
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  p->drawText(ToQRect(rect), ToQString(text->View()), option);
  p->restore();
  return kUIResultSuccess;
}

std::uint32_t CUIRenderTarget::DrawRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour, float strokeWidth,
                                             std::shared_ptr<CUIStrokeStyle> style) {
  if (!colour || !style || !target || target->Painter() == nullptr) return kUIResultFailure;
  const std::uint32_t prepared = colour->PrepareBrush(target);
  if (prepared != kUIResultSuccess) return prepared;
  QPainter* p = target->Painter();
  p->setPen(style->PenFor(*colour->Brush(), strokeWidth));
  // The painter keeps its brush between calls, so it is cleared to leave the inside unpainted. The
  // stroke is centred on the edge: at width 2, one unit falls outside the rectangle.
  p->setBrush(Qt::NoBrush);
  p->drawRect(ToQRect(rect));
  return kUIResultSuccess;
}

// Strokes the outline with an unbroken line and leaves the inside unpainted; FillRectangle paints
// the inside.
std::uint32_t CUIRenderTarget::DrawSolidRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour, float strokeWidth) {
  if (!colour || !target || target->Painter() == nullptr) return kUIResultFailure;
  const std::uint32_t prepared = colour->PrepareBrush(target);
  if (prepared != kUIResultSuccess) return prepared;
  QPainter* p = target->Painter();
  QPen pen(*colour->Brush(), strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10.0);
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
  p->drawRect(ToQRect(rect));
  return kUIResultSuccess;
}

std::uint32_t CUIRenderTarget::FillRectangle(CUIRect rect, std::shared_ptr<CUIColor> colour) {
  if (!colour || !target || target->Painter() == nullptr) return kUIResultFailure;
  const std::uint32_t prepared = colour->PrepareBrush(target);
  if (prepared != kUIResultSuccess) return prepared;
  // fillRect takes its brush directly, so the painter's current pen and brush are neither used nor
  // changed, and no outline is drawn.
  target->Painter()->fillRect(ToQRect(rect), *colour->Brush());
  return kUIResultSuccess;
}
