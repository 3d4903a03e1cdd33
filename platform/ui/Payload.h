#pragma once
// A heap record that travels with a posted message and belongs to it: freed
// exactly once, by whoever holds it last (the receiver that takes it, or the
// message itself when it is dropped or never delivered). The record's type
// travels along, so a receiver that expects another type gets null instead
// of a wrong cast. Qt-free: the kit and the models post with it too.
#include <memory>
#include <typeinfo>
#include <utility>

namespace hlx::ui {

class Payload {
 public:
  Payload() = default;
  template <typename T>
  explicit Payload(std::unique_ptr<T> record)
      : data_(record.release(), [](void* p) { delete static_cast<T*>(p); }), type_(&typeid(T)) {
    if (!data_) type_ = nullptr;
  }
  template <typename T, typename... Args>
  static Payload Make(Args&&... args) {
    return Payload(std::make_unique<T>(std::forward<Args>(args)...));
  }

  Payload(Payload&&) noexcept = default;
  Payload& operator=(Payload&&) noexcept = default;

  bool Empty() const { return data_ == nullptr; }
  explicit operator bool() const { return !Empty(); }

  // The record when it was made as a T (exactly), else null; it stays owned.
  template <typename T>
  T* Get() const {
    return type_ != nullptr && *type_ == typeid(T) ? static_cast<T*>(data_.get()) : nullptr;
  }
  // Takes the record over when it was made as a T; otherwise null and the
  // payload keeps it.
  template <typename T>
  std::unique_ptr<T> Take() {
    T* record = Get<T>();
    if (record == nullptr) return nullptr;
    data_.release();
    type_ = nullptr;
    return std::unique_ptr<T>(record);
  }
  // Frees the record now.
  void Reset() {
    data_.reset();
    type_ = nullptr;
  }

 private:
  std::unique_ptr<void, void (*)(void*)> data_{nullptr, [](void*) {}};
  const std::type_info* type_ = nullptr;
};

}  // namespace hlx::ui
