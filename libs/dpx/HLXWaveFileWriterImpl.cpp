/*
 * Builds a PCM WAV file of a frame count fixed in advance. Open checks the format and size limits
 * and positions a temporary file past the header space, Write appends whole frames up to the
 * declared count, and Finish supplies what is still needed before moving the result to its target.
 * The open stream doubles as the state: Write and Finish refuse to work without it, and errors
 * while writing drop it along with the temporary file. A writer serves one successful Open,
 * followed by any number of writes and one Finish.
 */
#include "libs/dpx/HLXWaveFileWriterImpl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileTransfer.h"
#include "platform/text/Text.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFF;
constexpr std::size_t kSilenceBlock = 1 << 16;

// These shapes give frames of 4, 2 or 3 bytes, so later divisions by the block size never meet
// zero.
bool IsAcceptedShape(const HLXWaveFileWriter::Param& p) {
  if (p.nSamplesPerSec != kRate) return false;
  if (p.nChannels == 2) return p.wBitsPerSample == 16;
  if (p.nChannels == 1) return p.wBitsPerSample == 16 || p.wBitsPerSample == 24;
  return false;
}

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 would otherwise give an empty folder name for a path such as "/a.wav".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

HLXWaveFileWriter::HLXWaveFileWriter() = default;
HLXWaveFileWriter::HLXWaveFileWriter(const HLXWaveFileWriter&) = default;
HLXWaveFileWriter& HLXWaveFileWriter::operator=(const HLXWaveFileWriter&) { return *this; }
HLXWaveFileWriter::~HLXWaveFileWriter() = default;

// Gives null when memory runs out; otherwise the caller owns the writer.
HLXWaveFileWriter* HLXWaveFileWriter::CreateWriter() { return new (std::nothrow) HLXWaveFileWriterImpl(); }

HLXWaveFileWriterImpl::HLXWaveFileWriterImpl() = default;

// An unfinished temporary file goes with the writer.
HLXWaveFileWriterImpl::~HLXWaveFileWriterImpl() {
  if (file_) Discard();
}

// The stream is released before its file is deleted. With file_ empty, later Write and Finish
// calls return false and the destructor has nothing left to remove.
void HLXWaveFileWriterImpl::Discard() {
  file_.reset();
  if (!temporaryPath_.empty()) DeleteTemporaryFile(temporaryPath_);
}

bool HLXWaveFileWriterImpl::Open(const Param& param, const char16_t* targetPath) {
  if (used_ || targetPath == nullptr) return false;
  if (!IsAcceptedShape(param)) {
    DebugPrint("Unsupported Param \n");
    DebugPrint("nChannels = %u \n", unsigned{param.nChannels});
    DebugPrint("wBitsPerSample = %u \n", unsigned{param.wBitsPerSample});
    DebugPrint("nSamplesPerSec = %u \n", param.nSamplesPerSec);
    return false;
  }
  const uint64_t block = uint64_t{param.nChannels} * (param.wBitsPerSample / 8);
  // Dividing first keeps the multiplication below from overflowing. With the 36 header bytes
  // added, 16-bit stereo can hold at most 1073741814 frames: 4294967256 data bytes give a RIFF
  // size of 4294967292, and one more frame passes the 32-bit limit.
  if (param.nTotalFrames > kMaxRiffSize / block) return false;
  const uint64_t dataSize = param.nTotalFrames * block;
  // The RIFF size counts the 36 header bytes after it and the pad byte of
  // an odd data chunk.
  if (dataSize + (dataSize & 1) + 36 > kMaxRiffSize) return false;

  std::string target;
  try {
    target = hlx::text::Utf16ToUtf8(targetPath);
  } catch (...) {
    return false;
  }
  if (target.empty()) return false;

  std::string temporary;
  if (!MakeTemporaryFile(temporary)) return false;
  std::unique_ptr<CUtlFileStream> file(new (std::nothrow) CUtlFileStream());
  if (!file || !file->OpenForWriting(temporary)) {  // the stream reports "Open Error \n"
    DeleteTemporaryFile(temporary);
    return false;
  }
  if (!file->Seek(kHeaderSize)) {
    DebugPrint("Seek Error \n");
    file.reset();
    DeleteTemporaryFile(temporary);
    return false;
  }
  // Members change only after every step that can fail, so a refused Open may be tried again.
  // After a success the flag stays set, even once the file is finished or discarded.
  used_ = true;
  param_ = param;
  targetPath_ = std::move(target);
  temporaryPath_ = std::move(temporary);
  file_ = std::move(file);
  framesWritten_ = 0;
  return true;
}

