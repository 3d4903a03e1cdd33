#pragma once
// A folder: recursive creation and deletion, the trash, listing.
// Failures are thrown as the foundation's codes.
#include "app/foundation/CUArray.h"
#include "app/foundation/CUFileSysytemInfo.h"

class CUDirectoryInfo : public CUFileSysytemInfo {
 public:
  explicit CUDirectoryInfo(CUSharedPtr<CUStringWin> path);
  ~CUDirectoryInfo() override;

  // A folder object for the path after creating the folder (and its missing
  // parents); codes reach the caller.
  static CUSharedPtr<CUDirectoryInfo> CreateAtPath(CUSharedPtr<CUStringWin> path);

  // Creates the folder and its missing parents, outermost first; nothing
  // when it exists. The first refusal (a file in the way, no permission)
  // throws 4.
  virtual void Create();
  // Removes the folder; recursive removes every subfolder and file first.
  // Links inside are removed as links, never followed. The first code stops it.
  virtual void Delete(bool recursive);
  // Throws 3 when the path is not an existing folder and 4 when the folder
  // cannot be removed (not empty, in use, no permission).
  virtual void RemoveEmpty();
  // Moves the folder to the user's trash; 3 when it is not an existing
  // folder, 4 when no trash takes it.
  virtual void MoveToRecycleBin();
  virtual void GetSubfolders(CUSharedPtr<CUArray>& out);
  virtual void GetFiles(CUSharedPtr<CUArray>& out);
  // The folder's entries (hidden ones included, in the system's order) as
  // CUDirectoryInfo (folders true) or CUFileInfo objects; an empty array
  // for a missing or unreadable folder, an empty pointer when no array can
  // be made.
  virtual void GetItems(CUSharedPtr<CUArray>& out, bool folders);
  // Deletes each item of the array in order (folders recursively); items of
  // another class are skipped.
  virtual void DeleteItems(CUSharedPtr<CUArray> items, bool folders);
};
