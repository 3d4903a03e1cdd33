#pragma once
// Keeps exceptions inside the core: an allocation failure (or any other
// exception) becomes a failure status at the interface.
#include <cstdint>
#include <new>

#include "outside/mxkcore/MXKCore.h"

namespace hlx::mxk {

template <class F>
std::int32_t Guard(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    } catch (...) {
        return kMXKErrFail;
    }
}

}  // namespace hlx::mxk
