/*
 * Runs file streams against real files in temporary folders and checks returned counts, positions,
 * thrown codes and the bytes left on disk. Opening is tested first, as a table of mode, access and
 * expected code, followed by reads and writes relative to an origin, length changes and sharing
 * between streams. A failed open throws an unsigned number unless the caller asks for quiet, while
 * a refused read or write returns 0. Streams are closed or leave their scope before the file is
 * opened again for writing, because an open stream can keep others out. The last tests feed a
 * stream from an in-memory source and pin down what the base stream does by default.
 */
#include "app/foundation/CUFileStream.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/tests/FoundationTestFiles.h"

using foundation_test::ReadFile;
using foundation_test::TempFolder;
using foundation_test::Text;
using foundation_test::WriteFile;

namespace {

// The code an open throws, or nothing when it opens.
std::optional<unsigned> OpenCode(const CUSharedPtr<CUStringWin>& path, int mode, int access) {
  try {
    // The final false asks for a throw on failure. On success the stream is destroyed on return,
    // so the probe does not keep the file open for the caller's next attempt.
    CUFileStream stream(path, mode, access, false);
    return std::nullopt;
  } catch (unsigned int code) {
    return code;
  }
}

// An empty code means that the open must succeed.
struct OpenCase {
  const char* name;
  const char* file;  // "present" (10 bytes), "missing", "folder", "" (empty text)
  int mode;
  int access;
  std::optional<unsigned> code;
};

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, ChecksTheModeBeforeOpening) {
  TempFolder temp;
  WriteFile(temp / "present", "0123456789");
  mkdir((temp / "folder").c_str(), 0700);
  const std::string name = GetParam().file;
  // Empty text is passed on as it is; joined with the folder it would name the folder instead of
  // testing an empty path.
  const auto path = Text(name.empty() ? std::string() : temp / name);
  EXPECT_EQ(OpenCode(path, GetParam().mode, GetParam().access), GetParam().code);
  if (name == "present" && GetParam().code) {
    EXPECT_EQ(ReadFile(temp / "present"), "0123456789");  // a refused open changes nothing
  }
}

