#pragma once
// What the main frame's own files share: its texts and the screen's scale
// the frame's figures (given at 96 dpi) are multiplied by. Main thread only.
#include <QString>

#include <cstdint>

#include "app/shell/common/VRUIText.h"
#include "platform/ui/Dpi.h"

namespace vrframe {

inline QString Text(std::uint32_t id) { return QString::fromStdU16String(LoadResString(id)); }

// A factor the DPI provider did not give counts as 1.
inline double Factor(double f) { return f > 0 ? f : 1.0; }

struct Scale {
  double x = 1.0;
  double y = 1.0;
  int W(double px) const { return hlx::ui::ScaleTruncated(px, x); }
  int H(double px) const { return hlx::ui::ScaleTruncated(px, y); }
};

inline Scale ScreenScale() {
  const auto dpi = hlx::ui::Dpi();
  return Scale{Factor(dpi->HorizontalFactor()), Factor(dpi->VerticalFactor())};
}

}  // namespace vrframe
