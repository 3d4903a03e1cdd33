#pragma once
// The plug-in object frame: reference-counted interfaces named by 128-bit
// identifiers, the common base interface, and the template that turns an
// implementation class into a counted object. Every plug-in module builds
// this library in and so has a living-object count of its own (the count is a
// hidden symbol of each module).
//
// Interfaces carry no virtual destructor: where an interface table ends with
// the deleting destructor, that slot is a plain virtual (`DeleteThis`), so
// every slot number stays where the core expects it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "outside/mxkcore/MXKCore.h"

namespace ipCOMNs {

using Guid = ::MXKGuid;
using Result = std::int32_t;

// Result codes of the frame (negative values are failures).
inline constexpr Result kOk = 0;
inline constexpr Result kNothingToDo = 0x00100001;
inline constexpr Result kUnexpected = static_cast<Result>(0x80100001);
inline constexpr Result kNotSupported = static_cast<Result>(0x80100005);
inline constexpr Result kClassNotAvailable = static_cast<Result>(0x80100008);
inline constexpr Result kNoInterface = static_cast<Result>(0x8010000F);
inline constexpr Result kNullPointer = static_cast<Result>(0x80100012);
inline constexpr Result kOutOfMemory = static_cast<Result>(0x80100040);

// Two identifiers are the same when their four little-endian 32-bit words are.
inline bool SameGuid(const Guid& a, const Guid& b) {
    static_assert(sizeof(Guid) == 16);
    std::uint32_t wa[4], wb[4];
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

// The frame's base interfaces differ only in their last byte.
inline constexpr Guid kIID_CipUnknown_i = {0x01050920, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr Guid kIID_CipClassFactory_i = {0x01050920, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0x03}};

// Slots 0 to 2 of every interface table.
struct HLX_EXPORT CipUnknown_i {
    virtual Result QueryInterface(const Guid* iid, void** out) = 0;
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    ~CipUnknown_i() = default;
};

// The module's count of living frame objects.
std::int32_t LivingObjectCount();
void LivingObjectAdded();
void LivingObjectRemoved();

struct MultiThreadPolicy {
    static std::int32_t Increment(std::atomic<std::int32_t>& v) { return v.fetch_add(1) + 1; }
    static std::int32_t Decrement(std::atomic<std::int32_t>& v) { return v.fetch_sub(1) - 1; }
};

class CipInterfaceImplBase {
protected:
    std::atomic<std::int32_t> refCount_{0};
};

template <class ThreadPolicy>
class CipInterfaceImplObjectRoot : public CipInterfaceImplBase {
protected:
    std::int32_t InternalAddRef() { return ThreadPolicy::Increment(refCount_); }
    std::int32_t InternalRelease() { return ThreadPolicy::Decrement(refCount_); }
};

// The final class over an implementation class T. T derives from its
// interfaces (the primary one first) and from CipInterfaceImplObjectRoot, and
// provides `void* FindInterface(const Guid& iid)`: the interface pointer for
// iid in T's fixed order (the object start for the primary interface and for
// CipUnknown_i), or null. The three base operations implemented here override
// those of every interface T has; a secondary table's slots reach them
// through the compiler's adjusting thunks.
template <class T>
class CipInterfaceImplObject final : public T {
public:
    CipInterfaceImplObject() { LivingObjectAdded(); }

    Result QueryInterface(const Guid* iid, void** out) override {
        if (!out)
            return kNullPointer;
        void* found = iid ? T::FindInterface(*iid) : nullptr;
        if (!found) {
            *out = nullptr;
            return kNoInterface;
        }
        *out = found;
        T::InternalAddRef();
        return kOk;
    }
    std::int32_t AddRef() override { return T::InternalAddRef(); }
    std::int32_t Release() override {
        const std::int32_t left = T::InternalRelease();
        if (left == 0)
            DeleteThis();
        return left;
    }
    void DeleteThis() override { delete this; }

    static Result CreateInstance(const Guid* iid, void** out) {
        if (!out)
            return kNullPointer;
        auto* object = new (std::nothrow) CipInterfaceImplObject<T>();
        if (!object)
            return kOutOfMemory;
        CipUnknown_i* first = nullptr;
        const Result taken = object->QueryInterface(&kIID_CipUnknown_i, reinterpret_cast<void**>(&first));
        if (taken < 0 || !first) {
            object->DeleteThis();
            return taken < 0 ? taken : kUnexpected;
        }
        const Result r = first->QueryInterface(iid, out);
        first->Release();
        return r;
    }

private:
    ~CipInterfaceImplObject() { LivingObjectRemoved(); }
};

}  // namespace ipCOMNs