// Modes that create anew, append or truncate need write access and give 4 without it, even when
// the file exists. Open and truncate give 9 for a missing file, while open-or-create makes one
// even with read access. Mode 6 and access 3 are outside the accepted values and are refused with
// 4 as well.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenTable,
    ::testing::Values(OpenCase{"open_missing", "missing", kCUFileModeOpen, kCUFileAccessRead, 9u},
                      OpenCase{"open_present", "present", kCUFileModeOpen, kCUFileAccessRead, std::nullopt},
                      OpenCase{"create_new_present", "present", kCUFileModeCreateNew, kCUFileAccessWrite, 4u},
                      OpenCase{"create_new_missing", "missing", kCUFileModeCreateNew, kCUFileAccessWrite, std::nullopt},
                      OpenCase{"append_read_only", "present", kCUFileModeAppend, kCUFileAccessRead, 4u},
                      OpenCase{"create_read_only", "present", kCUFileModeCreate, kCUFileAccessRead, 4u},
                      OpenCase{"truncate_read_only", "present", kCUFileModeTruncate, kCUFileAccessRead, 4u},
                      OpenCase{"truncate_missing", "missing", kCUFileModeTruncate, kCUFileAccessWrite, 9u},
                      OpenCase{"open_or_create_missing", "missing", kCUFileModeOpenOrCreate, kCUFileAccessRead,
                               std::nullopt},
                      OpenCase{"unknown_mode", "present", 6, kCUFileAccessRead, 4u},
                      OpenCase{"unknown_access", "present", kCUFileModeOpen, 3, 4u},
                      OpenCase{"folder", "folder", kCUFileModeOpen, kCUFileAccessRead, 5u},
                      OpenCase{"empty_path", "", kCUFileModeOpen, kCUFileAccessRead, 1u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUFileStream, NoPathOrNoThrowGiveAClosedStream) {
  // An empty pointer gives 2, unlike empty text, which gives 1 in the table above.
  EXPECT_EQ(OpenCode(CUSharedPtr<CUStringWin>(), kCUFileModeOpen, kCUFileAccessRead), 2u);
  TempFolder temp;
  // With true as the last argument the failure is not thrown. The object exists but is closed, so
  // callers have to ask CanRead() before relying on it.
  CUFileStream quiet(Text(temp / "missing"), kCUFileModeOpen, kCUFileAccessRead, true);
  EXPECT_FALSE(quiet.CanRead());
  EXPECT_FALSE(quiet.CanSeek());
  char byte = 0;
  EXPECT_EQ(quiet.Read(&byte, 1, 0, 0), 0u);
  // The cast picks the constructor that takes a string pointer.
  CUFileStream bare(static_cast<CUStringWin*>(nullptr));
  EXPECT_FALSE(bare.CanRead());
}

TEST(CUFileStream, ModesThatEmptyOrKeepTheFile) {
  TempFolder temp;
  // Open-or-create keeps the 10 bytes, while create and truncate both bring the length to 0. The
  // braces end each stream before the next one opens the same file for writing.
  WriteFile(temp / "f", "0123456789");
  { CUFileStream s(Text(temp / "f"), kCUFileModeOpenOrCreate, kCUFileAccessReadWrite, false); EXPECT_EQ(s.GetLength(), 10); }
  { CUFileStream s(Text(temp / "f"), kCUFileModeCreate, kCUFileAccessWrite, false); EXPECT_EQ(s.GetLength(), 0); }
  // Refills the file that create has just emptied, so that truncate has something to remove.
  WriteFile(temp / "f", "0123456789");
  { CUFileStream s(Text(temp / "f"), kCUFileModeTruncate, kCUFileAccessWrite, false); EXPECT_EQ(s.GetLength(), 0); }
  EXPECT_EQ(ReadFile(temp / "f"), "");
}

TEST(CUFileStream, AppendStartsAtTheEnd) {
  TempFolder temp;
  WriteFile(temp / "f", "0123456789");
  CUFileStream s(Text(temp / "f"), kCUFileModeAppend, kCUFileAccessWrite, false);
  // Append puts the position at the old length, 10, so the two writes below land one after the
  // other behind the existing bytes.
  EXPECT_EQ(s.GetPosition(), 10);
  EXPECT_EQ(s.Write("ab", 2, 0, kCUStreamOriginCurrent), 2u);
  EXPECT_EQ(s.Write("c", 1, 0, kCUStreamOriginCurrent), 1u);
  s.Close();
  EXPECT_EQ(ReadFile(temp / "f"), "0123456789abc");
}

// The expected text also fixes the returned count, because the comparison builds its string from
// exactly that many bytes.
struct ReadCase {
  const char* name;
  std::int64_t offset;
  int origin;
  std::uint64_t count;
  std::string expected;
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, ReadsInsideTheWindow) {
  TempFolder temp;
  std::string bytes(100, '\0');
  // Byte i holds the letter at i modulo 26, so the letters read reveal the offset they came from.
  for (int i = 0; i < 100; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
  WriteFile(temp / "f", bytes);
  CUFileStream s(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessRead, false);
  // Gives the cases relative to the current position a known base of 50.
  s.Seek(50, kCUStreamOriginBegin);
  std::vector<char> buffer(200, '#');
  const std::uint64_t n = s.Read(buffer.data(), GetParam().count, GetParam().offset, GetParam().origin);
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(n)), GetParam().expected);
}

