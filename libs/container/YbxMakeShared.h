#pragma once
// ybx_make_shared_helper<T>(args...): makes T in one allocation with its
// shared count, then runs the step that fills it (Read, Parse, Initialize or
// Init, whichever T offers for these arguments). An empty pointer means the
// step failed; the object is released.
#include <memory>
#include <utility>

template <class T, class... Args>
std::shared_ptr<T> ybx_make_shared_helper(Args&&... args) {
  std::shared_ptr<T> object = std::make_shared<T>();
  bool ok = false;
  if constexpr (requires(T & t) { t.Read(std::forward<Args>(args)...); }) {
    ok = object->Read(std::forward<Args>(args)...);
  } else if constexpr (requires(T & t) { t.Parse(std::forward<Args>(args)...); }) {
    ok = object->Parse(std::forward<Args>(args)...);
  } else if constexpr (requires(T & t) { t.Initialize(std::forward<Args>(args)...); }) {
    ok = object->Initialize(std::forward<Args>(args)...);
  } else {
    ok = object->Init(std::forward<Args>(args)...);
  }
  if (!ok) return nullptr;
  return object;
}
