/*
 * Reads media samples by number from the files that a YbxMediaStreamInfo points to. The stream
 * info translates a sample or record number into a file index, an offset and a size; MakeCurrent
 * and OpenSegment then provide the open file for that index, and ReadSamples copies the bytes. The
 * state holds the opened files by index along with the current one, so reads from the same file
 * need no new open. Because reads change the current file and its position, calls on one object
 * depend on that shared state.
 */
#include "libs/container/YbxMp4MediaDataHandler.h"

#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"

#include <string>

YbxMp4MediaDataHandler::YbxMp4MediaDataHandler(std::shared_ptr<YbxMediaStreamInfo> streamInfo, bool openNow)
    : state_(std::make_unique<State>()) {
  state_->streamInfo = std::move(streamInfo);
  // A file that cannot be opened is not reported here; MakeCurrent tries it again on the first
  // read that needs it.
  if (openNow) OpenFiles();
}

YbxMp4MediaDataHandler::~YbxMp4MediaDataHandler() = default;

uint32_t YbxMp4MediaDataHandler::GetTimeScale() {
  return state_->streamInfo ? state_->streamInfo->GetTimeScale() : 0;
}

int64_t YbxMp4MediaDataHandler::GetDuration() {
  return state_->streamInfo ? static_cast<int64_t>(state_->streamInfo->GetDuration()) : 0;
}

uint32_t YbxMp4MediaDataHandler::GetLargestRecordSize() {
  return state_->streamInfo ? state_->streamInfo->GetLargestRecordSize() : 0;
}

uint64_t YbxMp4MediaDataHandler::GetSampleCount() {
  return state_->streamInfo ? state_->streamInfo->GetSampleCount() : 0;
}

uint64_t YbxMp4MediaDataHandler::GetSampleDuration(uint64_t sample) {
  YbxSampleRecord r;
  // A missing stream info and a failed lookup both give 0, which the caller cannot tell from a
  // stored 0.
  return state_->streamInfo && state_->streamInfo->GetRecordBySample(sample, &r) ? r.duration : 0;
}

uint64_t YbxMp4MediaDataHandler::GetSamplePresentTime(uint64_t sample) {
  YbxSampleRecord r;
  return state_->streamInfo && state_->streamInfo->GetRecordBySample(sample, &r) ? r.presentTime : 0;
}

YbxMediaStreamInfo* YbxMp4MediaDataHandler::GetMediaStreamInfo() { return state_->streamInfo.get(); }

// Uses the stream info without a check, so callers must have made sure that it exists. On a failed
// open the current file is left as it was.
bool YbxMp4MediaDataHandler::OpenSegment(uint32_t fileIndex) {
  YbxVAR path;
  // Only a location of kind 0 (a file) is opened; any other opens nothing
  // and is no failure.
  if (state_->streamInfo->GetLocation(fileIndex, path) != 0) {
    state_->currentFile.reset();
    state_->currentFileIndex = fileIndex;
    return true;
  }
  auto file = ybx_make_shared_helper<YbxDataHandler>();
  std::u16string_view text;
  // When the path is not text, the view stays empty and is passed to Open like that.
  if (path.Kind() == kYbxKindText) text = std::u16string_view(path.Cell()->text, path.Cell()->count);
  if (!file || !file->Open(text)) return false;
  // The current file and the map share one handler, so switching away keeps the file open.
  state_->currentFile = file;
  state_->currentFileIndex = fileIndex;
  state_->openFiles[fileIndex] = std::move(file);
  return true;
}

void YbxMp4MediaDataHandler::OpenFiles() {
  if (!state_->streamInfo) return;
  const uint32_t count = state_->streamInfo->GetEntryCount();
  // Results are ignored so that one bad entry does not stop the others. The last entry handled
  // decides which file is current.
  for (uint32_t i = 0; i < count; ++i) OpenSegment(i);
}

