#pragma once
// Changes in one folder tree and in the mount table, read through inotify:
// one watch per folder of the tree (added and dropped as folders come and
// go), a moved-from and moved-to pair with one cookie as a rename with both
// paths (alone: a deletion or a creation), folder events apart from file
// events, a queue overflow as an update of the whole tree; mounts are read
// from /proc/self/mountinfo (a path tests can replace) and compared with
// the previous reading, giving media inserted and removed.
//
// Qt-free: a descriptor to wait on and calls that read it without blocking.
// The event codes are the shell's change event values the clip list
// already knows. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hlx::fs {

enum FolderChangeEvent : std::uint32_t {
  kFolderChangeRenameItem = 0x1,
  kFolderChangeCreate = 0x2,
  kFolderChangeDelete = 0x4,
  kFolderChangeMkDir = 0x8,
  kFolderChangeRmDir = 0x10,
  kFolderChangeMediaInserted = 0x20,
  kFolderChangeMediaRemoved = 0x40,
  kFolderChangeDriveRemoved = 0x80,
  kFolderChangeDriveAdd = 0x100,
  kFolderChangeUpdateDir = 0x1000,
  // A file was written and closed (reported only when asked for).
  kFolderChangeUpdateItem = 0x2000,
  kFolderChangeRenameFolder = 0x20000,
};

struct FolderChange {
  std::uint32_t event = 0;
  std::string path;        // the item, or the old name of a rename
  std::string secondPath;  // the new name of a rename; else empty
  bool operator==(const FolderChange&) const = default;
};

class FolderChangeWatcher {
 public:
  // Opens the inotify descriptor (non-blocking, closed on exec) and reads
  // the mount table once, as the reading later ones are compared with.
  explicit FolderChangeWatcher(std::string mountInfoPath = "/proc/self/mountinfo");
  ~FolderChangeWatcher();
  FolderChangeWatcher(const FolderChangeWatcher&) = delete;
  FolderChangeWatcher& operator=(const FolderChangeWatcher&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // The descriptor that becomes readable when changes wait; -1 when closed.
  int Descriptor() const { return m_fd; }

  // Watches this tree instead of the previous one: every folder under it,
  // links not followed. False when the folder itself cannot be watched.
  bool WatchTree(const std::string& folder);
  void StopWatching();
  const std::string& Root() const { return m_root; }
  // Reports a file closed after writing as kFolderChangeUpdateItem, for
  // folders watched from now on; off by default.
  void SetReportWrites(bool report) { m_reportWrites = report; }
  // The folders watched now.
  std::vector<std::string> WatchedFolders() const;
  // The watch of a folder; -1 when it is not watched.
  int WatchOf(const std::string& folder) const;

  // What the descriptor holds, decoded; never blocks.
  std::vector<FolderChange> ReadChanges();
  // Decodes a buffer of inotify event records (whole records; a short or
  // overlong record ends the buffer). A moved-from record left without its
  // partner stays held until FlushPending or the next record.
  std::vector<FolderChange> Decode(const unsigned char* data, std::size_t size);
  // A held moved-from becomes a deletion.
  std::vector<FolderChange> FlushPending();

  // Reads the mount table again: media inserted for new mount points, media
  // removed for those gone.
  std::vector<FolderChange> PollMounts();
  void SetMountInfoPath(std::string path);

 private:
  struct PendingMove {
    std::uint32_t cookie = 0;
    std::string path;
    bool folder = false;
  };

  int AddWatch(const std::string& folder);
  // Watches a folder and everything under it; new items found are reported
  // as created (they may have come before the watch).
  void AddTree(const std::string& folder, std::vector<FolderChange>* found);
  void DropWatch(int wd);
  void DropTree(const std::string& folder);
  void RenameTree(const std::string& from, const std::string& to);
  void DecodeOne(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                 std::vector<FolderChange>& out);
  void EmitPendingAsDeletion(std::vector<FolderChange>& out);
  std::set<std::string> ReadMountPoints() const;

  int m_fd = -1;
  std::string m_root;
  std::map<int, std::string> m_folders;  // watch descriptor to folder path
  std::optional<PendingMove> m_pending;
  std::string m_mountInfoPath;
  std::set<std::string> m_mountPoints;
  bool m_reportWrites = false;
};

}  // namespace hlx::fs