// Frames beyond the declared total are ignored and still count as success. Leftover bytes are not
// kept for the next call: 10 bytes of 16-bit stereo store 2 frames and lose the last 2 bytes, so
// callers should pass whole frames. A null pointer fails only when there is at least one frame to
// take.
bool HLXWaveFileWriterImpl::Write(const void* samples, std::size_t length) {
  if (!file_) return false;
  if (framesWritten_ >= param_.nTotalFrames) return true;
  const uint32_t block = BlockSize();
  uint64_t frames = length / block;  // a trailing partial frame is dropped
  if (frames == 0) return true;
  if (samples == nullptr) return false;
  frames = std::min<uint64_t>(frames, param_.nTotalFrames - framesWritten_);
  const uint64_t bytes = frames * block;

  const void* out = samples;
  std::vector<uint8_t> swapped;
  const uint16_t width = param_.wBitsPerSample / 8;
  // The caller's buffer is const, so the swap works on a copy. Exchanging the outer bytes reverses
  // both widths, as the middle byte of a 24-bit sample stays put: 12 34 56 becomes 56 34 12.
  if (param_.bBigEndian != 0 && (width == 2 || width == 3)) {
    try {
      swapped.assign(static_cast<const uint8_t*>(samples), static_cast<const uint8_t*>(samples) + bytes);
    } catch (...) {
      Discard();
      return false;
    }
    for (uint64_t i = 0; i + width <= bytes; i += width) std::swap(swapped[i], swapped[i + width - 1]);
    out = swapped.data();
  }
  if (!file_->Write(out, bytes)) {
    DebugPrint("Write Error \n");
    Discard();
    return false;
  }
  framesWritten_ += frames;
  return true;
}

bool HLXWaveFileWriterImpl::WriteHeader() {
  // The narrowing loses nothing, because Open bounded the total and Write never goes past it.
  const uint32_t dataSize = static_cast<uint32_t>(framesWritten_ * BlockSize());
  const uint32_t pad = dataSize & 1;
  uint8_t riff[12];
  std::memcpy(riff, "RIFF", 4);
  // Three frames of 24-bit mono make 9 data bytes and 1 pad byte, so this field is 46 and the file
  // is 54 bytes long. The data chunk's own size stays 9, without the pad.
  PutU32(riff + 4, dataSize + pad + 36);
  std::memcpy(riff + 8, "WAVE", 4);
  uint8_t fmtChunk[8];
  std::memcpy(fmtChunk, "fmt ", 4);
  PutU32(fmtChunk + 4, 16);
  uint8_t format[16];
  PutU16(format, 1);  // PCM
  PutU16(format + 2, param_.nChannels);
  PutU32(format + 4, param_.nSamplesPerSec);
  // Bytes per second; 16-bit stereo gives 2 * 2 * 48000 = 192000.
  PutU32(format + 8, (param_.wBitsPerSample / 8) * uint32_t{param_.nChannels} * param_.nSamplesPerSec);
  PutU16(format + 12, static_cast<uint16_t>(BlockSize()));
  PutU16(format + 14, param_.wBitsPerSample);
  uint8_t dataChunk[8];
  std::memcpy(dataChunk, "data", 4);
  PutU32(dataChunk + 4, dataSize);

  // The end is noted before going back to 0 so the position can be restored afterwards. The four
  // blocks written between are 12 + 8 + 16 + 8 = 44 bytes and fill the gap exactly; a longer
  // header would overwrite samples.
  uint64_t end = 0;
  if (!file_->GetLength(&end) || !file_->Seek(0)) {
    DebugPrint("Seek(0) Error \n");
    return false;
  }
  if (!file_->Write(riff, sizeof riff)) {
    DebugPrint("Write(RIFFLIST) Error \n");
    return false;
  }
  if (!file_->Write(fmtChunk, sizeof fmtChunk)) {
    DebugPrint("Write(RIFFCHUNK_fmt) Error \n");
    return false;
  }
  if (!file_->Write(format, sizeof format)) {
    DebugPrint("Write(PCMWAVEFORMAT) Error \n");
    return false;
  }
  if (!file_->Write(dataChunk, sizeof dataChunk)) {
    DebugPrint("Write(RIFFCHUNK_data) Error \n");
    return false;
  }
  if (!file_->Seek(end)) {
    DebugPrint("Seek(End) Error \n");
    return false;
  }
  return true;
}

