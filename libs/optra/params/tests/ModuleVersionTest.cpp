// Module version numbers read from a module's version note.
#include "libs/optra/params/ModuleVersion.h"
#include "libs/optra/params/tests/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <unistd.h>

namespace hlx::optra {
namespace {

using testing::CapturedConsole;
using testing::ScratchFolder;

std::u16string Wide(const std::string& s) {
  std::u16string w;
  for (char c : s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return w;
}

// A minimal ELF file whose only program header is a note table holding one
// note with the given owner, type and descriptor.
std::string ElfWithNote(const std::string& owner, std::uint32_t type, const std::string& descriptor) {
  std::string note;
  auto word = [&](std::uint32_t v) { note.append(reinterpret_cast<const char*>(&v), 4); };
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
  eh.e_phoff = sizeof eh;
  eh.e_ehsize = sizeof eh;
  eh.e_phentsize = sizeof(Elf64_Phdr);
  eh.e_phnum = 1;
  Elf64_Phdr ph{};
  ph.p_type = PT_NOTE;
  ph.p_offset = sizeof eh + sizeof ph;
  ph.p_filesz = note.size();
  ph.p_align = 4;
  std::string file(reinterpret_cast<const char*>(&eh), sizeof eh);
  file.append(reinterpret_cast<const char*>(&ph), sizeof ph);
  return file + note;
}

std::string VersionDescriptor(std::uint32_t signature, std::uint32_t high, std::uint32_t low) {
  std::string d;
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
  for (const Case& c : cases) {
    const std::string path = folder.path() + "/" + c.name;
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    std::vector<std::uint16_t> numbers{9, 9};
    CapturedConsole console;
    EXPECT_FALSE(GetFileVersionNumbers(Wide(path), numbers, console.sink())) << c.name;
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{0, 0, 0, 0})) << c.name;
    EXPECT_EQ(console.err, c.message) << c.name;
  }
  const std::string good = folder.path() + "/good.so";
  std::ofstream(good, std::ios::binary) << ElfWithNote("Halvista", 1, VersionDescriptor(0xFEEF04BD, 0x70008, 0x9000A));
  std::vector<std::uint16_t> numbers;
  ASSERT_TRUE(GetFileVersionNumbers(Wide(good), numbers));
  EXPECT_EQ(numbers, (std::vector<std::uint16_t>{7, 8, 9, 10}));
}

TEST(ModuleVersionTest, TestProgramItselfHasNoVersion) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::vector<std::uint16_t> numbers;
  CapturedConsole console;
  EXPECT_FALSE(GetFileVersionNumbers(Wide(self), numbers, console.sink()));
  EXPECT_EQ(console.err, "GetFileVersionInfoSizeExW Error : 61 \n");
}

}  // namespace
}  // namespace hlx::optra
