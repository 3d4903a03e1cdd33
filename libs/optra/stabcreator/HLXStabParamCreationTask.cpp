/*
 * Makes the stabilisation records of one clip and stores them in its side-car. ReadRequestSource
 * copies what is needed from the transform; Run then writes the input files, calls the library,
 * parses its CSV result and commits a section. State moves from 0 through queued 1 and running 2
 * to stored 3, cancelled 4 or failed 5, guarded by lock_ together with the flags that settle a
 * race between cancelling and storing. The worker's order is SetInWorker, Run, NotifyFinal, and
 * the final state stays hidden from GetState until the last of these.
 */
#include "libs/optra/stabcreator/HLXStabParamCreationTask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/optra/dll/HLXOptraLibrary.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/StabParamTexts.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

constexpr std::size_t kPathUnits = 260;  // terminator included
constexpr std::size_t kLineBuffer = 256;

// Device and inode together identify a file whatever name or link leads to it. The outputs are set
// only on success.
bool FileIdentity(const std::u16string& path, dev_t& device, ino_t& inode) {
  struct stat info {};
  if (path.empty() || ::stat(text::Utf16ToUtf8(path).c_str(), &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

// The context is the task that Run passes along with this function. The answer turns false once
// the task is cancelled.
bool StabProgressCallback(const char16_t* /*clipPath*/, std::int32_t percent, void* context) {
  return context != nullptr && static_cast<HLXStabParamCreationTask2*>(context)->OnProgress(percent);
}

// Lowest byte first, as ReadSection loads it: 0x0102 is written as 02 01 and six zero bytes.
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void ReadRequestSource(HLXOptraIF& transform, StabRequestSource& source) {
  const char16_t* path = transform.GetMediaFilePath();
  source.path.clear();
  // At most 259 units fit beside the terminator. A longer path leaves the source path empty
  // instead of cut short, since a cut path could name a different file.
  if (path != nullptr && std::char_traits<char16_t>::length(path) < kPathUnits) source.path = path;
  source.lens = OPTRA_T{};
  // Metadata of another size is not copied, and the record then keeps its initial values.
  if (transform.GetLensMetadataSize() == sizeof(OPTRA_T)) transform.GetLensMetadata(&source.lens, sizeof(OPTRA_T));
  // The adjustment the user gave replaces the record's values; without one
  // the record's own values stay, which is what the transform itself uses.
  double adjust[8];
  // Must come after the metadata is read, which would otherwise overwrite the user's values.
  if (transform.GetLensImageAdjustParam(adjust)) {
    OPTRA_T& lens = source.lens;
    lens.left_eye_x0 = adjust[0];
    lens.left_eye_y0 = adjust[1];
    lens.right_eye_x0 = adjust[2];
    lens.right_eye_y0 = adjust[3];
    lens.left_eye_lambda = adjust[4];
    lens.left_eye_psi = adjust[5];
    lens.right_eye_lambda = adjust[6];
    lens.right_eye_psi = adjust[7];
  }
  transform.GetBasicCommonInfo(source.common);
  transform.GetBasicVideoInfo(source.video);
}

// Takes six numbers separated by commas, with blanks allowed around them, and ignores what follows
// the sixth: "1, 2,3 ,4,5,6 x" is accepted, "1,2,3" is not. On failure `record` may already hold
// the values before the bad one.
bool ParseResultLine(std::string_view line, StabResultRecord& record) {
  std::size_t at = 0;
  for (int k = 0; k < 6; ++k) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (k > 0) {
      if (at >= line.size() || line[at] != ',') return false;
      ++at;
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    }
    // from_chars does not accept a leading plus sign, so it is skipped here.
    if (at < line.size() && line[at] == '+') ++at;
    double value = 0;
    const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    // from_chars also reads "inf" and "nan", which must not get into the side-car.
    if (error != std::errc() || !std::isfinite(value)) return false;
    record[k] = value;
    at = static_cast<std::size_t>(end - line.data());
  }
  return true;
}

// An 8-byte count followed by 48 bytes per record, so 100 records make 4808 bytes.
// HLXStabImpl2::ReadSection reads this same layout, so both sides must change together.
std::vector<std::uint8_t> MakeStabDataBlock(const std::vector<StabResultRecord>& records) {
  std::vector<std::uint8_t> block;
  block.reserve(8 + records.size() * 48);
  PutU64(block, records.size());
  for (const StabResultRecord& record : records)
    for (double value : record) PutU64(block, std::bit_cast<std::uint64_t>(value));
  return block;
}

std::uint32_t StabSectionId(std::uint32_t mode) {
  switch (mode) {
    case 1: return 0x53746162;  // 'Stab'
    case 2: return 0x53744830;  // 'StH0'
    case 3: return 0x53744831;  // 'StH1'
    // Zero means the mode has no section, and StoreStabParams then fails before it creates a
    // writer.
    default: return 0;
  }
}

// ---------------------------------------------------------------------------

HLXCSVFileReader::~HLXCSVFileReader() {
  if (stream_ != nullptr && std::fclose(stream_) != 0) DebugPrint("fclose Error:%d\n", errno);
}

bool HLXCSVFileReader::Open(const char* path) {
  // Closes a stream from an earlier Open, which would leak if it were simply replaced.
  Close();
  if (path == nullptr) return false;
  stream_ = std::fopen(path, "r");
  if (stream_ == nullptr) {
    DebugPrint("fopen_s Error:%d\n", errno);
    return false;
  }
  return true;
}

bool HLXCSVFileReader::OpenW(const char16_t* path) {
  Close();
  if (path == nullptr) return false;
  stream_ = std::fopen(text::Utf16ToUtf8(path).c_str(), "r");
  if (stream_ == nullptr) {
    DebugPrint("_wfopen_s Error:%d\n", errno);
    return false;
  }
  return true;
}

// Succeeds when nothing is open, so it can be called at any time.
bool HLXCSVFileReader::Close() {
  if (stream_ == nullptr) return true;
  const int result = std::fclose(stream_);
  // Cleared before the result is looked at: a stream is gone after fclose even if that failed, and
  // closing it again is undefined.
  stream_ = nullptr;
  if (result != 0) {
    DebugPrint("fclose Error:%d\n", errno);
    return false;
  }
  return true;
}

// False means an error or bad arguments. The end of the file is a success with an empty buffer and
// `atEnd` set. A line longer than the buffer comes in pieces, with `endsWithNewline` false for all
// but its last.
bool HLXCSVFileReader::ReadLine(char* buffer, std::size_t size, bool& endsWithNewline, bool& atEnd) {
  endsWithNewline = false;
  atEnd = false;
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = 0;
  // fgets takes the size as an int, so a larger one would not survive the cast.
  if (stream_ == nullptr || size > static_cast<std::size_t>(INT32_MAX)) return false;
  if (std::fgets(buffer, static_cast<int>(size), stream_) == nullptr) {
    buffer[0] = 0;
    if (std::ferror(stream_)) return false;
    atEnd = true;
    return true;
  }
  const std::size_t length = std::strlen(buffer);
  endsWithNewline = length > 0 && buffer[length - 1] == '\n';
  // Already set along with text when the last line lacks a newline. After a last line that has
  // one, it takes a further call to find the end.
  atEnd = std::feof(stream_) != 0;
  return true;
}

// ---------------------------------------------------------------------------

HLXStabParamCreationTask2::HLXStabParamCreationTask2(StabRequestSource source, StabParamMode mode,
                                                     HLXStabParamCallback callback, void* context,
                                                     StabMakeFunction (*entry)())
    : path_(std::move(source.path)),
      common_(std::move(source.common)),
      video_(std::move(source.video)),
      lens_(source.lens),
      entry_(entry),
      callback_(callback),
      context_(context),
      mode_(mode) {}

HLXStabParamCreationTask2::~HLXStabParamCreationTask2() {
  DebugPrint("HLXStabParamCreationTask2::dtor(%p) \n", static_cast<void*>(this));
}

// Compares the files themselves if both can be looked up, and otherwise their full path names. A
// task with an empty path matches nothing.
bool HLXStabParamCreationTask2::IsSamePath(const char16_t* path) const {
  if (path == nullptr || path_.empty()) return false;
  const std::u16string other(path);
  dev_t deviceA{}, deviceB{};
  ino_t inodeA{}, inodeB{};
  if (FileIdentity(path_, deviceA, inodeA) && FileIdentity(other, deviceB, inodeB))
    return deviceA == deviceB && inodeA == inodeB;
  char16_t fullA[kPathUnits], fullB[kPathUnits];
  if (GetFullLongPathName(path_.c_str(), fullA) == nullptr || GetFullLongPathName(path, fullB) == nullptr) return false;
  return std::u16string_view(fullA) == std::u16string_view(fullB);
}

const char16_t* HLXStabParamCreationTask2::GetPath() const { return path_.c_str(); }

bool HLXStabParamCreationTask2::WriteTemporaryFile(std::string& path) {
  path.clear();
  return WriteParamRecordToTempFile(lens_, path);
}

std::uint32_t HLXStabParamCreationTask2::GetState(std::int32_t* progress) {
  std::lock_guard<std::mutex> hold(lock_);
  // Between Run's end and NotifyFinal the earlier state is reported: a finished task still shows 2
  // until its owner is being notified.
  const std::uint32_t state = IsFinal() && inWorker_ ? previousState_ : state_;
  // `progress` is written only while running and keeps the caller's value otherwise.
  if (state == 2 && progress != nullptr) *progress = progress_;
  return state;
}

void HLXStabParamCreationTask2::SetQueued() {
  std::lock_guard<std::mutex> hold(lock_);
  // Only a new task becomes queued, so one cancelled beforehand keeps state 4.
  if (state_ == 0) state_ = 1;
}

void HLXStabParamCreationTask2::SetInWorker() {
  std::lock_guard<std::mutex> hold(lock_);
  inWorker_ = true;
}

// Called with lock_ held. The state being left is kept for GetState.
void HLXStabParamCreationTask2::SetFinal(std::uint32_t state) {
  previousState_ = state_;
  state_ = state;
}

// The steps depend on each other: without the lens file no text file is written, and without the
// text file the library is not looked up. Whichever step fails, both temporary files that were
// written are removed again.
bool HLXStabParamCreationTask2::Run() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Cancelled after the worker took it: it stays cancelled and is not run.
    if (cancelled_) return false;
    state_ = 2;
  }
  std::string lensPath;
  bool succeeded = false;
  bool libraryDone = false;
  const bool lensWritten = WriteTemporaryFile(lensPath);
  if (lensWritten) {
    std::string textPath;
    // Without its parameter text the library would run on built-in values
    // and the result be stored as the clip's: the request fails instead.
    const bool textWritten = WriteStabParamTextFile(common_, video_, static_cast<std::uint32_t>(mode_), textPath);
    const StabMakeFunction make = textWritten && entry_ != nullptr ? entry_() : nullptr;
    if (make != nullptr) {
      char result[kPathUnits] = {};
      // Zero is success for this function, unlike the library's correction call, where zero is
      // failure.
      libraryDone = make(path_.c_str(), lensPath.c_str(), textPath.c_str(), 0, &StabProgressCallback, this, result,
                         sizeof result) == 0;
      if (libraryDone) {
        // Ends the text within the buffer even if the library filled it to the last byte.
        result[sizeof result - 1] = 0;
        succeeded = ReadResultCsv(result);
      }
    }
    if (textWritten && ::unlink(textPath.c_str()) != 0) DebugPrint("DeleteFileA Error : %u \n", unsigned(errno));
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared in the same lock hold that sets the final state, so Cancel sees either a running
    // store or a finished task and cannot slip in between.
    storing_ = false;
    if (cancelled_) {
      // Stays cancelled; state 4 was set by the cancellation.
      succeeded = false;
    } else if (succeeded) {
      SetFinal(3);
    } else {
      SetFinal(5);
    }
  }
  if (lensWritten && ::unlink(lensPath.c_str()) != 0) DebugPrint("DeleteFileA Error : %u \n", unsigned(errno));
  return succeeded;
}

