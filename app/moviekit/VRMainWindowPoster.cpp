/*
 * Keeps one process-wide poster in a slot behind a lock and posts through a shared copy taken
 * under it, so a poster replaced meanwhile stays alive until its Post returns.
 */
#include "app/moviekit/VRMainWindowPoster.h"

#include <mutex>
#include <utility>

namespace {
// Constructed on first use, so a call during static initialisation finds a ready mutex.
std::mutex& PosterLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<VRMainWindowPoster>& PosterSlot() {
  static std::shared_ptr<VRMainWindowPoster> poster;
  return poster;
}
}  // namespace

void VRSetMainWindowPoster(std::shared_ptr<VRMainWindowPoster> poster) {
  std::shared_ptr<VRMainWindowPoster> old;
  {
    std::lock_guard<std::mutex> guard(PosterLock());
    old = std::exchange(PosterSlot(), std::move(poster));
  }
  // The old poster is released outside the lock: its destructor may wait.
}

std::shared_ptr<VRMainWindowPoster> VRGetMainWindowPoster() {
  std::lock_guard<std::mutex> guard(PosterLock());
  return PosterSlot();
}

bool VRPostToMainWindow(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
  std::shared_ptr<VRMainWindowPoster> poster = VRGetMainWindowPoster();
  if (!poster) return false;
  poster->Post(message, std::move(record));
  // True means handed over, not delivered.
  return true;
}