// From position 50, offset 2 reaches byte 52, and 52 modulo 26 is 0, hence AB. Offset 90 starts at
// M (90 modulo 26 is 12) and just 10 of the 100 requested bytes remain. Two before the end is byte
// 98, the letter U. A start before the file, an unknown origin or a count of 0 reads nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTable,
    ::testing::Values(ReadCase{"start", 0, kCUStreamOriginBegin, 3, "ABC"},
                      ReadCase{"tail_is_cut", 90, kCUStreamOriginBegin, 100, "MNOPQRSTUV"},
                      ReadCase{"at_the_length", 100, kCUStreamOriginBegin, 1, ""},
                      ReadCase{"from_current", 2, kCUStreamOriginCurrent, 2, "AB"},
                      ReadCase{"from_end", -2, kCUStreamOriginEnd, 5, "UV"},
                      ReadCase{"before_start", -1, kCUStreamOriginBegin, 5, ""},
                      ReadCase{"unknown_origin", 3, 7, 5, ""}, ReadCase{"nothing_asked", 0, kCUStreamOriginBegin, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CUFileStream, ReadsMoveThePosition) {
  TempFolder temp;
  WriteFile(temp / "f", "abcdef");
  CUFileStream s(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessRead, false);
  char buffer[4] = {};
  EXPECT_EQ(s.Read(buffer, 2, 0, kCUStreamOriginCurrent), 2u);
  EXPECT_EQ(s.Read(buffer, 2, 0, kCUStreamOriginCurrent), 2u);
  EXPECT_EQ(std::string(buffer, 2), "cd");
  EXPECT_EQ(s.GetPosition(), 4);
  // Seeking beyond the end is allowed and reported as asked; the read that follows finds nothing
  // there and returns 0.
  EXPECT_EQ(s.Seek(1000, kCUStreamOriginBegin), 1000);
  EXPECT_EQ(s.Read(buffer, 2, 0, kCUStreamOriginCurrent), 0u);
  EXPECT_EQ(s.Read(nullptr, 2, 0, kCUStreamOriginBegin), 0u);
}

TEST(CUFileStream, WritesExtendTheFileFirst) {
  TempFolder temp;
  WriteFile(temp / "f", std::string(100, 'x'));
  CUFileStream s(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessReadWrite, false);
  // Writes 100 bytes past the end of a 100-byte file. The length becomes 200 + 5 = 205, the
  // position follows the last byte written, and bytes 100 to 199 read as zeros.
  EXPECT_EQ(s.Write("hello", 5, 200, kCUStreamOriginBegin), 5u);
  EXPECT_EQ(s.GetLength(), 205);
  EXPECT_EQ(s.GetPosition(), 205);
  char back[5] = {};
  EXPECT_EQ(s.Read(back, 5, 200, kCUStreamOriginBegin), 5u);  // the window grew with the file
  s.Close();
  const std::string bytes = ReadFile(temp / "f");
  ASSERT_EQ(bytes.size(), 205u);
  EXPECT_EQ(bytes.substr(100, 100), std::string(100, '\0'));
  EXPECT_EQ(bytes.substr(200), "hello");
}

TEST(CUFileStream, RefusedWritesChangeNothing) {
  TempFolder temp;
  WriteFile(temp / "f", "0123456789");
  {
    CUFileStream reader(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessRead, false);
    EXPECT_EQ(reader.Write("zz", 2, 0, kCUStreamOriginBegin), 0u);
  }
  CUFileStream s(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessWrite, false);
  // Moves off the start so that the relative write below resolves to 4 - 5 = -1, before the file,
  // and is refused.
  s.Seek(4, kCUStreamOriginBegin);
  EXPECT_EQ(s.Write("zz", 2, 0, 3), 0u);  // unknown origin: never at offset 0
  EXPECT_EQ(s.Write("zz", 2, -5, kCUStreamOriginCurrent), 0u);
  EXPECT_EQ(s.Write(nullptr, 2, 0, kCUStreamOriginBegin), 0u);
  // Start plus count would overflow a signed 64-bit number, so the end must be checked without
  // adding first.
  EXPECT_EQ(s.Write("zz", 2, INT64_MAX, kCUStreamOriginBegin), 0u);
  // A refused write returns 0 but leaves the stream open; only after Close() does CanWrite() turn
  // false.
  EXPECT_TRUE(s.CanWrite());
  s.Close();
  EXPECT_FALSE(s.CanWrite());
  EXPECT_EQ(s.Write("zz", 2, 0, kCUStreamOriginBegin), 0u);
  EXPECT_EQ(ReadFile(temp / "f"), "0123456789");
}

TEST(CUFileStream, SetLengthWithoutWriteRightClosesTheStream) {
  TempFolder temp;
  WriteFile(temp / "f", "0123456789");
  CUFileStream s(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessRead, false);
  // Without the right to write, the call does not throw: it closes the stream and leaves the file
  // at 10 bytes. That also lets go of the file, so the writer below can open it while this object
  // is still in scope.
  s.SetLength(3);
  EXPECT_FALSE(s.CanRead());
  EXPECT_EQ(ReadFile(temp / "f"), "0123456789");
  CUFileStream w(Text(temp / "f"), kCUFileModeOpen, kCUFileAccessReadWrite, false);
  w.SetLength(3);
  EXPECT_TRUE(w.CanRead());
  char buffer[10] = {};
  // After shrinking to 3 bytes the readable range shrinks too, so a request for 10 returns 3.
  EXPECT_EQ(w.Read(buffer, 10, 0, kCUStreamOriginBegin), 3u);
}

TEST(CUFileStream, ReadersShareAndWritersExcludeEveryone) {
  TempFolder temp;
  WriteFile(temp / "f", "data");
  const auto path = Text(temp / "f");
  {
    CUFileStream reader(path, kCUFileModeOpen, kCUFileAccessRead, false);
    // A second reader is let in, but both attempts to write are refused with 4. All the streams
    // belong to one process, so exclusion has to work between single opens and not just between
    // processes.
    EXPECT_EQ(OpenCode(path, kCUFileModeOpen, kCUFileAccessRead), std::nullopt);
    EXPECT_EQ(OpenCode(path, kCUFileModeOpen, kCUFileAccessWrite), 4u);
    EXPECT_EQ(OpenCode(path, kCUFileModeCreate, kCUFileAccessWrite), 4u);
  }
  EXPECT_EQ(ReadFile(temp / "f"), "data");  // the refused create emptied nothing
  {
    CUFileStream writer(path, kCUFileModeOpen, kCUFileAccessWrite, false);
    EXPECT_EQ(OpenCode(path, kCUFileModeOpen, kCUFileAccessRead), 4u);
  }
  // The writer's scope has ended, so its claim on the file must be gone and a new writer gets in.
  EXPECT_EQ(OpenCode(path, kCUFileModeOpen, kCUFileAccessWrite), std::nullopt);
}

TEST(CUFileStream, AFifoIsRefusedWithoutWaiting) {
  TempFolder temp;
  ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0600), 0);
  // On POSIX a plain blocking open of a FIFO for reading waits until a writer appears. None ever
  // does here, so such an open would hang the test instead of giving 4.
  EXPECT_EQ(OpenCode(Text(temp / "pipe"), kCUFileModeOpen, kCUFileAccessRead), 4u);
}