// Sends the final state unless that has been done: a cancellation without notice is reported here,
// one already reported is not repeated.
void HLXStabParamCreationTask2::NotifyFinal() {
  std::lock_guard<std::mutex> hold(lock_);
  inWorker_ = false;
  if (!finalSent_) Notify(nullptr, 0);
}

bool HLXStabParamCreationTask2::RequestCancel(bool notify) { return Cancel(notify); }

// Refused once the task is final or its result is being stored. It only marks the task; a running
// library call learns of it from the next OnProgress, and ReadResultCsv checks again before
// storing.
bool HLXStabParamCreationTask2::Cancel(bool notify) {
  std::lock_guard<std::mutex> hold(lock_);
  if (IsFinal() || storing_) return false;
  SetFinal(4);
  cancelled_ = true;
  if (notify && callback_ != nullptr) Notify(nullptr, 0);
  return true;
}

void HLXStabParamCreationTask2::Fail(bool notify) {
  std::lock_guard<std::mutex> hold(lock_);
  SetFinal(5);
  if (notify && callback_ != nullptr) Notify(nullptr, 0);
}

// Called with lock_ held, so the callback runs under it and must not call a method of this task
// that takes the lock. Progress may be sent many times, a final state once. When nothing is sent,
// `result` is left alone.
bool HLXStabParamCreationTask2::Notify(std::uint32_t* result, std::uint32_t value) {
  if (callback_ == nullptr || (IsFinal() && finalSent_)) return false;
  const std::uint32_t answer = callback_(this, state_, value, context_);
  if (IsFinal()) finalSent_ = true;
  if (result != nullptr) *result = answer;
  return true;
}

