/*
 * Ties a model's members, known by their addresses, to message numbers and posts those messages to
 * the windows registered for them. A member is declared first; after a write, NotifyDataChanged
 * finds its record and posts to that message's observers, while PostChange does the write and the
 * notification together in a posted task. recordsByMember_ owns the records, and recordsByMessage_
 * and the posted messages hold bare pointers to them, so the model must outlive their use. mutex_
 * guards the maps: shared for lookups, exclusive for changes.
 */
#include "app/shell/models/BaseModel.h"

#include "app/shell/common/VRMessageNumbers.h"
#include "platform/debug/Debug.h"

#include <algorithm>
#include <mutex>

namespace {

void Trace(const std::string& text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

}  // namespace

BaseModel::BaseModel(AppModel* owner, std::string name) : owner_(owner), name_(std::move(name)) {}

BaseModel::~BaseModel() {
  std::unique_lock lock(mutex_);
  observers_.clear();
  recordsByMessage_.clear();
  recordsByMember_.clear();
}

// The member's address is the key, and a second declaration of it is refused. Two members may
// share a message number; RecordOfMessage then finds the later one.
bool BaseModel::DeclareData(std::uint32_t message, void* member, std::string_view key) {
  std::unique_lock lock(mutex_);
  if (recordsByMember_.count(member) != 0) return false;
  auto record = std::make_unique<ModelDataRecord>();
  record->member = member;
  record->message = message;
  record->model = this;
  record->key = std::string(key);
  // Taken before the move below empties the pointer. The record itself does not move, so the
  // address stays good.
  recordsByMessage_[message] = record.get();
  recordsByMember_.emplace(member, std::move(record));
  return true;
}

bool BaseModel::DeclareData(void* member, std::string_view key) {
  // A number of 0 means that none is known for this model name and key; the member then stays
  // undeclared and its changes notify nobody.
  const std::uint32_t message = VRModelMessageNumber(name_, key);
  if (message == 0) {
    Trace("BaseModel: " + name_ + " has no message number for key " + std::string(key));
    return false;
  }
  return DeclareData(message, member, key);
}

// The caller holds mutex_ exclusively, as the lookup may insert a list. The window is tested first
// so that kNoWindow leaves no empty list behind.
bool BaseModel::RegisterLocked(hlx::ui::WindowId window, std::uint32_t message) {
  if (window == hlx::ui::kNoWindow) return false;
  std::vector<hlx::ui::WindowId>& list = observers_[message];
  if (std::find(list.begin(), list.end(), window) != list.end()) return false;
  list.push_back(window);
  return true;
}

bool BaseModel::RegisterMonitorModel(hlx::ui::WindowId window, std::uint32_t message) {
  std::unique_lock lock(mutex_);
  return RegisterLocked(window, message);
}

bool BaseModel::RegisterMonitorModelList(hlx::ui::WindowId window, std::initializer_list<std::uint32_t> messages) {
  return RegisterMonitorModelList(window, std::vector<std::uint32_t>(messages));
}

// Stops at the first refusal and keeps what was registered before it: if the second of three
// messages is a duplicate, the first stays, the third is not tried and the result is false. An
// empty list gives false too.
bool BaseModel::RegisterMonitorModelList(hlx::ui::WindowId window, const std::vector<std::uint32_t>& messages) {
  std::unique_lock lock(mutex_);
  bool result = false;
  for (std::uint32_t message : messages) {
    result = RegisterLocked(window, message);
    if (!result) break;
  }
  return result;
}

// Takes no lock itself: its callers already hold mutex_, which must not be locked twice by one
// thread.
std::vector<std::uint32_t> BaseModel::DeclaredMessages() const {
  std::vector<std::uint32_t> messages;
  messages.reserve(recordsByMessage_.size());
  for (const auto& [message, record] : recordsByMessage_) messages.push_back(message);
  return messages;  // ascending: the map's order
}

bool BaseModel::RegisterMonitorAllModel(hlx::ui::WindowId window) {
  std::unique_lock lock(mutex_);
  bool result = false;
  // A refusal does not stop this loop, so the result speaks only for the highest message number.
  // Members declared later are not covered.
  for (std::uint32_t message : DeclaredMessages()) result = RegisterLocked(window, message);
  return result;
}

void BaseModel::UnregisterMonitorModel(hlx::ui::WindowId window, std::uint32_t message) {
  std::unique_lock lock(mutex_);
  const auto it = observers_.find(message);
  if (it == observers_.end()) return;
  std::vector<hlx::ui::WindowId>& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
  // An empty list is dropped so that HasObserverList is true only while some window is registered.
  if (list.empty()) observers_.erase(it);
}

void BaseModel::UnregisterMonitorAllModel(hlx::ui::WindowId window) {
  std::vector<std::uint32_t> messages;
  {
    // The numbers are copied and the lock released first, because UnregisterMonitorModel takes the
    // same mutex exclusively and would otherwise deadlock.
    std::shared_lock lock(mutex_);
    messages = DeclaredMessages();
  }
  for (std::uint32_t message : messages) UnregisterMonitorModel(window, message);
}

// Call it after the write, with the address that was declared. The window list is copied under the
// lock; the record pointer may be used after it, since records are removed only by the destructor.
void BaseModel::NotifyDataChanged(const void* member) const {
  const ModelDataRecord* record = nullptr;
  std::vector<hlx::ui::WindowId> windows;
  {
    std::shared_lock lock(mutex_);
    const auto found = recordsByMember_.find(member);
    if (found == recordsByMember_.end() || !found->second) {
      lock.unlock();
      Trace("BaseModel::NotifyDataChanged: " + name_ + ": the member is not declared");
      return;
    }
    record = found->second.get();
    // find, never operator[]: a lookup must not insert a list.
    const auto list = observers_.find(record->message);
    if (list != observers_.end()) windows = list->second;
  }
  if (windows.empty()) {
    Trace("BaseModel::NotifyDataChanged: " + name_ + ": nobody observes " + record->key);
    return;
  }
  // Each window gets its own id as the first parameter and the record's address as the second,
  // from which it can tell the model and the member.
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster) {
    Trace("BaseModel::NotifyDataChanged: no poster for " + record->key);
    return;
  }
  // Posted outside the lock; a window that has gone simply gets nothing.
  for (hlx::ui::WindowId window : windows)
    poster->Post(window, record->message, static_cast<std::uintptr_t>(window), reinterpret_cast<std::uintptr_t>(record));
}

