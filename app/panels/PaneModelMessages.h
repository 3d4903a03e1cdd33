#pragma once
// How a pane hears its models: it registers with the process-wide poster
// as a window, the models it observes post their changes to that window,
// and the pane's event() takes each posted change back to the record of
// the model that sent it. Shared by the header, settings, clip list and
// metadata panes.
#include <QEvent>
#include <QObject>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "app/shell/models/BaseModel.h"
#include "platform/ui/Poster.h"

// A pane's window at the poster. The pane registers once, when it first
// binds its models; a pane that has a window already keeps it.
class PaneModelWindow {
 public:
  hlx::ui::WindowId WindowId() const { return windowId_; }

 protected:
  PaneModelWindow() = default;
  ~PaneModelWindow() = default;
  // False when there is no poster to register `pane` with.
  bool RegisterPaneWindow(QObject* pane) {
    if (windowId_ == hlx::ui::kNoWindow) {
      poster_ = std::dynamic_pointer_cast<hlx::ui::Poster>(hlx::ui::GetMessagePoster());
      if (poster_) windowId_ = poster_->Register(pane);
    }
    return windowId_ != hlx::ui::kNoWindow;
  }
  // The window given back (the pane's destructor).
  void UnregisterPaneWindow() {
    if (poster_ && windowId_ != hlx::ui::kNoWindow) poster_->Unregister(windowId_);
  }

  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId windowId_ = hlx::ui::kNoWindow;
};

// The record a posted change names: the record of `message` in the first of
// `models` that has one at the address `lParam`; null for none.
template <class Models>
const ModelDataRecord* FindPostedRecord(const Models& models, std::uint32_t message, std::uintptr_t lParam) {
  for (const BaseModel* model : models) {
    if (!model) continue;
    const ModelDataRecord* record = model->RecordOfMessage(message);
    if (record && reinterpret_cast<std::uintptr_t>(record) == lParam) return record;
  }
  return nullptr;
}

inline const ModelDataRecord* FindPostedRecord(std::initializer_list<const BaseModel*> models, std::uint32_t message,
                                               std::uintptr_t lParam) {
  return FindPostedRecord<std::initializer_list<const BaseModel*>>(models, message, lParam);
}

// The pane's event(): a posted message is the pane's (true), and a change
// of a record `find` knows goes to `changed`; false for any other event,
// which the pane's base class takes.
template <class Pane, class Result>
bool TakePostedModelChange(Pane& pane, QEvent* event,
                           const ModelDataRecord* (Pane::*find)(std::uint32_t, std::uintptr_t) const,
                           Result (Pane::*changed)(const ModelDataRecord*)) {
  if (event->type() != hlx::ui::PostedMessageEvent::EventType()) return false;
  auto* message = static_cast<hlx::ui::PostedMessageEvent*>(event);
  if (const ModelDataRecord* record = (pane.*find)(message->Message(), message->LParam())) (pane.*changed)(record);
  return true;
}