bool HLXWaveFileWriterImpl::PlaceAtTarget() {
  // "Same drive" is the same file system: a rename there, a copy elsewhere;
  // an existing target is never replaced.
  struct stat from {};
  struct stat to {};
  // Both paths are examined before the move, while the temporary file is still in place. The
  // answer only selects the error message; MoveFile gets the same arguments either way.
  const bool sameDevice = ::stat(temporaryPath_.c_str(), &from) == 0 &&
                          ::stat(FolderOf(targetPath_).c_str(), &to) == 0 && from.st_dev == to.st_dev;
  const hlx::fs::TransferResult moved = hlx::fs::MoveFile(temporaryPath_, targetPath_, false, {});
  if (moved == hlx::fs::TransferResult::Done) return true;
  // The error code is taken before DebugPrint runs, since later calls may change errno.
  const unsigned code = moved == hlx::fs::TransferResult::Exists ? EEXIST : static_cast<unsigned>(errno);
  if (sameDevice) {
    DebugPrint("MoveFile Error : %u \n", code);
  } else {
    DebugPrint("CopyFile Error : %u \n", code);
  }
  DeleteTemporaryFile(temporaryPath_);
  return false;
}

bool HLXWaveFileWriterImpl::Finish() {
  if (!file_) return false;
  if (framesWritten_ < param_.nTotalFrames) {
    std::vector<uint8_t> silence;
    try {
      // Rounded down to whole frames so that Write takes the full block: for 3-byte frames, 65536
      // becomes 65535, or 21845 frames.
      silence.assign(kSilenceBlock - kSilenceBlock % BlockSize(), 0);
    } catch (...) {
      Discard();
      return false;
    }
    // Write advances framesWritten_ by at least one frame on each successful pass, which ends the
    // loop. When it fails it has already discarded the file.
    while (file_ && framesWritten_ < param_.nTotalFrames) {
      const uint64_t missing = (param_.nTotalFrames - framesWritten_) * BlockSize();
      if (!Write(silence.data(), static_cast<std::size_t>(std::min<uint64_t>(missing, silence.size())))) return false;
    }
  }
  // The pad byte goes straight to the stream and not through Write, so it is not counted as sample
  // data. It must follow the last sample, before WriteHeader moves the position.
  const uint64_t dataSize = framesWritten_ * BlockSize();
  if ((dataSize & 1) != 0) {
    const uint8_t pad = 0;
    if (!file_->Write(&pad, 1)) {
      DebugPrint("Write Error \n");
      Discard();
      return false;
    }
  }
  // Placed only once every byte is on the disk and the close reported no
  // error; the sound file the user gets has the mode of an ordinary file.
  if (!WriteHeader() || !file_->Sync() || ::fchmod(file_->Descriptor(), hlx::fs::OrdinaryFileMode()) != 0 ||
      !file_->Close()) {
    DebugPrint("Write Error \n");
    Discard();
    return false;
  }
  // From here the destructor no longer removes the temporary file; PlaceAtTarget deletes it if the
  // move fails.
  file_.reset();
  return PlaceAtTarget();
}
