#pragma once
// The front end's binding to the metadata core: the process-wide factory and
// the release helper every path uses.
#include "outside/mxkcore/MXKCore.h"

// Releases the object in the slot, when there is one, and empties the slot.
template <class T>
void ReleaseInterfacePointer(T** slot) {
    if (slot && *slot) {
        (*slot)->Release();
        *slot = nullptr;
    }
}

namespace hlx::mxkfront {

// An extra reference on the core's factory for the length of one export
// call; empty when the core is not bound.
class FactoryRef {
public:
    FactoryRef();
    ~FactoryRef() { ReleaseInterfacePointer(&factory_); }
    FactoryRef(const FactoryRef&) = delete;
    FactoryRef& operator=(const FactoryRef&) = delete;

    MXKFactory* get() const { return factory_; }
    MXKFactory* operator->() const { return factory_; }
    explicit operator bool() const { return factory_ != nullptr; }

private:
    MXKFactory* factory_ = nullptr;
};

// The core object in a slot, released when the holder ends.
template <class T>
class CoreObject {
public:
    CoreObject() = default;
    ~CoreObject() { ReleaseInterfacePointer(&p_); }
    CoreObject(const CoreObject&) = delete;
    CoreObject& operator=(const CoreObject&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** slot() { return &p_; }
    void** voidSlot() { return reinterpret_cast<void**>(&p_); }
    T* detach() { T* p = p_; p_ = nullptr; return p; }

private:
    T* p_ = nullptr;
};

}  // namespace hlx::mxkfront
