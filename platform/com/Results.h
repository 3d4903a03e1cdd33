#pragma once
// Result codes of the object layer and the filter-graph layer: one table of
// the 32-bit words that callers compare literally. Negative means failure.
#include <cstdint>

namespace hlx::com {

using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
// A system error number as a result (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t error) {
  return error == 0 ? 0 : MakeResult((error & 0xFFFFu) | 0x80070000u);
}
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
// The file or key is missing.
inline constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeResult(0x80070002u);
// The library named by a registration cannot be loaded.
inline constexpr HRESULT HRESULT_MOD_NOT_FOUND = MakeResult(0x8007007Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeResult(0x800401F9u);

// Filter-graph layer.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeResult(0x00040103u);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeResult(0x00040237u);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = MakeResult(0x00040270u);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeResult(0x80040200u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeResult(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeResult(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeResult(0x80040208u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = MakeResult(0x80040209u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = MakeResult(0x8004020Au);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = MakeResult(0x8004020Bu);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeResult(0x8004020Du);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeResult(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeResult(0x80040210u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = MakeResult(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = MakeResult(0x80040212u);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeResult(0x80040217u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = MakeResult(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022Au);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = MakeResult(0x8004022Bu);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = MakeResult(0x8004022Cu);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeResult(0x80040249u);

}  // namespace hlx::com
