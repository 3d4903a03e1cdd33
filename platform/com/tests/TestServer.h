#pragma once
// The interface and class of the test server library.
#include "platform/com/Unknown.h"

namespace hlx::com::testing {

inline constexpr CLSID CLSID_TestCounter = MakeGuid("{6F1D2C3B-4A59-4E1B-9C0D-21A3B4C5D6E7}");
inline constexpr IID IID_ITestCounter = MakeGuid("{0B7E5F60-1C2D-4E3F-8A9B-C0D1E2F30415}");
// A class the server library does not have.
inline constexpr CLSID CLSID_TestMissing = MakeGuid("{9A8B7C6D-5E4F-4031-A2B3-C4D5E6F70819}");

class ITestCounter : public virtual IUnknown {
 public:
  virtual int Next() = 0;
  // Live objects of the library that made this one.
  virtual long LibraryObjects() = 0;
};

}  // namespace hlx::com::testing
