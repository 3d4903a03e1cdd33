/*
 * Supplies the screen scale factors and the integer arithmetic that turns design lengths, point
 * sizes and dialog units into pixels. Dpi() returns the installed provider or falls back to the
 * primary screen; ScaleX and ScaleY ask it on each call, so a change takes effect at once. One
 * mutex guards the installed pointer.
 */
#include "platform/ui/Dpi.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <mutex>
#include <utility>

namespace hlx::ui {
namespace {

class ScreenDpi final : public DpiProvider {
 public:
  double HorizontalFactor() const override {
    const QScreen* screen = Screen();
    return screen == nullptr ? 0.0 : screen->logicalDotsPerInchX() / 96.0;
  }
  double VerticalFactor() const override {
    const QScreen* screen = Screen();
    return screen == nullptr ? 0.0 : screen->logicalDotsPerInchY() / 96.0;
  }

 private:
  static const QScreen* Screen() {
    // Without a QGuiApplication there is no screen to ask; the factor is then 0 and ScaleX and
    // ScaleY return 0.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  }
};

std::mutex& ProviderMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<const DpiProvider>& Installed() {
  static std::shared_ptr<const DpiProvider> provider;
  return provider;
}

}  // namespace

std::shared_ptr<const DpiProvider> Dpi() {
  static const auto screen = std::make_shared<const ScreenDpi>();
  std::lock_guard lock(ProviderMutex());
  // Returned by value, so the caller's provider stays alive if another one is installed meanwhile.
  return Installed() ? Installed() : screen;
}

void SetDpiProvider(std::shared_ptr<const DpiProvider> provider) {
  std::lock_guard lock(ProviderMutex());
  Installed() = std::move(provider);
}

ScopedDpi::ScopedDpi(double horizontal, double vertical) {
  std::lock_guard lock(ProviderMutex());
  previous_ = std::exchange(Installed(), std::make_shared<FixedDpi>(horizontal, vertical));
}

ScopedDpi::~ScopedDpi() {
  std::lock_guard lock(ProviderMutex());
  // Nested scopes must end in reverse order, or an outer provider is put back too early.
  Installed() = std::move(previous_);
}

int ScaleRounded(double px, double factor) { return static_cast<int>(px * factor + 0.5); }
int ScaleTruncated(double px, double factor) { return static_cast<int>(px * factor); }
int ScaleX(double px) { return ScaleRounded(px, Dpi()->HorizontalFactor()); }
int ScaleY(double px) { return ScaleRounded(px, Dpi()->VerticalFactor()); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  const long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = (product < 0 ? -product : product);
  const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
  // Half the divisor is added to the magnitude: 8 pt at 96 dpi is (768 + 36) / 72 = 11.
  const long long quotient = (magnitude + half) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}

int PointsToPixels(int points, double verticalFactor) {
  return MulDiv(points, static_cast<int>(std::lround(96.0 * verticalFactor)), 72);
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 gives twice the average of 52 letters: a width of 338 gives 13, then 7.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDiv(units, base.x, 4); }
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDiv(units, base.y, 8); }

}  // namespace hlx::ui
