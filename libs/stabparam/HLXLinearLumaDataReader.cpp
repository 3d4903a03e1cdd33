/*
 * Plays back a headerless file of float frames as if it were a movie, and writes such files from
 * any other frame reader. Open checks the file and derives the frame count from its size, since
 * nothing in the file states it; readFrame then turns a frame index into a byte offset and reads
 * with pread, so frames can be asked for in any order. The write path pulls frames one at a time
 * and appends them to the output. The stabilisation entry point wraps a luma file in this reader
 * and passes it to the common run, which leaves its result in a temporary CSV.
 */
#include "libs/stabparam/HLXLinearLumaDataReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libs/kpmatch/XMat.h"
#include "libs/stabparam/StabFiles.h"
#include "platform/text/Text.h"
#include "platform/debug/Debug.h"

namespace hlx::stab {

namespace {

constexpr int kFloatImage = 5;  // one channel of 32-bit floats
constexpr std::uint64_t kMaxTextLength = 0x7FFFFFFF;

// One pread may deliver fewer bytes than asked for, so the loop goes on from where the last call
// ended. An interrupted call is repeated; a return of 0 means the file ended before size bytes
// were read and counts as a failure. The descriptor's own position is neither used nor moved.
bool ReadAllAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Handles short and interrupted writes as ReadAllAt does for reads, but writes at the descriptor's
// current position, so successive calls put one frame directly after another.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct ReaderDeleter {
  void operator()(HLXReader* reader) const { delete reader; }
};

}  // namespace

std::unique_ptr<HLXLinearLumaDataReader> HLXLinearLumaDataReader::Open(const std::u16string& path,
                                                                       std::int32_t width, std::int32_t height,
                                                                       double frameRate) {
  if (width < 1 || height < 1) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it. fd_ stays -1 until the file
  // has passed its checks, which is why the failure path below closes the descriptor itself
  // instead of leaving it to the destructor.
  std::unique_ptr<HLXLinearLumaDataReader> reader(new HLXLinearLumaDataReader());
  reader->path_ = path;
  reader->width_ = width;
  reader->height_ = height;
  reader->frameRate_ = frameRate;
  const std::string file = hlx::text::Utf16ToUtf8(path);
  // O_NONBLOCK keeps the open from waiting when the path names a pipe without a writer; the
  // regular file check below then turns such a path away.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return nullptr;
  }
  reader->fd_ = fd;
  reader->fileSize_ = static_cast<std::uint64_t>(info.st_size);
  // At most 2^31 x 2^31 x 4 bytes a frame: the product fits 64 bits.
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
  // The division drops an incomplete last frame. At 1920 x 1080 a frame takes 8294400 bytes, so a
  // file of 20000000 bytes holds 2 frames and its last 3411200 bytes are never read. An empty file
  // opens with 0 frames.
  reader->frameCount_ = reader->fileSize_ / frameBytes;
  return reader;
}

HLXLinearLumaDataReader::~HLXLinearLumaDataReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::int32_t HLXLinearLumaDataReader::getChannelFormat(std::int32_t index) {
  if (index < 0) return 1;
  return index == 0 ? kFloatImage : -1;
}

std::int32_t HLXLinearLumaDataReader::readFrame(std::int32_t index, tu::IImg* image) {
  // The index is checked before the image, so a caller that passes both a bad index and no image
  // gets kReaderNoSuchFrame.
  if (index < 0 || static_cast<std::uint64_t>(index) >= frameCount_) return kReaderNoSuchFrame;
  hlx::debug::Output(hlx::text::Format("HLXLinearLumaDataReader::read frameIndex=%d\n", index));
  if (image == nullptr) return kReaderWrongType;
  if (image->type() != kFloatImage) return kReaderFrameFailed;
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4u;
  if (rowBytes > static_cast<std::size_t>(INT32_MAX)) return kReaderFrameFailed;  // no image row holds it
  // An image without pixels is allocated here with packed rows, but its type must already be set,
  // because the check above refuses it otherwise. An image that has pixels is kept and must match
  // the frame size exactly.
  if (image->data() == nullptr) {
    image->create(height_, width_, kFloatImage, static_cast<int>(rowBytes));
    if (image->data() == nullptr) return kReaderFrameFailed;
  }
  if (image->rows() != height_ || image->cols() != width_) return kReaderFrameFailed;
  const int step = image->step(true);
  if (step < 0 || static_cast<std::size_t>(step) < rowBytes) return kReaderFrameFailed;
  // Row by row, so that an image with padded rows gets the file's packed rows.
  auto* out = static_cast<std::uint8_t*>(image->data());
  // The index is below frameCount_, so this offset stays within the file size and cannot overflow.
  // Frame 2 at 1920 x 1080 starts at 2 * 1080 * 7680 = 16588800.
  const std::uint64_t first = static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(height_) * rowBytes;
  for (std::int32_t y = 0; y < height_; ++y) {
    if (!ReadAllAt(fd_, out + static_cast<std::size_t>(y) * static_cast<std::size_t>(step), rowBytes,
                   first + static_cast<std::uint64_t>(y) * rowBytes)) {
      return kReaderFrameFailed;
    }
  }
  return kReaderSucceeded;
}

