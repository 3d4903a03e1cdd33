#pragma once
// The intrusive smart pointer of the foundation library.
//
// Only heap objects are ever held. A new object (count 0) gets its first
// reference when it is put into a CUSharedPtr, and the release that brings
// the count to 0 destroys it. Functions take CUSharedPtr by value; factories
// return it, and an empty pointer is their failure result.
//
// A single CUSharedPtr variable is not safe to assign from one thread while
// another reads it; separate copies of one object may be used and released
// on any threads.
#include "app/foundation/CUObject.h"

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class CUSharedPtr {
  static_assert(std::is_base_of_v<CUObject, T>, "CUSharedPtr holds CUObject classes only");

 public:
  CUSharedPtr() noexcept = default;
  CUSharedPtr(std::nullptr_t) noexcept {}
  // Holds the object and adds a reference. Wrapping an object that is not on
  // the heap, or whose count is 0 and is owned elsewhere, destroys it when
  // this pointer lets go; hence explicit.
  explicit CUSharedPtr(T* object) noexcept : m_object(object) { AddReferenceTo(m_object); }
  CUSharedPtr(const CUSharedPtr& other) noexcept : m_object(other.m_object) { AddReferenceTo(m_object); }
  CUSharedPtr(CUSharedPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CUSharedPtr(const CUSharedPtr<U>& other) noexcept : m_object(other.Get()) {
    AddReferenceTo(m_object);
  }
  virtual ~CUSharedPtr() { Reset(); }

  // The new object gains its reference before the old one is released, so
  // assigning a pointer to itself keeps the object alive.
  CUSharedPtr& operator=(const CUSharedPtr& other) noexcept {
    Assign(other.m_object);
    return *this;
  }
  CUSharedPtr& operator=(CUSharedPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
      ReleaseReferenceTo(old);
    }
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CUSharedPtr& operator=(const CUSharedPtr<U>& other) noexcept {
    Assign(other.Get());
    return *this;
  }
  CUSharedPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Releases the object and leaves the pointer empty.
  void Reset() noexcept { ReleaseReferenceTo(std::exchange(m_object, nullptr)); }

  T* Get() const noexcept { return m_object; }
  T* operator->() const noexcept { return m_object; }
  T& operator*() const noexcept { return *m_object; }
  bool IsEmpty() const noexcept { return m_object == nullptr; }
  explicit operator bool() const noexcept { return m_object != nullptr; }

  // A pointer sharing the object when it is a U (checked with run-time type
  // information), an empty pointer otherwise.
  template <class U>
  CUSharedPtr<U> DynamicCast() const noexcept {
    return CUSharedPtr<U>(dynamic_cast<U*>(m_object));
  }
  // The checked cast to a string that readers of arrays and dictionaries use.
  template <class S = CUStringWin>
  CUSharedPtr<S> DynamicCastToString() const noexcept {
    return DynamicCast<S>();
  }

  friend bool operator==(const CUSharedPtr& a, const CUSharedPtr& b) noexcept { return a.m_object == b.m_object; }
  friend bool operator==(const CUSharedPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

 private:
  // The count lives in the object's one CUObject part, reached by the
  // implicit conversion even through a virtual base.
  static void AddReferenceTo(T* object) noexcept {
    if (object != nullptr) static_cast<const CUObject*>(object)->AddReference();
  }
  static void ReleaseReferenceTo(T* object) noexcept {
    if (object != nullptr) static_cast<const CUObject*>(object)->ReleaseReference();
  }
  void Assign(T* object) noexcept {
    AddReferenceTo(object);
    ReleaseReferenceTo(std::exchange(m_object, object));
  }

  T* m_object = nullptr;
};

// Makes a new T on the heap and hands it out in a CUSharedPtr; an empty
// pointer when memory runs out or the constructor throws.
template <class T, class... Args>
CUSharedPtr<T> CUMakeShared(Args&&... args) noexcept {
  try {
    return CUSharedPtr<T>(new T(std::forward<Args>(args)...));
  } catch (...) {
    return CUSharedPtr<T>();
  }
}
