/*
 * Runs the worker that takes compressed samples from a queue, decodes them into buffers obtained
 * through the deliver thread and pushes the pictures on to it. Markers for segments, flushes and
 * the end of the stream travel in the same queue, so they act in order with the samples. Decode
 * appends to frames_ and headers_ when an input is used up and takes from their fronts when a
 * picture comes out; every path has to keep that pairing. deliveryLock_ guards the worker's use of
 * the deliver thread and the decoder, while framesLock_ guards frames_, which DropFrameNormal
 * marks from another thread.
 */
#include "libs/filters/CDecodeThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {
namespace {

using namespace hlx::dshow;

// HEVC decodes above normal priority when the system lets this process
// raise it; otherwise it runs at the priority it has.
void RaiseThisThreadsPriority() {
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  // getpriority can return -1 as a valid value, so only a cleared errno tells an error from a
  // result. A lower nice value means a higher priority, and a refused setpriority is ignored.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (errno == 0) setpriority(PRIO_PROCESS, thread, nice - 1);
}

}  // namespace

CDecodeThread::CDecodeThread(CMCDecoderBase* decoder, DecodeStreamInfo* info)
    : flushDone_(new CUManualResetEvent(false)),
      decoder_(decoder),
      outputKind_(info ? info->outputKind : kFrameNV12),
      info_(info) {
  currentHeader_ = FrameDataHeader();
  // The worker reads info_ and decoder_ at once, so it starts only after all fields are set.
  Start(nullptr);
  if (info_ && info_->hevc) TraceEntry(0, "CDecodeThread::CDecodeThread[%d]", __LINE__);
}

CDecodeThread::~CDecodeThread() {
  TraceEntry(0, "CDecodeThread::~CDecodeThread[%d]", __LINE__);
  // The flag is set before the queue is stopped, so that a worker woken by the stop finds it. Only
  // after Wait has the worker let go of the queue, the deliver thread and the decoder, which are
  // then released.
  stop_.store(1);
  queue_.Stop();
  Wait();
  ClearQueue();
  deliver_.reset();
  decoder_.reset();
}

void CDecodeThread::SetDeliverThread(CDeliverThread* deliver) {
  // Under this lock the worker cannot be using the deliver thread that reset destroys.
  CUAutoLock hold(&deliveryLock_);
  deliver_.reset(deliver);
}

std::size_t CDecodeThread::PendingFrames() {
  std::lock_guard hold(framesLock_);
  return frames_.size();
}

void CDecodeThread::ClearQueue() { queue_.Drain(); }

std::uint32_t CDecodeThread::ThreadFunc() {
  using Kind = QueueEntry::Kind;
  if (info_ && info_->hevc) RaiseThisThreadsPriority();
  if (!decoder_ || Stopping()) {
    ClearQueue();
    return 0;
  }
  IMediaSample* current = nullptr;
  bool morePending = false;
  while (!Stopping()) {
    // While a sample is only partly consumed it is kept, and no new entry is taken. If the decoder
    // took 600 of 1000 payload bytes, the next turn fetches another output buffer and offers the
    // other 400.
    if (!morePending) {
      if (current) current->Release();
      current = nullptr;
      consumedOffset_ = 0;
      const QueueEntry entry = queue_.PopFront();
      switch (entry.kind) {
        case Kind::kNone:
          // An empty queue during a flush also completes the flush, so a waiter is released even
          // when no flush marker is taken.
          if (Flushing()) {
            ClearQueue();
            flushDone_->Set();
          }
          queue_.Event().Wait();
          if (queue_.IsStopped()) {
            ClearQueue();
            return 0;
          }
          continue;
        case Kind::kNewSegment: {
          // Back to -1, so that a new segment may begin earlier than the last one ended without
          // its samples counting as going backwards.
          lastStart_ = -1;
          headers_.clear();
          {
            std::lock_guard hold(framesLock_);
            frames_.clear();
          }
          CUAutoLock hold(&deliveryLock_);
          // The decoder starts afresh here, in order with the samples: a
          // sample of the old run that this thread had already taken was
          // decoded with the old state before the marker came.
          ReopenDecoder();
          if (deliver_) deliver_->DeliverNewSegment(entry.segment.start, entry.segment.stop, entry.segment.rate);
          continue;
        }
        case Kind::kEndOfStream: {
          // The drain comes before the marker, so the last pictures reach the deliver thread ahead
          // of the end of the stream.
          DeliverAllSample();
          CUAutoLock hold(&deliveryLock_);
          if (deliver_) deliver_->DeliverEndOfStream();
          continue;
        }
        case Kind::kFlush:
          flushDone_->Set();
          continue;
        case Kind::kSample:
          current = entry.sample;
          break;
      }
    }
    IMediaSample* output = nullptr;
    {
      CUAutoLock hold(&deliveryLock_);
      // Without a buffer the current sample is given up: the branch below clears morePending and
      // the next turn releases it undecoded.
      if (!deliver_ || !deliver_->GetDeliveryBuffer(&output)) {
        output = nullptr;
        TraceEntry(3, "CDecodeThread::ThreadFunc[%d]", __LINE__);
      }
    }
    // A stop may have been requested while the buffer was being fetched, so it is checked again
    // before decoding.
    if (Stopping()) {
      if (output) output->Release();
      break;
    }
    if (!Flushing() && output) {
      CUAutoLock hold(&deliveryLock_);
      DecodeAndDeliver(current, output, &morePending);
    } else {
      morePending = false;
    }
    if (output) output->Release();
  }
  if (current) current->Release();
  ClearQueue();
  return 0;
}