// Writing and notifying in one task, in this order, keeps observers from being told before the new
// value is in place. False for a missing poster or an empty function, with nothing written. The
// task holds this, so the model must still exist when it runs.
bool BaseModel::PostChange(const void* member, std::function<void()> write) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster || !write) return false;
  return poster->PostTask([this, member, write = std::move(write)] {
    write();
    NotifyDataChanged(member);
  });
}

const ModelDataRecord* BaseModel::RecordOfMessage(std::uint32_t message) const {
  std::shared_lock lock(mutex_);
  const auto it = recordsByMessage_.find(message);
  return it == recordsByMessage_.end() ? nullptr : it->second;
}

const ModelDataRecord* BaseModel::RecordOfMember(const void* member) const {
  std::shared_lock lock(mutex_);
  const auto it = recordsByMember_.find(member);
  return it == recordsByMember_.end() ? nullptr : it->second.get();
}

// Returns a copy, so the caller can walk it without the lock while registrations change.
std::vector<hlx::ui::WindowId> BaseModel::Observers(std::uint32_t message) const {
  std::shared_lock lock(mutex_);
  const auto it = observers_.find(message);
  return it == observers_.end() ? std::vector<hlx::ui::WindowId>{} : it->second;
}

bool BaseModel::HasObserverList(std::uint32_t message) const {
  std::shared_lock lock(mutex_);
  return observers_.count(message) != 0;
}