bool YbxMp4MediaDataHandler::MakeCurrent(uint32_t fileIndex) {
  // The index alone is not enough: after a location that is no file, the index is set while the
  // file is empty.
  if (state_->currentFile && state_->currentFileIndex == fileIndex) return true;
  // Cleared first so that a failed open cannot leave the previous file in use under the new index.
  // A true result can still come with no current file.
  state_->currentFile.reset();
  auto open = state_->openFiles.find(fileIndex);
  if (open != state_->openFiles.end()) {
    state_->currentFile = open->second;
    state_->currentFileIndex = fileIndex;
    return true;
  }
  return OpenSegment(fileIndex);
}

bool YbxMp4MediaDataHandler::ReadSamples(uint64_t first, uint32_t count, void* buffer, int32_t bufferSize,
                                         uint32_t* bytesRead) {
  YbxMediaStreamInfo* info = state_->streamInfo.get();
  if (info == nullptr || buffer == nullptr || count == 0 || bufferSize <= 0) return false;
  const uint64_t sampleCount = info->GetSampleCount();
  if (first >= sampleCount) return false;
  // Clamps without overflow: with 100 samples, first 90 and count 20, the 10 that remain are fewer
  // than asked for, so end is 100.
  const uint64_t end = count > sampleCount - first ? sampleCount : first + count;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t spaceLeft = static_cast<uint64_t>(bufferSize);
  uint32_t total = 0;
  bool result = true;
  uint64_t current = first;
  while (current < end) {
    YbxSampleRecord r;
    // The record must contain the current sample. That also guarantees progress, since its end
    // then lies beyond current.
    if (!info->GetRecordBySample(current, &r) || r.firstSample > current || r.sampleCount == 0 ||
        current - r.firstSample >= r.sampleCount) {
      result = false;
      break;
    }
    const uint64_t recordEnd = r.firstSample + r.sampleCount;
    // reserved1 carries the file index of the record. This return and the one after a failed read
    // leave bytesRead unset.
    if (!MakeCurrent(static_cast<uint32_t>(r.reserved1))) return false;
    if (!state_->currentFile) {
      // Samples without a file are skipped with no gap in the buffer, so later records follow
      // directly on what was copied before.
      current = recordEnd;
      continue;
    }
    // The samples of one record count as equal in size.
    const uint64_t each = r.size / r.sampleCount;
    uint64_t start = r.fileOffset;
    uint64_t length = r.size;
    // Trims the record to the samples wanted. Take a record of samples 10 to 14 with 500 bytes and
    // a request for 12 and 13: each is 100, the start moves on by 200, and the length falls to 300
    // and then, for sample 14, to 200.
    const uint64_t lead = current - r.firstSample;
    start += each * lead;
    length -= each * lead;
    if (recordEnd > end) length -= each * (recordEnd - end);
    // A record is not split to fill the buffer. What was copied before stays valid and is counted
    // in bytesRead, though the result is false.
    if (length > spaceLeft) {
      result = false;
      break;
    }
    // The cast loses nothing, as length is at most spaceLeft, which began as a positive 32-bit
    // signed value.
    if (!state_->currentFile->SeekTo(start) ||
        !state_->currentFile->ReadExactly(out, static_cast<uint32_t>(length))) {
      return false;
    }
    out += length;
    total += static_cast<uint32_t>(length);
    spaceLeft -= length;
    current = recordEnd;
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return result;
}

// Turns the record index into its sample range and leaves the work to ReadSamples. Unlike there,
// bytesRead must not be null.
bool YbxMp4MediaDataHandler::ReadRecord(uint64_t position, void* buffer, int32_t bufferSize, uint32_t* bytesRead) {
  YbxMediaStreamInfo* info = state_->streamInfo.get();
  if (info == nullptr || buffer == nullptr || bufferSize <= 0 || bytesRead == nullptr) return false;
  if (position >= info->GetRecordCount()) return false;
  YbxSampleRecord r;
  if (!info->GetRecordByIndex(position, &r) || r.sampleCount == 0) return false;
  return ReadSamples(r.firstSample, r.sampleCount, buffer, bufferSize, bytesRead);
}
