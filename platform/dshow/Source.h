#pragma once
// The source filter and its streaming output pins. Each pin has its own
// thread, created when the filter leaves the stopped state and ended when
// it returns to it. The thread takes commands (init, pause, run, stop,
// exit), each acknowledged before the caller goes on; while paused or
// running it fills and delivers samples until FillBuffer answers S_FALSE
// (end of stream), an error, or a command arrives.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/BaseFilter.h"

namespace hlx::dshow {

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(const char16_t* name, REFCLSID clsid);
  ~CSource() override;  // deletes the pins

  int GetPinCount() override;
  CBasePin* GetPin(int index) override;

  // Pins add themselves when they are made.
  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);

  std::recursive_mutex* pStateLock() { return &m_cStateLock; }

 protected:
  std::recursive_mutex m_cStateLock;
  std::vector<CSourceStream*> m_paStreams;
};

class CSourceStream : public CBaseOutputPin {
 public:
  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

  CSourceStream(const char16_t* objectName, HRESULT* result, CSource* filter, const char16_t* pinName);
  ~CSourceStream() override;

  HRESULT Active() override;
  HRESULT Inactive() override;

  // Commands to the thread, each waiting for its acknowledgement.
  HRESULT Init() { return CallWorker(CMD_INIT); }
  HRESULT Exit() { return CallWorker(CMD_EXIT); }
  HRESULT Run() { return CallWorker(CMD_RUN); }
  HRESULT Pause() { return CallWorker(CMD_PAUSE); }
  HRESULT Stop() { return CallWorker(CMD_STOP); }
  bool ThreadExists() const;

 protected:
  // Fills one sample: S_OK delivers it, S_FALSE ends the stream.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  virtual HRESULT DoBufferProcessingLoop();

  // Thread side of the commands.
  bool CheckRequest(Command* command);
  Command GetRequest();
  void Reply(HRESULT result);

  CSource* m_pFilter;

 private:
  HRESULT CallWorker(Command command);
  void ThreadProc();

  mutable std::mutex commandMutex_;
  std::condition_variable commandChanged_;
  std::mutex callMutex_;  // one command at a time
  bool pending_ = false;
  Command command_ = CMD_INIT;
  bool replied_ = false;
  HRESULT reply_ = S_OK;
  std::thread thread_;
};

}  // namespace hlx::dshow
