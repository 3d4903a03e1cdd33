/*
 * Runs the thumbnail thread as a small state machine. A requeue starts a pass and sets the wake
 * event; Run then calls Step until the pass has no list left and goes back to waiting. A step
 * either handles one clip or moves on to the next list. The queue, the pass counters and the state
 * are shared under m_lock, while the thumbnail utility is used by the thread alone once it runs. A
 * pass number taken before the unlocked work shows afterwards whether a new pass has begun
 * meanwhile.
 */
#include "app/clips/VRThumbnailThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "app/clips/VRThumbnailCache.h"
#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUFileInfo.h"
#include "app/foundation/CUIdentifierGenerator.h"
#include "app/ui/CUIDrawing.h"

namespace {

std::mutex g_threadMutex;  // guards g_thread
CUSharedPtr<VRThumbnailThread> g_thread;

}  // namespace

CUSharedPtr<VRThumbnailThread> VRThumbnailThread::Create(hlx::ui::WindowId mainWindow,
                                                         std::shared_ptr<hlx::ui::MessagePoster> poster) {
  CUSharedPtr<VRThumbnailThread> thread(new (std::nothrow) VRThumbnailThread());
  if (!thread) return thread;
  thread->m_wake = CUMakeShared<CUAutoResetEvent>();
  thread->m_idle = CUMakeShared<CUManualResetEvent>(true);
  thread->m_utility = VRClipThumbnailUtility::Create();
  if (!thread->m_wake || !thread->m_idle || !thread->m_utility) return CUSharedPtr<VRThumbnailThread>();
  // The window and the poster are set before Start because the thread reads them without the lock.
  thread->m_mainWindow = mainWindow;
  thread->m_poster = std::move(poster);
  thread->Start(nullptr);
  if (!thread->IsStarted()) return CUSharedPtr<VRThumbnailThread>();
  return thread;
}

CUSharedPtr<VRThumbnailThread> VRThumbnailThread::GetInstance() {
  std::lock_guard lock(g_threadMutex);
  return g_thread;
}

// `mainWindow` counts only for the call that makes the thread; later calls get the existing one. A
// failed Create leaves g_thread empty, so the next call tries again.
CUSharedPtr<VRThumbnailThread> VRThumbnailThread::GetOrCreateInstance(hlx::ui::WindowId mainWindow) {
  std::lock_guard lock(g_threadMutex);
  if (!g_thread) g_thread = Create(mainWindow);
  return g_thread;
}

void VRThumbnailThread::ReleaseInstance() {
  CUSharedPtr<VRThumbnailThread> last;
  {
    std::lock_guard lock(g_threadMutex);
    last = std::move(g_thread);
  }
  // A last reference goes here, outside the global lock: the stop waits.
}

// The wait belongs in this destructor, since Run uses members that are destroyed right after it.
// It comes after the lock is released, because Run needs the lock to see kStopping.
VRThumbnailThread::~VRThumbnailThread() {
  {
    CUAutoLock lock(&m_lock);
    m_state = kStopping;
    if (m_wake) m_wake->Set();
  }
  Wait();  // at once for a thread never started
}

void VRThumbnailThread::AddRequester(const std::shared_ptr<VRThumbnailRequireList>& list) {
  if (!list) return;
  CUAutoLock lock(&m_lock);
  for (const auto& queued : m_requesters)
    if (queued.lock() == list) return;
  m_requesters.push_back(list);
}

void VRThumbnailThread::RequeueRequester(const std::shared_ptr<VRThumbnailRequireList>& list) {
  if (!list) return;
  CUAutoLock lock(&m_lock);
  const auto it = std::find_if(m_requesters.begin(), m_requesters.end(),
                               [&](const std::weak_ptr<VRThumbnailRequireList>& queued) { return queued.lock() == list; });
  if (it == m_requesters.end()) return;
  std::weak_ptr<VRThumbnailRequireList> entry = *it;
  m_requesters.erase(it);
  m_requesters.push_front(std::move(entry));
  BeginPassLocked();
  // kStopping is final: a requeue must not put a stopping thread back to work.
  if (m_state != kStopping) m_state = kWorking;
  m_wake->Set();
}

