/*
 * Merges queued sections into an enciphered side-car and replaces the file as a whole. SetData
 * only collects sections in memory; Commit reads and deciphers the present file through the reader
 * base class, lays the queued sections over what it held and passes the result to writeCore. That
 * serialises and enciphers the sections, writes header and body to a temporary file and puts it in
 * place of the old one. ReadExisting must run before writeCore, because it also records the old
 * file's permission bits for the new one.
 */
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/text/Text.h"

namespace {

using namespace hlx::mediainfo;

// Shifting out the low byte first gives little-endian output on any host: 0x00010000 becomes 00 00
// 01 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Owns one descriptor and closes it on every way out of a scope; a negative one stands for a
// failed open and is left alone.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  // Closes now; false when the close reports an error.
  bool Close() {
    const int fd = fd_;
    // Given up before closing, so the destructor cannot close the same number again after the
    // system has handed it to another open.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

HLXLibCryptedFileWriter::HLXLibCryptedFileWriter(const char16_t* path)
    : HLXLibCryptedFileWriter(path, LoadSidecarCipher()) {}

// The reader base and crypt_ get the same cipher, so sections read from the old file are written
// back under the pair that opened them.
HLXLibCryptedFileWriter::HLXLibCryptedFileWriter(const char16_t* path, const SidecarCipher& cipher)
    : HLXLibCryptedFileReader(path, cipher), path_(hlx::text::Utf16ToUtf8(path ? path : u"")), crypt_(cipher) {}

HLXLibCryptedFileWriter::~HLXLibCryptedFileWriter() = default;

// The first section queued for an id wins. The queue is not emptied by Commit, so an id stays
// taken for the life of the writer.
bool HLXLibCryptedFileWriter::SetData(std::uint32_t id, std::uint32_t version, std::vector<std::uint8_t> data) {
  if (queued_.contains(id)) {
    DebugPrint("HLXLibCryptedFileWriter::SetData Error : dataID=%s, dataVersion=0x%08X, data size=%zu \n",
               hlx::optra::SectionIdText(id).c_str(), version, data.size());
    return false;
  }
  queued_.emplace(id, Section{version, std::move(data)});
  return true;
}

HLXLibCryptedFileWriter::Existing HLXLibCryptedFileWriter::ReadExisting(SectionMap& sections) {
  sections.clear();
  existingMode_ = 0;
  ScopedFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  // Only ENOENT means there is nothing to keep. Any other failure, such as a denied permission,
  // may hide stored sections, so Commit has to stop rather than overwrite them.
  if (fd.get() < 0) return errno == ENOENT ? Existing::Missing : Existing::Unreadable;
  struct stat status{};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Existing::Unreadable;
  // Recorded before the contents are judged, so a file that turns out to be no valid side-car
  // still hands its mode on.
  existingMode_ = status.st_mode & 07777;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // Larger than any side-car the reader takes: not one of ours.
  if (size > kSidecarMaximumSize) return Existing::Replace;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  // A read may return fewer bytes than asked for, or be interrupted by a signal, so it is repeated
  // until the buffer is full or the file ends.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Existing::Unreadable;
    if (n == 0) break;  // shorter than it said: what is there is judged
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the zero-filled tail if the file shrank after fstat, so that the parser sees only
  // bytes that were read.
  bytes.resize(done);
  if (!LoadFromBytes(bytes)) return Existing::Replace;
  for (const std::uint32_t id : GetIds()) {
    Section section;
    if (GetData(id, section.version, section.data)) sections.emplace(id, std::move(section));
  }
  return Existing::Sections;
}

bool HLXLibCryptedFileWriter::Commit() {
  try {
    SectionMap sections;
    if (ReadExisting(sections) == Existing::Unreadable) {
      DebugPrint("HLXLibCryptedFileWriter::Commit Error : the side-car exists but cannot be read \n");
      return false;
    }
    // Queued sections go in last and so win: a file holding A and B with new A and C queued ends
    // up with the new A, the old B and C.
    for (const auto& [id, section] : queued_) sections[id] = section;
    return writeCore(sections);
  } catch (...) {
    return false;
  }
}

// The map iterates in ascending id order, so equal sections give equal plain bytes whatever order
// they were queued in. Each section takes 16 bytes plus its data.
std::vector<std::uint8_t> HLXLibCryptedFileWriter::SerialiseSections(const SectionMap& sections) {
  std::vector<std::uint8_t> plain;
  for (const auto& [id, section] : sections) {
    PutU32(plain, id);
    PutU32(plain, section.version);
    PutU64(plain, section.data.size());
    plain.insert(plain.end(), section.data.begin(), section.data.end());
  }
  return plain;
}

bool HLXLibCryptedFileWriter::writeCore(const SectionMap& sections) {
  if (sections.empty()) {
    DebugPrint("Error : dataMap is empty \n");
    return false;
  }
  for (const auto& [id, section] : sections)
    DebugPrint("HLXLibCryptedFileWriter::writeCore : dataID=%s, data size=%zu \n",
               hlx::optra::SectionIdText(id).c_str(), section.data.size() + kSidecarSectionHeadSize);
  const std::vector<std::uint8_t> plain = SerialiseSections(sections);
  std::vector<std::uint8_t> body;
  if (!crypt_.Encrypt(plain.data(), plain.size(), body)) {
    DebugPrint("Error  encryptData failed \n");
    return false;
  }
  DebugPrint("HLXLibCryptedFileWriter::writeCore : plainData size=%zu, encryptedData size=%zu \n", plain.size(),
             body.size());

  std::vector<std::uint8_t> header;
  PutU32(header, kSidecarCode);  // the bytes "LXLH"
  PutU32(header, kSidecarVersion);
  // This is the enciphered size, which includes the padding, so the header can only be built after
  // Encrypt.
  PutU64(header, body.size());
  header.resize(kSidecarHeaderSize, 0);  // reserved

  // Written beside the clip under a temporary name and renamed into place
  // once on the disk: an existing side-car keeps its mode, a new one gets an
  // ordinary file's.
  std::string temporary;
  ScopedFd fd(hlx::fs::CreateTemporaryBeside(path_, temporary));
  bool written = fd.get() >= 0;
  written = written && WriteChunk(fd.get(), header) && WriteChunk(fd.get(), body);
  // Close stands first so that it runs even after a failed write, and an error it reports counts
  // as a failed write too.
  written = fd.Close() && written;
  // The mask drops execute and set-id bits: a file of mode 0755 is replaced by one of mode 0644.
  const mode_t mode = existingMode_ != 0 ? static_cast<mode_t>(existingMode_ & 0666) : hlx::fs::OrdinaryFileMode();
  if (written) written = hlx::fs::PlaceTemporary(temporary, path_, mode, true) == hlx::fs::ReplaceResult::Done;
  else if (!temporary.empty()) ::unlink(temporary.c_str());
  if (!written) {
    DebugPrint("Error  writeFile failed \n");
    return false;
  }
  return true;
}

// A write may take only part of the bytes, so the rest is offered again. A result of 0 counts as
// failure, which keeps the loop from spinning without progress.
bool HLXLibCryptedFileWriter::WriteChunk(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace hlx::optra {

std::string SectionIdText(std::uint32_t id) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    // The top byte comes first, so 0x53746162 reads "Stab", although PutU32 stores the same id
    // lowest byte first. Bytes from 0x80 up fail the printable test whether char is signed or not.
    const auto c = static_cast<char>(id >> (24 - 8 * i));
    text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

bool HasStabParamSidecar(const char16_t* clipPath, std::int32_t mode) {
  if (mediainfo::StabSectionOfMode(mode) == 0) return false;
  // The count is checked against the section's size only; the clip's frame
  // count is not asked for here.
  return mediainfo::HasStabParamSidecar(clipPath, mode, 0);
}

}  // namespace hlx::optra