void CDecodeThread::DecodeAndDeliver(IMediaSample* input, IMediaSample* output, bool* morePending) {
  const HRESULT hr = Decode(input, output, morePending);
  // Only E_FAIL is reported to the filter; other failure codes just drop the output.
  if (hr == E_FAIL) notifier_.Notify(kNotifyFrameFailed);
  if (FAILED(hr)) {
    *morePending = false;
    return;
  }
  // A length of 0 is how Decode says that there is nothing to deliver. The extra reference goes to
  // the deliver thread, because the caller releases its own.
  if (output->GetActualDataLength() != 0 && !Flushing() && deliver_) {
    output->AddRef();
    deliver_->Push(output);
  }
}

HRESULT CDecodeThread::Decode(IMediaSample* input, IMediaSample* output, bool* morePending) {
  if (!decoder_ || !output) return E_FAIL;
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  if (input) {
    BYTE* bytes = nullptr;
    const HRESULT got = input->GetPointer(&bytes);
    if (FAILED(got)) return got;
    const LONG actual = input->GetActualDataLength();
    // A sample that holds the header and no payload is a failure too.
    if (!bytes || actual <= static_cast<LONG>(kFrameDataHeaderSize)) return E_FAIL;
    const auto payload = static_cast<std::uint32_t>(actual) - static_cast<std::uint32_t>(kFrameDataHeaderSize);
    if (consumedOffset_ < 0 || static_cast<std::uint32_t>(consumedOffset_) >= payload) consumedOffset_ = 0;
    currentHeader_ = FrameDataHeader::ReadFrom(bytes);
    // The header is skipped on every step, and the offset counts payload bytes only: after 600 of
    // 1000 bytes, data points at header + 600 and length is 400.
    data = bytes + kFrameDataHeaderSize + consumedOffset_;
    length = payload - static_cast<std::uint32_t>(consumedOffset_);
  }
  BYTE* out = nullptr;
  const HRESULT got = output->GetPointer(&out);
  if (FAILED(got)) return got;
  const LONG size = output->GetSize();
  if (!out || size < static_cast<LONG>(kFrameDataHeaderSize)) return E_FAIL;
  TraceEntry(0, "CDecodeThread::Decode[%d]", __LINE__);

  std::uint32_t frameBytes = 0, consumed = 0;
  bool produced = false, failed = false;
  FrameDataHeader attached;
  // The picture goes behind the space kept for the header, which is written further down once it
  // is known which input the picture belongs to.
  decoder_->DecodeSample(CMCDecoderBase::EmptyHeader(), data, length, out + kFrameDataHeaderSize,
                         static_cast<std::uint32_t>(size) - static_cast<std::uint32_t>(kFrameDataHeaderSize),
                         &frameBytes, &produced, &failed, &attached, &consumed);
  // A drain step that finds nothing more ends the drain; it is no failure.
  if (!produced && consumed == 0) return input ? E_FAIL : S_FALSE;

  bool backwards = false;
  // Times and header are queued only once the input is used up, so a sample decoded in several
  // steps is entered once.
  if (input && consumed < length) {
    consumedOffset_ += static_cast<std::int32_t>(consumed);
    *morePending = true;
  } else {
    consumedOffset_ = 0;
    *morePending = false;
    if (input) {
      FrameInfo frame;
      REFERENCE_TIME start = 0, stop = 0;
      const HRESULT timed = input->GetTime(&start, &stop);
      frame.timed = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
      frame.start = frame.timed ? start : 0;
      frame.stop = frame.timed ? stop : 0;
      frame.skip = input->IsPreroll() == S_OK;
      // Times that go back fail this step; the sample still counts, so
      // the frames after it keep their own times.
      if (frame.timed && start < lastStart_) {
        backwards = true;
        frame.skip = true;
      }
      {
        std::lock_guard hold(framesLock_);
        frames_.push_back(frame);
      }
      // Needs no lock, since DropFrameNormal touches frames_ only.
      headers_.push_back(currentHeader_);
    }
  }

  if (!produced) {
    output->SetActualDataLength(0);
    return backwards ? E_FAIL : S_OK;
  }
  output->SetActualDataLength(static_cast<LONG>(frameBytes + kFrameDataHeaderSize));
  FrameDataHeader header = currentHeader_;
  // A picture that comes before any input is used up finds no queued header and takes that of the
  // current sample.
  if (!headers_.empty()) {
    header = headers_.front();
    headers_.pop_front();
  }
  header.WriteTo(out);
  FrameInfo frame;
  {
    std::lock_guard hold(framesLock_);
    // Without a pending entry the picture has no times to take, so it is not delivered.
    if (frames_.empty()) {
      output->SetActualDataLength(0);
      return E_FAIL;
    }
    frame = frames_.front();
    frames_.pop_front();
  }
  // A picture the decoder could not give: its sample's times are used up.
  if (failed || backwards) {
    output->SetActualDataLength(0);
    return E_FAIL;
  }
  // A skipped picture is a success without output: nothing is reported and lastStart_ stays as it
  // was.
  if (frame.skip) {
    output->SetActualDataLength(0);
    return S_OK;
  }
  if (frame.timed) {
    output->SetTime(&frame.start, &frame.stop);
    lastStart_ = frame.start;
  } else {
    // Clears times that an earlier use may have left on the buffer.
    output->SetTime(nullptr, nullptr);
  }
  IMediaSample2* two = nullptr;
  if (FAILED(output->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&two))) || !two) return S_OK;
  AM_SAMPLE2_PROPERTIES properties;
  // The properties are read first so that only the type-specific flags change. If reading or
  // writing them fails, the error is returned and the caller does not push the frame.
  HRESULT hr = two->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties));
  if (SUCCEEDED(hr)) {
    properties.dwTypeSpecificFlags = decoder_->GetOutputFlag() ? 1u : 0u;
    hr = two->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties));
  }
  two->Release();
  return hr;
}

