#pragma once
// Reference-counted objects reached through interfaces found by identifier.
//
// Interfaces are abstract classes that derive virtually from IUnknown, so an
// object implementing several of them has one IUnknown whose three calls
// CUnknown answers. Objects never cross a library boundary as concrete
// classes: a caller asks QueryInterface for an interface by its identifier.
// Aggregation is not supported: the outer object is always null.
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/Guid.h"
#include "platform/com/Results.h"

namespace hlx::com {

using ULONG = std::uint32_t;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The base of every object of these layers. Creation leaves the count at 0;
// the creator's first QueryInterface takes the first reference, and the
// release that brings it back to 0 deletes the object. Each live object
// counts into its module's object count (see ModuleCanUnloadNow).
class CUnknown : public virtual IUnknown {
 public:
  explicit CUnknown(const char16_t* name = nullptr);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  virtual ~CUnknown();

  HRESULT QueryInterface(REFIID iid, void** object) final { return NonDelegatingQueryInterface(iid, object); }
  ULONG AddRef() final { return NonDelegatingAddRef(); }
  ULONG Release() final { return NonDelegatingRelease(); }

  // Answers IUnknown; derived classes answer their own interfaces and pass
  // every other identifier to their base.
  virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
  virtual ULONG NonDelegatingAddRef();
  virtual ULONG NonDelegatingRelease();

  const char16_t* ObjectName() const { return name_; }

 private:
  const char16_t* name_;
  std::atomic<ULONG> references_{0};
};

// Hands out `object` as the answer of a QueryInterface, with a reference.
// The pointer is stored as the interface it is given as: callers read the
// answer back as the interface they asked for.
template <class T>
HRESULT GetInterface(T* object, void** out) {
  if (!out) return E_POINTER;
  *out = static_cast<void*>(object);
  if (object) object->AddRef();
  return S_OK;
}

// The module's live objects and server locks. Every module that links this
// layer has its own counts.
long ModuleObjectCount();
void ModuleLockServer(bool lock);
// S_OK when no object is alive and the server is not locked, else S_FALSE.
HRESULT ModuleCanUnloadNow();

// Owns one reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference the caller already holds.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  // For an out parameter: drops the current reference first.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }
  // Hands a new reference to an out pointer.
  void CopyTo(T** out) const {
    *out = p_;
    if (p_) p_->AddRef();
  }

  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>& out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, out.ReleaseAndGetVoidAddress());
  }

  bool operator==(const ComPtr& other) const { return p_ == other.p_; }
  bool operator==(const T* other) const { return p_ == other; }

 private:
  T* p_ = nullptr;
};

class IClassFactory : public virtual IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};

// Makes a new object (count 0) or null; `result` receives the reason. An
// object returned together with a failure is deleted by the factory.
using CreateInstanceFunction = CUnknown* (*)(IUnknown* outer, HRESULT* result);

// A class factory over one creation function.
class CClassFactory final : public CUnknown, public IClassFactory {
 public:
  explicit CClassFactory(CreateInstanceFunction create) : CUnknown(u"CClassFactory"), create_(create) {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(bool lock) override;

 private:
  CreateInstanceFunction create_;
};

// Runs a creation function and asks the new object for `iid`, as a class
// factory does; the object is deleted when that fails.
HRESULT CreateObject(CreateInstanceFunction create, IUnknown* outer, REFIID iid, void** object);

}  // namespace hlx::com
