#include "app/foundation/CUObject.h"

#include "app/foundation/CUStringWin.h"
#include "platform/text/Text.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <typeinfo>

CUObject::~CUObject() = default;

namespace {

// The class name as a reader would spell it ("CUIndexSet", not the mangled form).
std::string ClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

}  // namespace

CUSharedPtr<CUStringWin> CUObject::Description() const {
  char buffer[256];
  // The address in the platform's %p form: sixteen upper-case hex digits.
  hlx::text::FormatBounded(buffer, sizeof buffer, "%s(0x%016llX)", ClassName(typeid(*this)).c_str(),
                           static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
  return CUMakeShared<CUStringWin>(buffer);
}

CUObject* CUObject::Self() { return this; }