std::uint32_t VRThumbnailThread::GetState() {
  CUAutoLock lock(&m_lock);
  return m_state;
}

// Both conditions are needed. After a requeue the state is kWorking while m_waiting can still be
// true; at the end of a pass the state is kIdle before the thread has begun to wait. With 0
// milliseconds the state is still looked at once.
bool VRThumbnailThread::WaitUntilIdle(std::uint32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    {
      CUAutoLock lock(&m_lock);
      if (m_state != kWorking && m_waiting) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The index -1 names no list, so the next Step finds no clip and lets AdvanceLocked choose list 0.
void VRThumbnailThread::BeginPassLocked() {
  m_requesterIndex = -1;
  m_clipPosition = 0;
  m_passCount = 0;
  m_visiblePhase = true;
  ++m_passNumber;
}

std::uint32_t VRThumbnailThread::Run() {
  m_lock.Lock();
  while (m_state != kStopping) {
    if (m_state == kIdle) {
      m_waiting = true;
      // The lock must be free during the wait, or no requeue could change the state and set the
      // event.
      m_lock.Unlock();
      m_idle->Set();
      m_wake->Wait();
      m_idle->Reset();
      m_lock.Lock();
      m_waiting = false;
      // The event may still be set from a requeue during earlier work, so waking proves nothing
      // and the state is looked at again.
      continue;
    }
    const std::uint64_t pass = m_passNumber;
    m_lock.Unlock();
    const bool more = Step();
    m_lock.Lock();
    // A pass begun during the step has its work still ahead.
    if (!more && m_state == kWorking && pass == m_passNumber) m_state = kIdle;
  }
  m_waiting = true;
  m_lock.Unlock();
  m_idle->Set();
  return 0;
}

std::shared_ptr<VRThumbnailRequireList> VRThumbnailThread::CurrentRequesterLocked() const {
  if (m_requesterIndex < 0 || static_cast<std::size_t>(m_requesterIndex) >= m_requesters.size()) return nullptr;
  return m_requesters[static_cast<std::size_t>(m_requesterIndex)].lock();
}

// With two lists the index runs 0, 1 in the visible phase, then 0, 1 in the surrounding phase,
// then 2, which yields no list and ends the pass. Removing expired lists shifts the indices, so
// the pass starts over in that case.
std::shared_ptr<VRThumbnailRequireList> VRThumbnailThread::AdvanceLocked() {
  const std::size_t before = m_requesters.size();
  std::erase_if(m_requesters, [](const std::weak_ptr<VRThumbnailRequireList>& queued) { return queued.expired(); });
  if (m_requesters.size() != before) BeginPassLocked();
  if (m_visiblePhase && m_requesterIndex < 0) {
    m_requesterIndex = 0;
  } else {
    ++m_requesterIndex;
    if (m_visiblePhase && static_cast<std::size_t>(m_requesterIndex) >= m_requesters.size()) {
      m_visiblePhase = false;
      m_requesterIndex = 0;
    }
  }
  // Past the end of the surrounding phase the index stays out of the queue.
  if (m_requesterIndex > static_cast<std::int32_t>(m_requesters.size())) m_requesterIndex = static_cast<std::int32_t>(m_requesters.size());
  return CurrentRequesterLocked();
}

bool VRThumbnailThread::Step() {
  CUSharedPtr<VRClip> clip;
  std::int32_t index = -1;
  bool caching = false;
  std::uint64_t pass = 0;
  {
    CUAutoLock lock(&m_lock);
    const std::shared_ptr<VRThumbnailRequireList> list = CurrentRequesterLocked();
    if (list) {
      // The position moves on before the clip is made, so a requeue during the work can set it
      // back to 0 without this step advancing it again.
      const std::int32_t n = static_cast<std::int32_t>(m_clipPosition++);
      clip = m_visiblePhase ? list->GetVisibleClip(n, &index) : list->GetSurroundingClip(n, &index);
    }
    if (!clip) {
      const bool next = AdvanceLocked() != nullptr;
      m_clipPosition = 0;
      return next;
    }
    // The count covers each clip handled in the pass, also one already in the cache: counts 0 to
    // 299 cache, 300 and up do not.
    caching = m_passCount < kCachedPerPass;
    pass = m_passNumber;
  }
  const std::uint64_t key = MakeThumbnail(clip, caching);
  if (key != 0) PostThumbnailCreated(clip, index, key);
  CUAutoLock lock(&m_lock);
  // A clip finished after a requeue belongs to the old pass and must not use up the new pass's
  // count.
  if (pass == m_passNumber) ++m_passCount;
  return true;
}

std::uint64_t VRThumbnailThread::MakeThumbnail(const CUSharedPtr<VRClip>& clip, bool caching) {
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetInstance();
  if (!cache || !clip) return 0;
  const CUSharedPtr<CUStringWin> path = clip->GetPath();
  if (!path || path->Length() == 0) return 0;

  std::uint64_t key = clip->GetThumbnailKey();
  // An existing bitmap needs no work and no new message, hence 0 although the clip has a key.
  if (key != 0 && cache->Find(key, caching)) return 0;
  if (key == 0) {
    const CUSharedPtr<CUIdentifierGenerator> generator = CUIdentifierGenerator::SharedGenerator();
    if (!generator) return 0;
    key = generator->NextIdentifier();
    // 0 stands for a clip without a key, so it cannot serve as one.
    if (key == 0) key = generator->NextIdentifier();
    clip->SetThumbnailKey(key);
  }

  std::uint64_t result = 0;
  if (m_utility->SetClip(path) == kCUResultSuccess) {
    const CUSharedPtr<CUStringWin> thumbnailPath = m_utility->GetThumbnailPath();
    if (thumbnailPath && CUFileInfo::IsExistingFile(thumbnailPath.Get())) {
      // A thumbnail file that fails to load is treated like a missing one: the thumbnail is
      // extracted from the clip.
      if (!m_utility->LoadThumbnailFile()) m_utility->ExtractThumbnail();
    } else {
      m_utility->ExtractThumbnail();
    }
    const std::shared_ptr<CUIBitmap> bitmap = m_utility->GetBitmap();
    // Without caching the work above still runs, but the bitmap is dropped and no message follows.
    if (caching && bitmap) {
      cache->Store(key, bitmap);
      result = key;
    }
  }
  m_utility->Reset();
  return result;
}

void VRThumbnailThread::PostThumbnailCreated(const CUSharedPtr<VRClip>& clip, std::int32_t listIndex,
                                             std::uint64_t key) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = m_poster ? m_poster : hlx::ui::GetMessagePoster();
  if (!poster) return;
  const CUSharedPtr<CUStringWin> path = clip->GetPath();
  auto record = std::unique_ptr<VRThumbnailCreatedRecord>(new (std::nothrow) VRThumbnailCreatedRecord());
  if (!record || !path) return;
  try {
    *record = VRThumbnailCreatedRecord::For(std::u16string(path->View()), static_cast<std::uint32_t>(key), listIndex);
  } catch (...) {
    return;
  }
  // Both pointers are taken before the record moves into the payload. The move passes on only
  // ownership of the heap object, so its address, and with it these pointers, stays valid.
  const auto wParam = reinterpret_cast<std::uintptr_t>(&record->path);
  const auto lParam = reinterpret_cast<std::uintptr_t>(&record->key);
  poster->Post(m_mainWindow, kThumbnailCreatedMessage, wParam, lParam, hlx::ui::Payload(std::move(record)));
}
