/*
 * Decides by an flock on one file whether this process is the first, and uses a local socket only
 * to carry a one-line request and its answer. `fd_` holds the state: zero or above means the lock
 * is ours. Acquire comes first; a process that gets kFirst can then call Listen, and one that gets
 * kAnother can call AskRunningToRaise. The kernel drops the lock when its process ends, so a lock
 * file left on disk does not by itself stop a later start.
 */
#include "app/shell/program/VRSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <filesystem>

#include "app/foundation/HLXSharedHelpers.h"
#include "platform/fs/WorkFolder.h"

namespace {

constexpr char kLockName[] = "Halvista.lock";
constexpr char kSocketName[] = "Halvista.socket";
// Both ends wait for a whole line and compare it with the newline included, so the newline is part
// of the message.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAnswer[] = "raised\n";
// How long one request waits to connect and for the answer.
constexpr int kAnswerWaitMs = 1000;

}  // namespace

std::string VRSingleInstance::UserFolder() {
  // Only the root: making this process's folder would already clear what
  // ended processes left, before the lock says whether another one runs.
  std::string root;
  return hlx::fs::GetUserRootFolder(root) ? root : std::string();
}

VRSingleInstance::VRSingleInstance(std::string folder) {
  if (folder.empty()) folder = UserFolder();
  if (folder.empty()) return;
  lockPath_ = folder + "/" + kLockName;
  socketPath_ = folder + "/" + kSocketName;
}

VRSingleInstance::~VRSingleInstance() { Release(); }

VRSingleInstance::Claim VRSingleInstance::Acquire() {
  // A second open of the file would conflict with our own flock and report kAnother.
  if (fd_ >= 0) return Claim::kFirst;
  if (lockPath_.empty()) return Claim::kUnguarded;
  // O_CLOEXEC keeps the descriptor out of programs this one executes, which could otherwise hold
  // the lock after it has ended.
  const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    DebugPrint("VRSingleInstance: no lock file %s (errno %d); running unguarded\n", lockPath_.c_str(), errno);
    return Claim::kUnguarded;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    return Claim::kFirst;
  }
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return Claim::kAnother;
  DebugPrint("VRSingleInstance: cannot lock %s (errno %d); running unguarded\n", lockPath_.c_str(), error);
  return Claim::kUnguarded;
}

bool VRSingleInstance::Listen(std::function<void()> raise) {
  // Needs the lock, since removeServer below would otherwise delete a running program's socket.
  if (fd_ < 0 || socketPath_.empty()) return false;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(socketPath_);
  // Holding the lock, any socket left there is a dead program's.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    DebugPrint("VRSingleInstance: cannot listen on %s\n", socketPath_.c_str());
    server_.reset();
    return false;
  }
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [server, raise] {
    while (QLocalSocket* client = server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, raise] {
        if (!client->canReadLine()) return;
        const QByteArray line = client->readLine();
        if (line == kRaiseRequest) {
          // Runs before the answer is written, so the asker hears "raised" only after the callback
          // has returned.
          if (raise) raise();
          client->write(kRaiseAnswer);
          client->flush();
        }
        client->disconnectFromServer();
      });
    }
  });
  return true;
}

void VRSingleInstance::Release() {
  // The socket goes before the lock: once the lock is free, the next program may listen at the
  // same path, and a later close here could remove its socket.
  if (server_) {
    server_->close();
    server_.reset();
  }
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

bool VRSingleInstance::AskOnce() const {
  if (socketPath_.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath_));
  if (!socket.waitForConnected(kAnswerWaitMs)) return false;
  socket.write(kRaiseRequest);
  if (!socket.waitForBytesWritten(kAnswerWaitMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kAnswerWaitMs)) return false;
  }
  return socket.readLine() == kRaiseAnswer;
}

bool VRSingleInstance::AskRunningToRaise(int retryDelayMs) const {
  if (AskOnce()) return true;
  // The other program may hold the lock but not listen yet, so the pause gives it time; a negative
  // delay counts as 0.
  QThread::msleep(static_cast<unsigned long>(retryDelayMs < 0 ? 0 : retryDelayMs));
  return AskOnce();
}
