#include "platform/ui/Poster.h"

#include "platform/ui/Shell.h"

#include <QCoreApplication>
#include <QThread>

#include <future>
#include <mutex>
#include <unordered_map>

namespace hlx::ui {
namespace {

// A task queued behind the messages; the promise reports that it ran (a task
// dropped with the queue breaks it, so a waiting caller never hangs).
class TaskEvent final : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  TaskEvent(std::function<void()> task, std::shared_ptr<std::promise<void>> done)
      : QEvent(EventType()), task_(std::move(task)), done_(std::move(done)) {}
  void Run() {
    task_();
    if (done_) done_->set_value();
    done_.reset();
  }

 private:
  std::function<void()> task_;
  std::shared_ptr<std::promise<void>> done_;
};

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

QEvent::Type PostedMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

PostedMessageEvent::PostedMessageEvent(WindowId target, std::uint32_t message, std::uintptr_t wParam,
                                       std::uintptr_t lParam, Payload payload)
    : QEvent(EventType()),
      target_(target),
      message_(message),
      wParam_(wParam),
      lParam_(lParam),
      payload_(std::move(payload)) {}

struct Poster::Registry {
  QObject* Find(WindowId id) const {
    std::lock_guard lock(mutex);
    const auto it = receivers.find(id);
    return it == receivers.end() ? nullptr : it->second;
  }
  void Erase(WindowId id) {
    std::lock_guard lock(mutex);
    receivers.erase(id);
  }

  bool Closed() const {
    std::lock_guard lock(mutex);
    return closed;
  }

  mutable std::mutex mutex;
  std::unordered_map<WindowId, QObject*> receivers;
  WindowId nextId = 1;
  bool closed = false;  // the poster has gone: queued tasks are dropped
};

class Poster::Dispatcher final : public QObject {
 public:
  explicit Dispatcher(std::shared_ptr<Registry> registry) : registry_(std::move(registry)) {}
  bool event(QEvent* event) override {
    if (event->type() == PostedMessageEvent::EventType()) {
      auto* message = static_cast<PostedMessageEvent*>(event);
      // Looked up again: the receiver may have gone since the post. Both
      // run on the GUI thread, so a receiver found here is alive.
      if (QObject* receiver = registry_->Find(message->Target())) QCoreApplication::sendEvent(receiver, message);
      return true;
    }
    if (event->type() == TaskEvent::EventType()) {
      if (!registry_->Closed()) static_cast<TaskEvent*>(event)->Run();
      return true;
    }
    return QObject::event(event);
  }

 private:
  std::shared_ptr<Registry> registry_;
};

Poster::Poster() : registry_(std::make_shared<Registry>()), dispatcher_(new Dispatcher(registry_)) {
  if (QCoreApplication* app = QCoreApplication::instance()) dispatcher_->moveToThread(app->thread());
}

Poster::~Poster() {
  {
    std::lock_guard lock(registry_->mutex);
    registry_->receivers.clear();
    registry_->closed = true;
  }
  // Pending events go with the dispatcher and free their payloads; from
  // another thread the GUI thread deletes it, and what is still queued until
  // then is dropped (no receivers are left, tasks do not run).
  if (OnGuiThread() || QCoreApplication::instance() == nullptr)
    delete dispatcher_;
  else
    dispatcher_->deleteLater();
}

WindowId Poster::Register(QObject* receiver) {
  if (receiver == nullptr) return kNoWindow;
  WindowId id;
  {
    std::lock_guard lock(registry_->mutex);
    id = registry_->nextId++;
    registry_->receivers.emplace(id, receiver);
  }
  // The dispatcher is the connection's context, so the connection ends with
  // it; the registry it touches is shared.
  std::weak_ptr<Registry> registry = registry_;
  QObject::connect(
      receiver, &QObject::destroyed, dispatcher_,
      [registry, id] {
        if (auto alive = registry.lock()) alive->Erase(id);
      },
      Qt::DirectConnection);
  return id;
}

void Poster::Unregister(WindowId id) { registry_->Erase(id); }

bool Poster::IsLive(WindowId id) const { return id != kNoWindow && registry_->Find(id) != nullptr; }

bool Poster::Post(WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
                  Payload payload) {
  if (QCoreApplication::instance() == nullptr || !IsLive(target)) return false;
  QCoreApplication::postEvent(dispatcher_,
                              new PostedMessageEvent(target, message, wParam, lParam, std::move(payload)));
  return true;
}

bool Poster::PostTask(std::function<void()> task) {
  if (!task || QCoreApplication::instance() == nullptr) return false;
  QCoreApplication::postEvent(dispatcher_, new TaskEvent(std::move(task), nullptr));
  return true;
}

void Poster::Wait(const std::function<bool(int milliseconds)>& waitFor) { WaitResponsively(waitFor); }

bool Poster::RunOnGuiThreadAndWait(std::function<void()> task) {
  if (!task || QCoreApplication::instance() == nullptr) return false;
  if (OnGuiThread()) {
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  QCoreApplication::postEvent(dispatcher_, new TaskEvent(std::move(task), std::move(done)));
  try {
    ran.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // dropped with the queue
  }
}

}  // namespace hlx::ui
