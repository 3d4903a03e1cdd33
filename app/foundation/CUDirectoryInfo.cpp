/*
 * Creates, lists and removes folders through POSIX calls, turning refusals into thrown codes.
 * Recursive deletion lists the subfolders and files, deletes each through its own object and then
 * removes the emptied folder, so it works depth first. Telling a link from its target decides what
 * is removed, since listing follows links and deletion must not.
 */
#include "app/foundation/CUDirectoryInfo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/foundation/CUFileInfo.h"
#include "app/foundation/CUResult.h"
#include "platform/fs/Trash.h"
#include "platform/text/Text.h"

namespace {

// stat follows links, so a link to a folder counts as a folder; a missing path or a failed call
// counts as none.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string Utf8(const CUStringWin& s) { return hlx::text::Utf16ToUtf8(s.View()); }

}  // namespace

CUDirectoryInfo::CUDirectoryInfo(CUSharedPtr<CUStringWin> path) : CUFileSysytemInfo(std::move(path)) {}

CUDirectoryInfo::~CUDirectoryInfo() = default;

CUSharedPtr<CUDirectoryInfo> CUDirectoryInfo::CreateAtPath(CUSharedPtr<CUStringWin> path) {
  CUSharedPtr<CUDirectoryInfo> folder(new CUDirectoryInfo(std::move(path)));
  folder->Create();
  return folder;
}

void CUDirectoryInfo::Create() {
  if (IsFolder(Utf8Path())) return;
  // Collects the missing folders from the inside out. For /a/b/c with just /a present the chain is
  // /a/b/c, /a/b, and the loop below makes /a/b first, as mkdir creates one level at a time.
  std::vector<CUStringWin> chain{m_path};
  while (true) {
    CUStringWin parent;
    if (CUFailed(chain.back().GetParentPath(parent)) || parent.Length() == 0 || IsFolder(Utf8(parent))) break;
    chain.push_back(parent);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string folder = Utf8(*it);
    if (IsFolder(folder)) continue;
    // EEXIST with a folder there means someone else made it in between, which is as good as
    // success; a file of that name is a refusal.
    if (::mkdir(folder.c_str(), 0777) != 0 && !(errno == EEXIST && IsFolder(folder))) throw kCUThrowRefused;
  }
}

void CUDirectoryInfo::Delete(bool recursive) {
  // A link to a folder is removed itself; what it points to stays.
  if (!IsLink(Utf8Path()) && recursive) {
    CUSharedPtr<CUArray> subfolders;
    // A link to a folder is listed here as a subfolder; its own Delete skips the recursion and
    // unlinks it.
    GetSubfolders(subfolders);
    DeleteItems(subfolders, true);
    CUSharedPtr<CUArray> files;
    GetFiles(files);
    DeleteItems(files, false);
  }
  RemoveEmpty();
}

void CUDirectoryInfo::RemoveEmpty() {
  const std::string path = Utf8Path();
  if (!IsFolder(path)) throw kCUThrowNoFolder;
  // rmdir fails on a link, even one to a folder, so a link has to go through unlink.
  const int rc = IsLink(path) ? ::unlink(path.c_str()) : ::rmdir(path.c_str());
  if (rc != 0) throw kCUThrowRefused;
}

void CUDirectoryInfo::MoveToRecycleBin() {
  const std::string path = Utf8Path();
  if (!IsFolder(path)) throw kCUThrowNoFolder;
  if (!hlx::fs::MoveToTrash(path)) throw kCUThrowRefused;
}

void CUDirectoryInfo::GetSubfolders(CUSharedPtr<CUArray>& out) { GetItems(out, true); }

void CUDirectoryInfo::GetFiles(CUSharedPtr<CUArray>& out) { GetItems(out, false); }

void CUDirectoryInfo::GetItems(CUSharedPtr<CUArray>& out, bool folders) {
  CUSharedPtr<CUMutableArray> items = CUMutableArray::Create();
  // The caller's pointer shares the array from the start, so a folder that cannot be opened leaves
  // an empty list and a listing cut short leaves what was added.
  out = items;
  if (!items) return;
  DIR* dir = opendir(Utf8Path().c_str());
  if (dir == nullptr) return;
  try {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      CUStringWin name(entry->d_name);
      CUSharedPtr<CUStringWin> joined = CUMakeShared<CUStringWin>();
      if (!joined || CUFailed(m_path.AppendPathComponent(name, *joined))) continue;
      const std::string itemPath = Utf8(*joined);
      // Links count as what they point to for listing (a dangling one as a file).
      const bool isFolder = IsFolder(itemPath);
      if (isFolder != folders) continue;
      if (folders)
        items->AddObject(CUSharedPtr<CUObject>(new CUDirectoryInfo(joined)));
      else
        items->AddObject(CUSharedPtr<CUObject>(new CUFileInfo(joined)));
    }
  } catch (...) {
    // memory ran out: the entries found so far
  }
  // Reached after the catch too, so the handle is closed even when an entry throws.
  closedir(dir);
}

void CUDirectoryInfo::DeleteItems(CUSharedPtr<CUArray> items, bool folders) {
  if (!items) return;
  for (std::size_t i = 0; i < items->Count(); ++i) {
    CUSharedPtr<CUObject> item = items->ObjectAtIndex(i);
    if (folders) {
      if (auto folder = item.DynamicCast<CUDirectoryInfo>()) folder->Delete(true);
    } else if (auto file = item.DynamicCast<CUFileInfo>()) {
      file->Delete();
    }
  }
}
