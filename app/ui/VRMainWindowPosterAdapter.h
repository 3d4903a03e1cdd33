#pragma once
// The movie kit's main-window poster over the GUI's message poster: each
// record travels as the message's payload (typed VRMainWindowRecord), so it
// is freed also when the main window has gone. The main window takes it
// with Payload::Take<VRMainWindowRecord>() and casts by message number.
#include "app/moviekit/VRMainWindowPoster.h"
#include "platform/ui/MessagePoster.h"

#include <memory>

class VRMainWindowPosterAdapter final : public VRMainWindowPoster {
 public:
  VRMainWindowPosterAdapter(std::shared_ptr<hlx::ui::MessagePoster> poster, hlx::ui::WindowId mainWindow)
      : poster_(std::move(poster)), mainWindow_(mainWindow) {}

  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) override;

 private:
  std::shared_ptr<hlx::ui::MessagePoster> poster_;
  hlx::ui::WindowId mainWindow_;
};
