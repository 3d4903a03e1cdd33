#include "libs/mxkfront/MXKBinding.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace hlx::mxkfront {

namespace {

// Process-wide state of the binding. The factory is published atomically so
// that exports on other threads can take their reference without the lock.
struct Binding {
    std::mutex lock;
    bool moduleLoaded = false;
    MXKCreateObjectFunc createObject = nullptr;
    std::atomic<MXKFactory*> factory{nullptr};

    ~Binding() {
        // The core stays loaded until the process ends; only the factory is
        // released here.
        MXKFactory* f = factory.exchange(nullptr);
        ReleaseInterfacePointer(&f);
    }
};

Binding& State() {
    static Binding binding;
    return binding;
}

}  // namespace

FactoryRef::FactoryRef() {
    MXKFactory* f = State().factory.load(std::memory_order_acquire);
    if (f) {
        f->AddRef();
        factory_ = f;
    }
}

}  // namespace hlx::mxkfront

namespace PNXMXKManagerDLL {

bool InitializeMXK(const char16_t* corePath) {
    auto& b = hlx::mxkfront::State();
    try {
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.moduleLoaded && b.factory.load() != nullptr)
            return true;
        const std::string path = corePath ? hlx::text::Utf16ToUtf8(corePath) : std::string();
        hlx::dynlib::Library library;
        errno = 0;
        if (!library.Open(path)) {
            const int code = errno;
            DebugPrint("LoadLibraryEx Error : %u \n", static_cast<unsigned>(code));
            DebugPrint("%s\n", library.LastError().c_str());
            b.moduleLoaded = false;
            return false;
        }
        b.moduleLoaded = true;
        b.createObject = library.Function<MXKCreateObjectFunc>("CreateObject");
        library.KeepLoaded();  // never unloaded: the factory's code lives there
        if (!b.createObject) {
            DebugPrint("GetProcAddress(CreateObject) Error : %u \n", 0u);
            return false;
        }
        MXKFactory* factory = nullptr;
        const std::int32_t status = b.createObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory));
        if (status != 0 || !factory) {
            DebugPrint("pFactoryFunc Error : 0x%08X \n", static_cast<unsigned>(status));
            ReleaseInterfacePointer(&factory);
            return false;
        }
        b.factory.store(factory, std::memory_order_release);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace PNXMXKManagerDLL
