#pragma once
// The program's fonts. The dialogs were laid out for "MS Shell Dlg"; here
// that name stands for the application's sans-serif face, DejaVu Sans (the
// same metrics on every machine that has fonts-dejavu-core).
#include <QFont>
#include <QString>

namespace hlx::ui {

inline constexpr const char* kShellDialogFontName = "MS Shell Dlg";

// The face a font name maps to: "MS Shell Dlg" (and an empty name) to the
// sans-serif face, any other name to itself.
QString FontFamilyFor(const QString& name);

// A font of `points` at the vertical factor, sized in pixels as the system
// sizes a dialog font, so layouts in pixels agree with it.
QFont DialogFont(const QString& name, int points, double verticalFactor);

}  // namespace hlx::ui
