#pragma once
// The GUI's poster: window messages and tasks from any thread, delivered in
// posting order on the GUI thread through the Qt event loop.
//
// Receivers are QObjects registered under a WindowId. Every message goes to
// one dispatcher object that lives on the GUI thread; at delivery it looks
// the target up again and hands the event to the receiver with sendEvent, or
// drops it when the receiver has gone. So a message never reaches a deleted
// object, and its payload is freed exactly once: by the receiver that takes
// it, else with the event.
#include "platform/ui/MessagePoster.h"

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace hlx::ui {

// What a receiver gets in QObject::event (or customEvent).
class PostedMessageEvent final : public QEvent {
 public:
  static QEvent::Type EventType();
  PostedMessageEvent(WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
                     Payload payload);

  WindowId Target() const { return target_; }
  std::uint32_t Message() const { return message_; }
  std::uintptr_t WParam() const { return wParam_; }
  std::uintptr_t LParam() const { return lParam_; }
  // The receiver may Take the record; what it leaves is freed with the event.
  Payload& Data() { return payload_; }

 private:
  WindowId target_;
  std::uint32_t message_;
  std::uintptr_t wParam_;
  std::uintptr_t lParam_;
  Payload payload_;
};

class Poster final : public MessagePoster {
 public:
  // Made on the GUI thread once the QCoreApplication exists.
  Poster();
  ~Poster() override;
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  // GUI thread. The id stays valid until Unregister or the receiver's
  // destruction, whichever comes first.
  WindowId Register(QObject* receiver);
  void Unregister(WindowId id);
  bool IsLive(WindowId id) const;

  bool Post(WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
            Payload payload) override;
  using MessagePoster::Post;
  bool PostTask(std::function<void()> task) override;
  // On the GUI thread: painting and posted work go on, user input waits
  // (WaitResponsively).
  void Wait(const std::function<bool(int milliseconds)>& waitFor) override;

  // Runs `task` on the GUI thread and returns when it has run: at once on
  // the GUI thread itself. False when it could not run (no application, or
  // the poster went before the task's turn). The GUI thread must not be
  // waiting for the caller meanwhile.
  bool RunOnGuiThreadAndWait(std::function<void()> task);

 private:
  class Dispatcher;
  struct Registry;

  // Shared with the dispatcher, which may outlive the poster by the events
  // still queued when the poster goes on another thread.
  std::shared_ptr<Registry> registry_;
  Dispatcher* dispatcher_ = nullptr;  // owned
};

}  // namespace hlx::ui