bool HLXLinearLumaDataReader::getFilePath(char16_t* buffer, std::uint64_t length) {
  if (buffer == nullptr || length == 0) return false;
  if (length > kMaxTextLength) {
    buffer[0] = u'\0';
    return false;
  }
  // The strict comparison leaves room for the terminator: a path of 10 characters fits a length of
  // 11, while a length of 10 gets 9 characters, the terminator and false.
  const bool fits = path_.size() < length;
  const std::size_t copied = fits ? path_.size() : static_cast<std::size_t>(length - 1);
  path_.copy(buffer, copied);
  buffer[copied] = u'\0';
  return fits;
}

// The output file is not created until the movie has opened. The first failing frame ends the loop
// and its code is returned as it is; frames written before it stay in the file.
std::int32_t WriteLinearLumaDataFile(const ReaderMaker& makeReader, const char16_t* moviePath,
                                     const char* outputPath, std::int64_t frameCount) {
  std::unique_ptr<HLXReader, ReaderDeleter> reader(makeReader && moviePath != nullptr ? makeReader(moviePath)
                                                                                       : nullptr);
  if (reader == nullptr || !reader->isOpened()) return kStabMovieNotOpened;
  const std::string output = outputPath != nullptr ? outputPath : "";
  if (!output.empty()) MakeFolderOfPath(output);
  const int fd = output.empty() ? -1 : OpenOutputFile(output);
  if (fd < 0) return kStabOutputFailed;
  const std::uint64_t n = frameCount >= 1 ? static_cast<std::uint64_t>(frameCount) : reader->getFrameCount();
  std::int32_t result = kStabSucceeded;
  for (std::uint64_t i = 0; i < n && result == kStabSucceeded; ++i) {
    // readFrame takes a signed 32-bit index, so a larger count ends here instead of wrapping to a
    // negative index.
    if (i > static_cast<std::uint64_t>(INT32_MAX)) {
      result = kReaderNoSuchFrame;
      break;
    }
    zve::XMatM image;
    // The image is also a tu::IImg, which has a type() method, so the qualifier picks the field.
    // It must be set before the call because a reader such as the one above refuses an image of
    // another type.
    image.XMat::type = kFloatImage;
    const std::int32_t r = reader->readFrame(static_cast<std::int32_t>(i), &image);
    if (r != 0) {
      result = r;
      break;
    }
    const std::size_t bytes = static_cast<std::size_t>(image.rows()) * static_cast<std::size_t>(image.step(true));
    if (!WriteAll(fd, image.data(), bytes)) result = kStabOutputFailed;
  }
  ::close(fd);
  return result;
}

std::int32_t MakeStabParamFromLumaDataFile(const StabCoreEntryPoints& core, const char16_t* lumaPath,
                                           std::int32_t width, std::int32_t height, double frameRate,
                                           const char* frameMetadataPath, const char* lensPath,
                                           const char* paramPath, HLXStabProgressCallback progress, void* context,
                                           char* result, std::uint64_t resultSize) {
  if (lumaPath == nullptr) return kStabMovieNotOpened;
  std::unique_ptr<HLXLinearLumaDataReader> reader = HLXLinearLumaDataReader::Open(lumaPath, width, height, frameRate);
  if (reader == nullptr) return kStabMovieNotOpened;
  StabRunRequest request;
  // The luma file stands in for the movie in the request, with its reader passed beside it. Null
  // texts are handed on as empty ones.
  request.moviePath = lumaPath;
  request.lensPath = lensPath != nullptr ? lensPath : "";
  request.paramPath = paramPath != nullptr ? paramPath : "";
  request.frameMetadataPath = frameMetadataPath != nullptr ? frameMetadataPath : "";
  request.progress = progress;
  request.context = context;
  if (!MakeTemporaryName(".csv", request.resultPath)) return kStabStopped;
  StabPerfCounter calcStab;
  const std::int32_t r = RunStabilization(core, *reader, request, calcStab);
  reader.reset();
  if (r != 0) return r;
  // The run is complete by now, so a buffer that is too small changes only the returned code, not
  // the work done.
  return CopyResultPath(request.resultPath, result, resultSize) ? kStabSucceeded : kStabResultPathTooLong;
}

}  // namespace hlx::stab