void CDecodeThread::DeliverAllSample() {
  CUAutoLock hold(&deliveryLock_);
  if (!deliver_) return;
  for (;;) {
    IMediaSample* output = nullptr;
    if (!deliver_->GetDeliveryBuffer(&output)) {
      TraceEntry(3, "CDecodeThread::DeliverAllSample[%d]", __LINE__);
      return;
    }
    if (Flushing()) {
      output->Release();
      return;
    }
    // The count before and after a step shows whether it used up a pending entry, which is what
    // keeps this loop from running forever.
    const std::size_t before = PendingFrames();
    bool more = false;
    const HRESULT hr = Decode(nullptr, output, &more);
    bool done = false;
    if (hr == S_OK) {
      if (output->GetActualDataLength() == 0) {
        const std::size_t now = PendingFrames();
        // With 3 entries pending, a skipped picture leaves 2 and the drain goes on; an empty
        // output that still leaves 3 ends it.
        done = now == 0 || now == before;
      } else if (!Flushing()) {
        output->AddRef();
        deliver_->Push(output);
      }
    } else {
      // A picture that failed still used up its sample: the drain goes on
      // for the frames behind it.
      if (hr == E_FAIL) notifier_.Notify(kNotifyFrameFailed);
      // S_FALSE, the decoder having nothing more, ends the drain, and so does a failure that used
      // up no entry.
      done = hr != E_FAIL || PendingFrames() == before;
    }
    output->Release();
    if (done) return;
  }
}

bool CDecodeThread::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // The frame list and the decoder belong to the worker, which may be in the
  // middle of a sample of the old run: it empties the one and reopens the
  // other when it takes the marker.
  QueueNewSegment(queue_, deliver_.get(), [this] { ClearQueue(); }, start, stop, rate);
  return true;
}

bool CDecodeThread::ReopenDecoder() {
  if (!decoder_) return true;
  // The output kind is set only if closing succeeded. ThreadFunc does not look at the result, so a
  // failure shows in the trace only.
  const bool ok = decoder_->Close() && decoder_->SetOutputKind(outputKind_, false);
  if (!ok) TraceEntry(3, "CDecodeThread::ReopenDecoder[%d]", __LINE__);
  return ok;
}

int CDecodeThread::DropFrameNormal(std::int64_t late, std::int64_t timeStamp) {
  TraceEntry(0, "CDecodeThread::DropFrameNormal[%d]", __LINE__);
  // Held to the end, so the worker cannot take an entry between the look at the front and the
  // removal.
  CUAutoLock hold(&queue_.Lock());
  const double lateBy = static_cast<double>(late);
  const double stamp = static_cast<double>(timeStamp);
  int result = 0;
  for (std::size_t left = queue_.Count(); left > 0; --left) {
    const QueueEntry oldest = queue_.PeekFront();
    if (oldest.kind == QueueEntry::Kind::kNone) break;
    if (oldest.kind != QueueEntry::Kind::kSample) {
      result = 1;
      break;
    }
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = oldest.sample->GetTime(&start, &stop);
    // A sample without times cannot be judged late: it stays.
    if ((timed != S_OK && timed != VFW_S_NO_STOP_TIME) || static_cast<double>(start) >= stamp + 2.5 * lateBy) {
      result = 1;
      break;
    }
    queue_.PopFront().sample->Release();
  }
  // Taken inside the queue's lock. The worker does not use the queue while it holds framesLock_,
  // so the two cannot block each other.
  std::lock_guard frames(framesLock_);
  double j = 0;
  for (FrameInfo& frame : frames_) {
    // The limit grows by one lateBy per pending frame: 1250, 1350, 1450 for the numbers above.
    // Frames without times are left alone but still move the limit on.
    if (frame.timed && static_cast<double>(frame.start) < stamp + (j + 2.5) * lateBy) frame.skip = true;
    j += 1;
  }
  return result;
}

}  // namespace tvrflts
