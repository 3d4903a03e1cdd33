// The work folder, temporary file names and module version numbers.
#include "libs/optra/params/ModuleVersion.h"
#include "libs/optra/params/WorkFolder.h"
#include "libs/optra/params/tests/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx::optra {
namespace {

using testing::CapturedConsole;
using testing::ScratchFolder;

// Points the private per-user folder at a scratch folder for one test.
class RuntimeDirScope {
 public:
  // Remembers the old value before replacing it. The environment belongs to the whole process, so
  // without the destructor's restore later tests would inherit a folder that is gone.
  explicit RuntimeDirScope(const std::string& dir) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDirScope() {
    // Empty stands for "was not set", so the variable is removed again instead of being left
    // behind as an empty string.
    if (saved_.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
};

mode_t ModeOf(const std::string& path) {
  // Zeroed so that a path lstat cannot read gives mode 0, which fails any comparison with 0700.
  // lstat also reports a link itself, not its target.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Works on the text alone: "/a/b/HLX" gives "/a/b". A path without a slash comes back whole.
std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

TEST(WorkFolderTest, PrivatePerUserAndPerProcess) {
  ScratchFolder runtime;
  // Declared after the scratch folder, so it is destroyed first: the variable is restored before
  // the folder it names is deleted.
  RuntimeDirScope scope(runtime.path());
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(folder.substr(folder.size() - 4), "/HLX");
  const std::string process = Parent(folder);
  EXPECT_EQ(Parent(process), runtime.path() + "/halvista");
  // rfind with position 0 can match only at the start, so this is a prefix test: the folder name
  // begins with our process id and a dash.
  EXPECT_EQ(process.substr(process.rfind('/') + 1).rfind(std::to_string(::getpid()) + "-", 0), 0u);
  // The three levels are the work folder, the process folder and the shared root; each must be
  // closed to other users, not just the innermost.
  for (const std::string& p : {folder, process, Parent(process)}) EXPECT_EQ(ModeOf(p), 0700u) << p;

  std::string a, b;
  ASSERT_TRUE(MakeTemporaryFileName(a));
  ASSERT_TRUE(MakeTemporaryFileName(b));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(Parent(name), folder);
    const std::string base = name.substr(name.rfind('/') + 1);
    EXPECT_EQ(base.rfind("HLX", 0), 0u);
    EXPECT_EQ(base.substr(base.size() - 4), ".tmp");
    struct stat info {};
    // The call must have created the file, not merely chosen a name; otherwise another caller
    // could be given the same one.
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST(WorkFolderTest, FileNamedHlxMakesTheTemporaryFolderTheWorkFolder) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  std::string temporary;
  ASSERT_TRUE(GetUserTemporaryFolder(temporary));
  // The unnamed stream is closed at the end of this statement, so a regular file already occupies
  // the name when GetWorkFolder runs.
  std::ofstream(temporary + "/HLX") << "not a folder";
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(folder, temporary);
  std::string name;
  ASSERT_TRUE(MakeTemporaryFileName(name));
  EXPECT_EQ(Parent(name), temporary);
}

TEST(WorkFolderTest, WidelyReadableRootIsMadePrivate) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  // The mode given to mkdir is reduced by the umask; the chmod that follows makes it exactly 0755,
  // so the test starts from the same state everywhere.
  ASSERT_EQ(::mkdir((runtime.path() + "/halvista").c_str(), 0755), 0);
  ::chmod((runtime.path() + "/halvista").c_str(), 0755);
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  EXPECT_EQ(ModeOf(runtime.path() + "/halvista"), 0700u);
}

TEST(WorkFolderTest, LinkInPlaceOfTheRootIsRefused) {
  ScratchFolder runtime;
  ScratchFolder elsewhere;
  RuntimeDirScope scope(runtime.path());
  // The link leads to an existing, writable folder, so code that simply followed it would succeed
  // and be caught below.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (runtime.path() + "/halvista").c_str()), 0);
  // The runtime folder is unusable; the fallback under the home folder serves
  // (when there is one), never the linked folder.
  std::string folder;
  // Either result is accepted, because a fallback depends on the machine's home folder; only a
  // path inside the linked folder fails.
  if (GetWorkFolder(folder)) {
    EXPECT_EQ(folder.find(elsewhere.path()), std::string::npos);
  }
}

TEST(WorkFolderTest, StaleProcessFoldersAreRemovedAndLiveOnesKept) {
  ScratchFolder runtime;
  RuntimeDirScope scope(runtime.path());
  const std::string root = runtime.path() + "/halvista";
  ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
  // No process id reaches a billion; our own id with another start time is
  // an earlier process that had it.
  const std::string gone = root + "/999999999-12345";
  // This process id is alive, so the part after the dash alone shows that the folder is stale.
  const std::string earlier = root + "/" + std::to_string(::getpid()) + "-1";
  // Not of the form id-number, so the clean-up must leave it alone.
  const std::string other = root + "/notes";
  for (const std::string& dir : {gone, earlier, other}) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // A file in each folder means that removal has to be recursive, and lets the check on "notes"
    // notice a folder that was kept but emptied.
    std::ofstream(dir + "/HLX0001.tmp") << "x";
  }
  std::string folder;
  ASSERT_TRUE(GetWorkFolder(folder));
  struct stat info {};
  EXPECT_NE(::lstat(gone.c_str(), &info), 0);
  EXPECT_NE(::lstat(earlier.c_str(), &info), 0);
  EXPECT_EQ(::lstat((other + "/HLX0001.tmp").c_str(), &info), 0);
  EXPECT_EQ(::lstat(folder.c_str(), &info), 0);
}

// ---- module version numbers ----

std::u16string Wide(const std::string& s) {
  std::u16string w;
  // One unit per byte, without decoding, so it suits ASCII paths. The step through unsigned char
  // prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return w;
}

// A minimal ELF file whose only program header is a note table holding one
// note with the given owner, type and descriptor.
std::string ElfWithNote(const std::string& owner, std::uint32_t type, const std::string& descriptor) {
  std::string note;
  auto word = [&](std::uint32_t v) { note.append(reinterpret_cast<const char*>(&v), 4); };
  // The stored sizes count the owner's closing zero but not the padding. "Halvista" is stored as 9
  // yet takes 12 bytes, so a 12-byte descriptor starts at offset 24 and the note is 36 bytes long.
  word(static_cast<std::uint32_t>(owner.size() + 1));
  word(static_cast<std::uint32_t>(descriptor.size()));
  word(type);
  note += owner;
  note.push_back('\0');
  while (note.size() % 4) note.push_back('\0');
  note += descriptor;
  while (note.size() % 4) note.push_back('\0');

  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  // The program header follows the 64-byte ELF header directly. The section table fields stay
  // zero, so the note can be found only through the program header.
  eh.e_phoff = sizeof eh;
  eh.e_ehsize = sizeof eh;
  eh.e_phentsize = sizeof(Elf64_Phdr);
  eh.e_phnum = 1;
  Elf64_Phdr ph{};
  ph.p_type = PT_NOTE;
  // 64 + 56 = 120, exactly where the note lands when the three pieces are joined below.
  ph.p_offset = sizeof eh + sizeof ph;
  ph.p_filesz = note.size();
  ph.p_align = 4;
  std::string file(reinterpret_cast<const char*>(&eh), sizeof eh);
  file.append(reinterpret_cast<const char*>(&ph), sizeof ph);
  return file + note;
}

std::string VersionDescriptor(std::uint32_t signature, std::uint32_t high, std::uint32_t low) {
  std::string d;
  // Each word packs two version numbers, the first in the upper 16 bits: 0x10002 is 1 and 2,
  // 0x30004 is 3 and 4.
  for (std::uint32_t v : {signature, high, low}) d.append(reinterpret_cast<const char*>(&v), 4);
  return d;
}

TEST(ModuleVersionTest, ReadsTheNoteOfABuiltModule) {
  std::vector<std::uint16_t> numbers;
  CapturedConsole console;
  ASSERT_TRUE(GetFileVersionNumbers(Wide(HLX_VERSIONED_MODULE), numbers, console.sink())) << console.err;
  EXPECT_EQ(numbers, (std::vector<std::uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(console.err, "");
}

TEST(ModuleVersionTest, FilesWithoutAUsableNote) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file is not made
    std::string message;
  } cases[] = {
      {"missing.so", "", "GetFileVersionInfoSizeExW Error : 2 \n"},
      {"text.so", "just text, not a module", "GetFileVersionInfoSizeExW Error : 8 \n"},
      {"othernote.so", ElfWithNote("GNU", 3, "abcd"), "GetFileVersionInfoSizeExW Error : 61 \n"},
      {"shortdesc.so", ElfWithNote("Halvista", 1, "abcdefgh"), "size of value Error : 8 \n"},
      {"badsig.so", ElfWithNote("Halvista", 1, VersionDescriptor(0x12345678, 0x10002, 0x30004)),
       "signature Error : 0x12345678 \n"},
      {"truncated.so", ElfWithNote("Halvista", 1, VersionDescriptor(0xFEEF04BD, 0x10002, 0x30004)).substr(0, 100),
       "GetFileVersionInfoSizeExW Error : 61 \n"},
  };
  // The truncated case keeps 100 bytes, which ends inside the program header (bytes 64 to 119), so
  // the note is never reached. The short descriptor has 8 bytes where three words need 12.
  for (const Case& c : cases) {
    const std::string path = folder.path() + "/" + c.name;
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    // Starts with the wrong length and non-zero values, so the check below proves that a failed
    // read resets the result to four zeros.
    std::vector<std::uint16_t> numbers{9, 9};
    CapturedConsole console;
    EXPECT_FALSE(GetFileVersionNumbers(Wide(path), numbers, console.sink())) << c.name;
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{0, 0, 0, 0})) << c.name;
    EXPECT_EQ(console.err, c.message) << c.name;
  }
  const std::string good = folder.path() + "/good.so";
  // Four different numbers, so swapped halves or swapped words would show in the result.
  std::ofstream(good, std::ios::binary) << ElfWithNote("Halvista", 1, VersionDescriptor(0xFEEF04BD, 0x70008, 0x9000A));
  std::vector<std::uint16_t> numbers;
  ASSERT_TRUE(GetFileVersionNumbers(Wide(good), numbers));
  EXPECT_EQ(numbers, (std::vector<std::uint16_t>{7, 8, 9, 10}));
}

TEST(ModuleVersionTest, TestProgramItselfHasNoVersion) {
  char self[4096] = {};
  // readlink adds no closing zero; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::vector<std::uint16_t> numbers;
  CapturedConsole console;
  EXPECT_FALSE(GetFileVersionNumbers(Wide(self), numbers, console.sink()));
  EXPECT_EQ(console.err, "GetFileVersionInfoSizeExW Error : 61 \n");
}

}  // namespace
}  // namespace hlx::optra
