/*
 * Opens a module file, finds a note with a fixed owner and type in its ELF tables and splits the
 * note's descriptor into four 16-bit numbers. GetFileVersionNumbers drives the search and turns a
 * failure into a console message. FindVersionNote checks the ELF header and tries the program
 * headers first, then the section headers, handing the note tables to FindNoteIn. Offsets and
 * sizes come from the file, so they are compared with its length before use.
 */
#include "libs/optra/params/ModuleVersion.h"

#include "libs/optra/params/ScopedFd.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx::optra {
namespace {

constexpr char kNoteOwner[] = "Halvista";  // with its NUL: 9 bytes
constexpr std::uint32_t kNoteType = 1;
constexpr std::uint32_t kVersionSignature = 0xFEEF04BDu;
constexpr std::size_t kVersionDescriptorSize = 12;
// Module headers are small; a note table larger than this is not ours.
constexpr std::uint64_t kMaxNoteTableSize = 1u << 20;


// Loops because pread may return fewer bytes than asked or be interrupted. False on a read error
// or when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Rounds up to a multiple of alignment, which must not be zero: 9 with 4 gives 12 / 4 * 4 = 12.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

enum class Lookup { Found, NotFound, Unreadable };

// Looks for our note in one note table [offset, offset + size) of the file.
Lookup FindNoteIn(int fd, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size, std::uint64_t alignment,
                  std::string& descriptor) {
  // Subtracting after the first test keeps offset + size from wrapping past 64 bits.
  if (offset > fileSize || size > fileSize - offset || size > kMaxNoteTableSize) return Lookup::NotFound;
  std::string table(static_cast<std::size_t>(size), '\0');
  if (!ReadAt(fd, offset, table.data(), table.size())) return Lookup::Unreadable;
  const std::uint64_t align = alignment == 8 ? 8 : 4;
  std::uint64_t pos = 0;
  while (pos + sizeof(Elf64_Nhdr) <= table.size()) {
    Elf64_Nhdr header;
    std::memcpy(&header, table.data() + pos, sizeof header);
    const std::uint64_t nameAt = pos + sizeof header;
    const std::uint64_t descAt = nameAt + AlignUp(header.n_namesz, align);
    const std::uint64_t next = descAt + AlignUp(header.n_descsz, align);
    // For a version note at pos 0 with 4-byte alignment the name starts at 12, the descriptor at
    // 12 + 12 = 24 and the next note at 36. Once descAt is within the table the padded name is
    // too, so the memcmp below stays inside it.
    if (descAt > table.size() || header.n_descsz > table.size() - descAt) return Lookup::NotFound;
    const bool owner = header.n_namesz == sizeof kNoteOwner &&
                       std::memcmp(table.data() + nameAt, kNoteOwner, sizeof kNoteOwner) == 0;
    if (owner && header.n_type == kNoteType) {
      descriptor.assign(table.data() + descAt, header.n_descsz);
      return Lookup::Found;
    }
    pos = next;
  }
  return Lookup::NotFound;
}

// The descriptor of our version note, from the program headers' PT_NOTE
// entries (or the section headers' SHT_NOTE ones).
Lookup FindVersionNote(int fd, std::string& descriptor, int& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = EINVAL;
    return Lookup::NotFound;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(info.st_size);
  Elf64_Ehdr eh;
  // The structs are read as raw bytes, so a 32-bit or big-endian file is refused here.
  if (fileSize < sizeof eh || !ReadAt(fd, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
    error = ENOEXEC;
    return Lookup::NotFound;
  }
  bool unreadable = false;
  // The loop steps by sizeof(Elf64_Phdr), so another entry size skips this table and leaves the
  // section headers to try.
  if (eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phoff <= fileSize &&
      static_cast<std::uint64_t>(eh.e_phnum) * sizeof(Elf64_Phdr) <= fileSize - eh.e_phoff) {
    for (std::uint16_t i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      if (!ReadAt(fd, eh.e_phoff + i * sizeof ph, &ph, sizeof ph)) return Lookup::Unreadable;
      if (ph.p_type != PT_NOTE) continue;
      const Lookup found = FindNoteIn(fd, fileSize, ph.p_offset, ph.p_filesz, ph.p_align, descriptor);
      if (found == Lookup::Found) return found;
      // A note table that can't be read doesn't end the search, since a later one may hold the
      // note; the failure is remembered for the final result.
      unreadable = unreadable || found == Lookup::Unreadable;
    }
  }
  if (eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shoff <= fileSize &&
      static_cast<std::uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) <= fileSize - eh.e_shoff) {
    for (std::uint16_t i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh;
      if (!ReadAt(fd, eh.e_shoff + i * sizeof sh, &sh, sizeof sh)) return Lookup::Unreadable;
      if (sh.sh_type != SHT_NOTE) continue;
      const Lookup found = FindNoteIn(fd, fileSize, sh.sh_offset, sh.sh_size, sh.sh_addralign, descriptor);
      if (found == Lookup::Found) return found;
      unreadable = unreadable || found == Lookup::Unreadable;
    }
  }
  error = ENODATA;
  return unreadable ? Lookup::Unreadable : Lookup::NotFound;
}

// memcpy avoids an unaligned read. The caller makes sure that at + 4 lies within bytes.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

bool GetFileVersionNumbers(std::u16string_view modulePath, std::vector<std::uint16_t>& numbers,
                           const ConsoleSink& console) {
  // Set first, so that the early returns below leave four zeros.
  numbers.assign(4, 0);
  const std::string path = hlx::text::Utf16ToUtf8(modulePath);
  // O_NONBLOCK keeps the open from waiting on a FIFO; FindVersionNote then rejects what is not a
  // regular file.
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    console.ErrF("GetFileVersionInfoSizeExW Error : %u \n", static_cast<unsigned>(errno));
    return false;
  }
  std::string descriptor;
  int error = 0;
  switch (FindVersionNote(fd.get(), descriptor, error)) {
    case Lookup::NotFound:
      console.ErrF("GetFileVersionInfoSizeExW Error : %u \n", static_cast<unsigned>(error));
      return false;
    case Lookup::Unreadable:
      console.ErrF("GetFileVersionInfoExW Error : %u \n", static_cast<unsigned>(EIO));
      return false;
    case Lookup::Found:
      break;
  }
  if (descriptor.size() != kVersionDescriptorSize) {
    console.ErrF("size of value Error : %u \n", static_cast<unsigned>(descriptor.size()));
    return false;
  }
  if (Word(descriptor, 0) != kVersionSignature) {
    console.ErrF("signature Error : 0x%08X \n", Word(descriptor, 0));
    return false;
  }
  const std::uint32_t high = Word(descriptor, 4);
  const std::uint32_t low = Word(descriptor, 8);
  numbers = {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
             static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
  return true;
}

}  // namespace hlx::optra
