#pragma once
// One request of the stabilisation parameter creator: what it took from the
// transform when it was made, its state under its own lock, and the run on
// the worker thread (lens parameter file and parameter text, the
// stabilisation library, the result read back and stored in the clip's
// side-car). Also the line reader of result files.
//
// Request states: 0 created, 1 queued, 2 running, 3 done, 4 cancelled,
// 5 failed. While the worker still holds a request, a final state reads as
// the state it had before, so a caller that releases a request as soon as it
// sees a final state never frees one the worker touches.
#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/dll/HLXOptraStabServices.h"
#include "libs/optra/params/OptraDerived.h"

// The polymorphic base the callers see as the request handle.
class HLXStabParamCreationTask {
 public:
  virtual ~HLXStabParamCreationTask() = default;
};

namespace hlx::optra {

// The progress function handed to the stabilisation library: false stops it.
using StabProgressFunction = bool (*)(const char16_t* clipPath, std::int32_t percent, void* context);
// The library's run of one clip (result 0 on success, the result file's path
// in `result`).
using StabMakeFunction = std::int32_t (*)(const char16_t* clipPath, const char* lensPath, const char* paramPath,
                                         std::uint64_t flag, StabProgressFunction progress, void* context,
                                         char* result, std::uint64_t resultSize);

// What a request takes from the transform when it is made.
struct StabRequestSource {
  std::u16string path;  // the clip
  BasicCommonInfo common;
  BasicVideoInfo video;
  OPTRA_T lens{};
};

// The transform's clip path, records and lens record with its lens-image
// adjustment (when one was set) put in. The path stays empty when it needs
// 260 units or more.
void ReadRequestSource(HLXOptraIF& transform, StabRequestSource& source);

// One frame of a result file: corrected pan, tilt, roll, then estimated pan,
// tilt, roll, in degrees.
using StabResultRecord = std::array<double, 6>;

// Six finite numbers separated by commas (blanks around them allowed,
// anything after the sixth ignored), read without regard to the locale;
// false when a line holds fewer.
bool ParseResultLine(std::string_view line, StabResultRecord& record);

// The stored block: the record count (u64), then six doubles per record,
// all little-endian.
std::vector<std::uint8_t> MakeStabDataBlock(const std::vector<StabResultRecord>& records);

// The side-car section of a mode: 1 'Stab', 2 'StH0', 3 'StH1'; 0 otherwise.
std::uint32_t StabSectionId(std::uint32_t mode);
inline constexpr std::uint32_t kStabSectionVersion = 0x10003;

// Reads a result file line by line.
class HLXCSVFileReader {
 public:
  HLXCSVFileReader() = default;
  HLXCSVFileReader(const HLXCSVFileReader&) = delete;
  HLXCSVFileReader& operator=(const HLXCSVFileReader&) = delete;
  virtual ~HLXCSVFileReader();
  virtual bool Open(const char* path);
  virtual bool OpenW(const char16_t* path);
  // False only when closing fails.
  virtual bool Close();
  // One line of at most size - 1 characters. False only when nothing was
  // read because of a read error, or without an open file (buffer and flags
  // then cleared).
  virtual bool ReadLine(char* buffer, std::size_t size, bool& endsWithNewline, bool& atEnd);

 private:
  std::FILE* stream_ = nullptr;
};

class HLXStabParamCreationTask2 : public HLXStabParamCreationTask {
 public:
  HLXStabParamCreationTask2(StabRequestSource source, StabParamMode mode, HLXStabParamCallback callback,
                            void* context, StabMakeFunction (*entry)());
  ~HLXStabParamCreationTask2() override;
  HLXStabParamCreationTask2(const HLXStabParamCreationTask2&) = delete;
  HLXStabParamCreationTask2& operator=(const HLXStabParamCreationTask2&) = delete;

  // The same file (device and inode), else the same full path; a path that
  // cannot be resolved matches nothing.
  virtual bool IsSamePath(const char16_t* path) const;
  virtual const char16_t* GetPath() const;
  // The lens parameter file under a new temporary name.
  virtual bool WriteTemporaryFile(std::string& path);
  // The visible state (see above); with state 2 the progress to *progress.
  virtual std::uint32_t GetState(std::int32_t* progress);
  virtual HLXStabParamCreationTask* GetHandle() { return this; }
  virtual void SetQueued();
  // The whole run on the worker thread; true when the library succeeded and
  // the result was stored.
  virtual bool Run();
  // The worker lets go: clears the in-worker flag and sends the final
  // notification (unless already sent) in one section of the request lock.
  virtual void NotifyFinal();
  virtual bool RequestCancel(bool notify);
  // State 4 and the cancelled flag; false (nothing changed) for a request
  // that is already final or is storing its result.
  virtual bool Cancel(bool notify);
  virtual void Fail(bool notify);
  // With the request lock held: calls the callback unless the final state
  // was already reported.
  virtual bool Notify(std::uint32_t* result, std::uint32_t value);
  virtual bool StoreStabParams(const std::vector<StabResultRecord>& records);
  virtual bool ReadResultCsv(const std::string& path);

  StabParamMode GetMode() const { return mode_; }
  void SetInWorker();
  void GetTimings(StabPerfCounter* first, StabPerfCounter* second, StabPerfCounter* third) const;
  // The progress report of the library.
  bool OnProgress(std::int32_t percent);

 private:
  bool IsFinal() const { return state_ >= 3; }
  void SetFinal(std::uint32_t state);

  std::u16string path_;
  BasicCommonInfo common_;
  BasicVideoInfo video_;
  OPTRA_T lens_;
  StabPerfCounter timings_[3] = {};
  StabMakeFunction (*entry_)();
  std::mutex lock_;
  bool inWorker_ = false;
  std::uint32_t state_ = 0;
  std::int32_t progress_ = -1;
  bool cancelled_ = false;
  bool storing_ = false;
  HLXStabParamCallback callback_;
  void* context_;
  bool finalSent_ = false;
  std::uint32_t previousState_ = 0;
  StabParamMode mode_;
};

}  // namespace hlx::optra
