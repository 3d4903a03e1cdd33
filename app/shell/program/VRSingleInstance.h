#pragma once
// The guard against a second running program of the same user: an
// exclusive advisory lock on a file in the user's private folder, held for
// the life of the first program, and a local socket beside it on which the
// first program listens. A second program finds the lock taken, asks the
// first through the socket to bring its window to the front, and ends.
// Another user's program never stops a start; a lock that cannot be made
// at all lets the program run unguarded. GUI thread only.
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class VRSingleInstance {
 public:
  enum class Claim {
    kFirst,      // the lock is ours
    kAnother,    // the same user's program holds it
    kUnguarded,  // no lock could be made: run without a guard
  };

  // The guard in `folder` (the user's private folder when empty).
  explicit VRSingleInstance(std::string folder = {});
  ~VRSingleInstance();
  VRSingleInstance(const VRSingleInstance&) = delete;
  VRSingleInstance& operator=(const VRSingleInstance&) = delete;

  Claim Acquire();
  // The first program listens; `raise` runs on each request.
  bool Listen(std::function<void()> raise);
  // Lets the lock and the socket go (also done by the destructor).
  void Release();
  bool Holds() const { return fd_ >= 0; }

  // A second program's request to the first: true when the first answered.
  // When nothing answers, once more after `retryDelayMs`.
  bool AskRunningToRaise(int retryDelayMs = 3000) const;

  const std::string& LockPath() const { return lockPath_; }
  const std::string& SocketPath() const { return socketPath_; }

  // The user's private folder (mode 0700); empty when none can be had.
  static std::string UserFolder();

 private:
  bool AskOnce() const;

  std::string lockPath_;
  std::string socketPath_;
  int fd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};