bool HLXStabParamCreationTask2::OnProgress(std::int32_t percent) {
  std::lock_guard<std::mutex> hold(lock_);
  if (cancelled_) return false;
  progress_ = percent;
  std::uint32_t answer = 0;
  // An answer of 1 asks to stop.
  if (callback_ != nullptr && Notify(&answer, static_cast<std::uint32_t>(percent)) && answer == 1) {
    // The caller asked for it: cancelled without a further notification.
    SetFinal(4);
    cancelled_ = true;
    // Marks the final notice as sent, so that NotifyFinal stays silent as well.
    finalSent_ = true;
    return false;
  }
  return true;
}

// One bad line rejects the whole result, so a partial list is never stored.
bool HLXStabParamCreationTask2::ReadResultCsv(const std::string& path) {
  HLXCSVFileReader reader;
  if (!reader.Open(path.c_str())) return false;
  std::vector<StabResultRecord> records;
  bool readable = true;
  for (;;) {
    char buffer[kLineBuffer] = {};
    bool newline = false, atEnd = false;
    if (!reader.ReadLine(buffer, sizeof buffer, newline, atEnd)) {
      readable = false;
      break;
    }
    std::string_view line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Ends at the first empty line, which is also what ReadLine delivers at the end of the file;
    // anything after a blank line is not read.
    if (line.empty()) break;
    StabResultRecord record{};
    if (!ParseResultLine(line, record)) {
      DebugPrint("[%zu] Error : fewer than six values \n", records.size());
      readable = false;
      break;
    }
    DebugPrint("[%zu] %f,%f,%f,%f,%f,%f \n", records.size(), record[0], record[1], record[2], record[3], record[4],
               record[5]);
    records.push_back(record);
    // The last line had no newline, so its record is kept and there is nothing more to read.
    if (atEnd) break;
  }
  // Only logged, since all the records are in memory by now.
  if (!reader.Close()) DebugPrint("fclose Error:%d\n", errno);
  if (!readable) return false;
  {
    // From here the result goes into the side-car: a cancellation that comes
    // now is too late, and one that came before wins.
    std::lock_guard<std::mutex> hold(lock_);
    if (cancelled_) return false;
    storing_ = true;
  }
  return StoreStabParams(records);
}

