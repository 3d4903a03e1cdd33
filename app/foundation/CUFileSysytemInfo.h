#pragma once
// A path with the operations common to files and folders.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

class CUFileSysytemInfo : public CUObject {
 public:
  // Keeps a copy of the path; throws 2 for an empty pointer, 1 for an unset
  // or empty text.
  explicit CUFileSysytemInfo(CUSharedPtr<CUStringWin> path);
  ~CUFileSysytemInfo() override;

  // "<class>(0x<address>)" followed directly by the path.
  CUSharedPtr<CUStringWin> Description() const override;
  // A new string with a copy of the path.
  virtual CUSharedPtr<CUStringWin> GetPath() const;
  // Renames the item inside its folder; an existing item of the new name is
  // never replaced (code 4). Throws 2 for no name and 1 for an empty one.
  // When the new path cannot be built nothing happens.
  virtual void Rename(CUSharedPtr<CUStringWin> name);

 protected:
  std::string Utf8Path() const;

  CUStringWin m_path;
};
