/*
 * Keeps the process's table from pane name to maker and builds widgets from it. Register changes
 * the table under a mutex; Make copies the maker out and calls it, and falls back to a widget that
 * paints its own name.
 */
#include "app/shell/seams/VRMainFramePanes.h"

#include <QPainter>

namespace {

// The panes' ground and the placeholder's text.
const QColor kPaneGround(40, 40, 40);
const QColor kPaneText(150, 150, 150);

}  // namespace

VRPaneFactory& VRPaneFactory::Instance() {
  // Built on the first call, so static registration objects in other source files can register
  // before main in whatever order they are initialised.
  static VRPaneFactory factory;
  return factory;
}

void VRPaneFactory::Register(std::string_view name, VRPaneMaker maker) {
  std::lock_guard lock(mutex_);
  if (!maker) {
    if (auto it = makers_.find(name); it != makers_.end()) makers_.erase(it);
    return;
  }
  makers_.insert_or_assign(std::string(name), std::move(maker));
}

bool VRPaneFactory::IsRegistered(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return makers_.find(name) != makers_.end();
}

QWidget* VRPaneFactory::Make(std::string_view name, const VRPaneContext& context) const {
  VRPaneMaker maker;
  {
    std::lock_guard lock(mutex_);
    if (auto it = makers_.find(name); it != makers_.end()) maker = it->second;
  }
  // The maker runs outside the lock: it may register further panes.
  if (maker) {
    if (QWidget* pane = maker(context)) return pane;
  }
  return new VRPanePlaceholder(name, context.parent);
}

VRPanePlaceholder::VRPanePlaceholder(std::string_view name, QWidget* parent)
    : QWidget(parent), name_(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))) {
  setObjectName(name_);
  // paintEvent fills the whole rectangle itself, so Qt need not paint a background first.
  setAutoFillBackground(false);
}

void VRPanePlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kPaneGround);
  painter.setPen(kPaneText);
  painter.drawText(rect(), Qt::AlignCenter, name_);
}
