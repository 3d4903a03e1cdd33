// The settings' screen factors from the GUI layer.
#include "app/shell/common/VRRegistry.h"
#include "platform/ui/Dpi.h"

VRRegistry::ScaleSource ScreenScaleSource() {
  return [](double& horizontal, double& vertical) {
    const auto dpi = hlx::ui::Dpi();
    horizontal = dpi ? dpi->HorizontalFactor() : 0.0;
    vertical = dpi ? dpi->VerticalFactor() : 0.0;
  };
}
