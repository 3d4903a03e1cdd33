#pragma once
// Screen scale factors and the pixel rules that use them.
//
// Lengths are designed at 96 dpi and multiplied by the factor of the screen:
// logical dots per inch / 96, horizontally for widths and x, vertically for
// heights and y. Qt's own high-DPI scaling stays on, and where Qt scales the
// logical dpi is 96, so the factor is 1.0 and nothing is scaled twice. Tests
// put a fixed provider in place to lay out at 1.0 and 1.5.
#include <cstdint>
#include <memory>

class QFont;

namespace hlx::ui {

class DpiProvider {
 public:
  virtual ~DpiProvider() = default;
  // 0 when no screen can be asked.
  virtual double HorizontalFactor() const = 0;
  virtual double VerticalFactor() const = 0;
};

// The provider in use: the one installed, else the primary screen's.
std::shared_ptr<const DpiProvider> Dpi();
// Installs a provider for the whole process; null restores the screen's.
void SetDpiProvider(std::shared_ptr<const DpiProvider> provider);

// A provider with fixed factors (tests, the gallery's --scale).
class FixedDpi final : public DpiProvider {
 public:
  FixedDpi(double horizontal, double vertical) : h_(horizontal), v_(vertical) {}
  double HorizontalFactor() const override { return h_; }
  double VerticalFactor() const override { return v_; }

 private:
  double h_;
  double v_;
};

// Installs a fixed provider for a scope and restores the previous one.
class ScopedDpi {
 public:
  ScopedDpi(double horizontal, double vertical);
  explicit ScopedDpi(double both) : ScopedDpi(both, both) {}
  ~ScopedDpi();
  ScopedDpi(const ScopedDpi&) = delete;
  ScopedDpi& operator=(const ScopedDpi&) = delete;

 private:
  std::shared_ptr<const DpiProvider> previous_;
};

// `px` times the factor, plus 0.5, truncated: the rounding the dialogs use.
int ScaleRounded(double px, double factor);
// `px` times the factor, truncated.
int ScaleTruncated(double px, double factor);
// The current provider's factors applied, rounded.
int ScaleX(double px);
int ScaleY(double px);

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);

// Font height in pixels for a size in points at the vertical factor, the way
// the system turns a point size into a character height (96 dpi: 8 pt gives
// 11 px, 9 pt gives 12 px).
int PointsToPixels(int points, double verticalFactor);

// The dialog base units of a font, as the system computes them: the average
// width of the 52 Latin letters, rounded, and the font's height.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels with those base units (x: 4 units per average
// character width; y: 8 units per character height).
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base);

}  // namespace hlx::ui
