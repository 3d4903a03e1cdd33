#pragma once
// The model observer scheme. Models hold the state of the user interface;
// windows register their id with a model for chosen message numbers, and
// whoever changes a declared member calls NotifyDataChanged, which posts the
// member's number to every registered window, in registration order, with
// the window's own id as wParam and the member's record as lParam. The
// receiver reads the member's current value through the record when it
// handles the message. Qt-free: windows are ids of the GUI's poster.
//
// Threads: models are made, and windows register and unregister, on the GUI
// thread. NotifyDataChanged may run on any thread; the observer lists are
// read under a shared lock and never created by a lookup. A worker must not
// write a member the GUI reads: it hands the write to PostChange, which runs
// it on the GUI thread and notifies there.
#include "platform/ui/MessagePoster.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class AppModel;
class BaseModel;
class VRAppControl;

// One declared member; made by DeclareData, owned by its model and alive as
// long as the model, so a record that arrives with a message stays valid.
struct ModelDataRecord {
  void* member = nullptr;
  std::uint32_t message = 0;
  BaseModel* model = nullptr;
  std::string key;
};

class BaseModel {
 public:
  BaseModel(AppModel* owner, std::string name);
  ~BaseModel();
  BaseModel(const BaseModel&) = delete;
  BaseModel& operator=(const BaseModel&) = delete;

  AppModel* GetOwner() const { return owner_; }
  const std::string& GetName() const { return name_; }

  // Declares a member under a message number. False, changing nothing, when
  // the address is already declared. A later record with the same number
  // takes the number over; the earlier one stays declared by its address.
  bool DeclareData(std::uint32_t message, void* member, std::string_view key);
  // The same with the number of this model's key in the message table;
  // false when the table has no such key.
  bool DeclareData(void* member, std::string_view key);

  // False for no window or a window already listed for the number.
  bool RegisterMonitorModel(hlx::ui::WindowId window, std::uint32_t message);
  // In list order, stopping at the first refusal; the last result (false
  // for an empty list).
  bool RegisterMonitorModelList(hlx::ui::WindowId window, std::initializer_list<std::uint32_t> messages);
  bool RegisterMonitorModelList(hlx::ui::WindowId window, const std::vector<std::uint32_t>& messages);
  // Every declared number in ascending order, not stopping at a refusal;
  // the last result (false when nothing is declared).
  bool RegisterMonitorAllModel(hlx::ui::WindowId window);
  // A list that becomes empty is removed; unlisted windows change nothing.
  void UnregisterMonitorModel(hlx::ui::WindowId window, std::uint32_t message);
  void UnregisterMonitorAllModel(hlx::ui::WindowId window);

  // Posts the member's number to its observers through the installed poster.
  void NotifyDataChanged(const void* member) const;
  // From any thread: runs `write` on the GUI thread, then notifies `member`
  // there. False (nothing written) when no poster can run it.
  bool PostChange(const void* member, std::function<void()> write);

  // Inspection: the record of a number or member (null when not declared),
  // and a number's observers in registration order.
  const ModelDataRecord* RecordOfMessage(std::uint32_t message) const;
  const ModelDataRecord* RecordOfMember(const void* member) const;
  std::vector<hlx::ui::WindowId> Observers(std::uint32_t message) const;
  bool HasObserverList(std::uint32_t message) const;

 private:
  bool RegisterLocked(hlx::ui::WindowId window, std::uint32_t message);
  std::vector<std::uint32_t> DeclaredMessages() const;

  AppModel* owner_;
  std::string name_;
  mutable std::shared_mutex mutex_;
  std::map<std::uint32_t, ModelDataRecord*> recordsByMessage_;
  std::map<const void*, std::unique_ptr<ModelDataRecord>> recordsByMember_;
  std::map<std::uint32_t, std::vector<hlx::ui::WindowId>> observers_;
};

// The observer side: windows that show model state.
class BaseViewModel {
 public:
  // Keeps the controllers and models the window needs and registers the
  // window with those models.
  virtual void AttachModels(VRAppControl* control) = 0;
  // Unregisters the window from every model it registered with.
  virtual void DetachModels() = 0;

 protected:
  BaseViewModel() = default;
  ~BaseViewModel() = default;
};