// A source of bytes in memory that can be told to fail after some reads.
class MemorySource : public CUSourceStream {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  // The failure check comes before any copying, so a failing call leaves buffer, count and
  // position untouched. At the end of the bytes it succeeds with a count of 0. The position must
  // not exceed the size, because the remainder is an unsigned difference.
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    if (failAfter_ == 0) return false;
    if (failAfter_ > 0) --failAfter_;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *read = static_cast<std::uint32_t>(n);
    return true;
  }
  bool GetPosition(std::uint64_t* position) override {
    *position = position_;
    return true;
  }
  bool SetPosition(std::uint64_t position) override {
    position_ = static_cast<std::size_t>(position);
    return true;
  }
  int failAfter_ = -1;  // reads that succeed before one fails; -1 never
  // Public so that a test can start in the middle and later see where the source was left.
  std::size_t position_ = 0;

 private:
  std::string bytes_;
};

TEST(CUStream, WriteFromIStreamCopiesInPiecesAndPutsTheSourceBack) {
  TempFolder temp;
  // Copying starts at 5, so 9 MiB remain: two full pieces of 4 MiB and a last one of 1 MiB, which
  // covers both the repeat and the short piece.
  std::string bytes((9u << 20) + 5, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  MemorySource source(bytes);
  source.position_ = 5;
  CUFileStream s(Text(temp / "out"), kCUFileModeCreate, kCUFileAccessWrite, false);
  EXPECT_EQ(s.WriteFromIStream(&source, 0, kCUStreamOriginBegin), bytes.size() - 5);
  // The source is put back to where it stood before the call, not to its beginning.
  EXPECT_EQ(source.position_, 5u);
  s.Close();
  EXPECT_EQ(ReadFile(temp / "out"), bytes.substr(5));

  MemorySource failing(bytes);
  failing.failAfter_ = 1;
  CUFileStream t(Text(temp / "out2"), kCUFileModeCreate, kCUFileAccessWrite, false);
  EXPECT_EQ(t.WriteFromIStream(&failing, 0, kCUStreamOriginBegin), 0x400000u);  // one piece, then the failure
  // A null source is accepted and copies nothing.
  EXPECT_EQ(t.WriteFromIStream(nullptr, 0, kCUStreamOriginBegin), 0u);
}

// The base class refuses by throwing from reads, writes and seeks, so a derived stream has to
// override what it supports.
TEST(CUStream, TheBaseStreamSupportsNothing) {
  CUSharedPtr<CUStream> base(new CUStream());
  char byte = 0;
  EXPECT_FALSE(base->CanRead());
  EXPECT_THROW(base->Read(&byte, 1, 0, 0), unsigned int);
  EXPECT_THROW(base->Write(&byte, 1, 0, 0), unsigned int);
  try {
    base->Seek(0, 0);
  } catch (unsigned int code) {
    EXPECT_EQ(code, 5u);
  }
  MemorySource source("abc");
  // Copying from a source reports 0 bytes here instead of throwing as a direct write does.
  EXPECT_EQ(base->WriteFromIStream(&source, 0, 0), 0u);
}

TEST(CUStream, ResetStateZeroesTheNumbers) {
  TempFolder temp;
  WriteFile(temp / "f", "0123456789");
  // Append on a 10-byte file starts with length and position at 10, so the zeros below can come
  // only from the reset.
  CUFileStream s(Text(temp / "f"), kCUFileModeAppend, kCUFileAccessReadWrite, false);
  s.ResetState();
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetPosition(), 0);
  char byte = 0;
  EXPECT_EQ(s.Read(&byte, 1, 0, kCUStreamOriginBegin), 0u);  // the window is empty now
}

}  // namespace