// Refuses an empty list and an unknown mode before a writer exists, so neither touches the
// side-car.
bool HLXStabParamCreationTask2::StoreStabParams(const std::vector<StabResultRecord>& records) {
  char16_t sidecar[mediainfo::kSidecarPathLength];
  if (mediainfo::MakeCryptedSidecarPath(path_.c_str(), sidecar) == nullptr) return false;
  if (records.empty()) {
    DebugPrint("Error : paramArray is empty \n");
    return false;
  }
  DebugPrint("paramCount = %zu \n", records.size());
  DebugPrint("cbData = %zu \n", records.size() * 48 + 8);
  const std::uint32_t id = StabSectionId(static_cast<std::uint32_t>(mode_));
  if (id == 0) return false;
  HLXLibCryptedFileWriter writer(sidecar);
  // Commit runs only if SetData accepted the block.
  return writer.SetData(id, kStabSectionVersion, MakeStabDataBlock(records)) && writer.Commit();
}

// Each of the three pointers may be null to leave that counter out.
void HLXStabParamCreationTask2::GetTimings(StabPerfCounter* first, StabPerfCounter* second,
                                           StabPerfCounter* third) const {
  if (first != nullptr) *first = timings_[0];
  if (second != nullptr) *second = timings_[1];
  if (third != nullptr) *third = timings_[2];
}

}  // namespace hlx::optra
