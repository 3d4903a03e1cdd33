/*
 * Turns a font name and a point size into a QFont sized in pixels.
 */
#include "platform/ui/Fonts.h"

#include "platform/ui/Dpi.h"

namespace hlx::ui {

QString FontFamilyFor(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(kShellDialogFontName)) return QStringLiteral("DejaVu Sans");
  return name;
}

QFont DialogFont(const QString& name, int points, double verticalFactor) {
  QFont font(FontFamilyFor(name));
  font.setStyleHint(QFont::SansSerif);
  // At least 1, because QFont rejects a pixel size of zero or less.
  font.setPixelSize(std::max(1, PointsToPixels(points, verticalFactor)));
  return font;
}

}  // namespace hlx::ui
