/*
 * Runs a worker thread for a connected output pin of a source filter and passes commands to it
 * through a one-slot mailbox. The controlling thread posts a command in CallWorker and sleeps
 * until the worker calls Reply; ThreadProc takes commands while idle, and DoBufferProcessingLoop
 * peeks for them between samples. The mailbox fields are shared under commandMutex_, and one
 * condition variable serves both directions. A command stays pending until it is answered, so one
 * loop can leave it to the other. CMD_INIT has to come first, and CMD_STOP before CMD_EXIT.
 */
#include "platform/dshow/Source.h"

#include <algorithm>
#include <chrono>

namespace hlx::dshow {

CSource::CSource(const char16_t* name, REFCLSID clsid) : CBaseFilter(name, clsid, &m_cStateLock) {}

CSource::~CSource() {
  // Deleting a pin removes it from the list.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  std::lock_guard lock(m_cStateLock);
  return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int index) {
  std::lock_guard lock(m_cStateLock);
  if (index < 0 || index >= static_cast<int>(m_paStreams.size())) return nullptr;
  return m_paStreams[index];
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  std::lock_guard lock(m_cStateLock);
  m_paStreams.push_back(pin);
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin) {
  std::lock_guard lock(m_cStateLock);
  const auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  return S_OK;
}

CSourceStream::CSourceStream(const char16_t* objectName, HRESULT* result, CSource* filter, const char16_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), result, pinName), m_pFilter(filter) {
  filter->AddPin(this);
}

CSourceStream::~CSourceStream() {
  if (ThreadExists()) {
    Stop();
    Exit();
  }
  if (thread_.joinable()) thread_.join();
  m_pFilter->RemovePin(this);
}

bool CSourceStream::ThreadExists() const { return thread_.joinable(); }

HRESULT CSourceStream::Active() {
  std::lock_guard lock(*lock_);
  if (m_pFilter->IsActive()) return S_FALSE;  // already streaming
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return E_UNEXPECTED;
  {
    // The slot is cleared before the thread exists, so the new worker cannot pick up a command
    // left from an earlier run.
    std::lock_guard command(commandMutex_);
    pending_ = false;
    replied_ = false;
  }
  thread_ = std::thread(&CSourceStream::ThreadProc, this);
  hr = Init();
  if (FAILED(hr)) {
    if (thread_.joinable()) thread_.join();  // a failed start ends the thread
    return hr;
  }
  // Pausing already starts the processing loop, so samples flow before Run is called.
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  if (!IsConnected()) return S_OK;
  // Decommitting first makes a thread waiting for a buffer give up.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    // Stop comes before Exit because the processing loop answers CMD_EXIT with E_UNEXPECTED and
    // goes on streaming; ThreadProc's own loop is what honours it.
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (thread_.joinable()) thread_.join();
  }
  return hr;
}

// Must not be called on the worker thread: it would wait for a reply that only it can give.
HRESULT CSourceStream::CallWorker(Command command) {
  std::lock_guard call(callMutex_);
  std::unique_lock lock(commandMutex_);
  if (!thread_.joinable()) return E_FAIL;
  command_ = command;
  pending_ = true;
  replied_ = false;
  commandChanged_.notify_all();
  commandChanged_.wait(lock, [&] { return replied_; });
  replied_ = false;
  return reply_;
}

// Leaves the command pending. On a Stop during streaming this sees CMD_STOP, the processing loop
// returns, GetRequest hands ThreadProc the same CMD_STOP at once, and the Reply there releases the
// caller.
bool CSourceStream::CheckRequest(Command* command) {
  std::lock_guard lock(commandMutex_);
  if (!pending_) return false;
  if (command) *command = command_;
  return true;
}

CSourceStream::Command CSourceStream::GetRequest() {
  std::unique_lock lock(commandMutex_);
  commandChanged_.wait(lock, [&] { return pending_; });
  return command_;
}

void CSourceStream::Reply(HRESULT result) {
  std::lock_guard lock(commandMutex_);
  pending_ = false;
  reply_ = result;
  replied_ = true;
  commandChanged_.notify_all();
}

void CSourceStream::ThreadProc() {
  // The first command is always CMD_INIT.
  if (GetRequest() != CMD_INIT) {
    Reply(E_UNEXPECTED);
    return;
  }
  const HRESULT created = OnThreadCreate();
  if (FAILED(created)) {
    OnThreadDestroy();
    Reply(created);
    return;
  }
  Reply(S_OK);
  for (;;) {
    const Command command = GetRequest();
    switch (command) {
      case CMD_EXIT:
        // The hook runs before the reply, so a successful Exit returns only after OnThreadDestroy
        // has finished.
        OnThreadDestroy();
        Reply(S_OK);
        return;
      case CMD_RUN:
      case CMD_PAUSE:
        // Answered before the loop starts, since the loop runs until the next command and
        // callMutex_ keeps that command out while this caller waits.
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      case CMD_STOP:
        Reply(S_OK);
        break;
      default:
        Reply(E_UNEXPECTED);
        break;
    }
  }
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  Command command;
  do {
    while (!CheckRequest(&command)) {
      ComPtr<IMediaSample> sample;
      HRESULT hr = GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // Decommitted: a stop command is on its way.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      hr = FillBuffer(sample.Get());
      if (hr == S_OK) {
        hr = Deliver(sample.Get());
        // Downstream refused (flushing or stopping): wait for a command.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        // Drops this reference first, so the worker does not hold on to a buffer while downstream
        // handles the end of the stream.
        sample.Reset();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample.Reset();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    // A run or pause command while streaming goes on streaming.
    if (command == CMD_RUN || command == CMD_PAUSE) Reply(S_OK);
    else if (command != CMD_STOP) Reply(E_UNEXPECTED);
  } while (command != CMD_STOP);
  return S_FALSE;  // CMD_STOP is answered by the thread's loop
}

}  // namespace hlx::dshow
