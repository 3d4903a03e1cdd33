// The store of sections and items, and reading parameter files whole.
#include "libs/optra/params/ParamScript.h"

#include "libs/optra/params/ParamScramble.h"
#include "libs/optra/params/ScopedFd.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlx::optra {
namespace {

// What a section or an item costs besides its name, counted against a run's
// share of memory.
constexpr std::size_t kNodeBytes = 96;

ParamItem* AddItem(ParamStore& store, ParamSection& section, std::string_view name) {
  if (ParamItem* found = section.Find(name)) return found;
  auto item = std::make_unique<ParamItem>();
  item->name.assign(name);
  ParamItem* raw = item.get();
  section.items.push_back(std::move(item));
  section.index.emplace(raw->name, raw);
  store.bytesMade += name.size() + kNodeBytes;
  return raw;
}


enum class ReadResult { Ok, CannotRead, TooLarge };

// Reads a regular file of at most kMaxParamFileSize bytes. A FIFO or device
// under a parameter file's name is refused rather than waited on.
ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ReadResult::CannotRead;
  const ScopedFd closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return ReadResult::CannotRead;
  if (static_cast<std::uint64_t>(info.st_size) > kMaxParamFileSize) return ReadResult::TooLarge;
  bytes.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadResult::CannotRead;
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  // A file that grew after the size was taken is read as far as it was.
  return ReadResult::Ok;
}

}  // namespace

ParamItem* ParamSection::Find(std::string_view itemName) const {
  const auto it = index.find(std::string(itemName));
  return it == index.end() ? nullptr : it->second;
}

ParamStore::ParamStore() { current = FindOrAddSection(*this, kDefaultParamSection); }

ParamSection* FindSection(const ParamStore& store, std::string_view name) {
  const auto it = store.index.find(std::string(name));
  return it == store.index.end() ? nullptr : it->second;
}

ParamSection* FindOrAddSection(ParamStore& store, std::string_view name) {
  if (ParamSection* found = FindSection(store, name)) return found;
  auto section = std::make_unique<ParamSection>();
  section->name.assign(name);
  ParamSection* raw = section.get();
  store.sections.push_back(std::move(section));
  store.index.emplace(raw->name, raw);
  store.bytesMade += name.size() + kNodeBytes;
  return raw;
}

ParamSection& CurrentParamSection(ParamStore& store) {
  if (store.current == nullptr) store.current = FindOrAddSection(store, kDefaultParamSection);
  return *store.current;
}

ParamItemRef FindOrAddItem(ParamStore& store, const ParamTokenList& tokens, std::size_t first) {
  if (tokens.at(first).kind != ParamTokenKind::Name) return {nullptr, first};
  if (tokens.at(first + 1).kind == ParamTokenKind::Dot) {
    const std::size_t second = first + 2;
    if (tokens.at(second).kind != ParamTokenKind::Name) {
      const std::string sectionName(tokens.Text(first));
      const std::string found(tokens.Text(second));
      store.console.OutF("ERROR: Illegal item name '%s.%s' in %d.\n", sectionName.c_str(), found.c_str(),
                         tokens.at(second).line);
      return {nullptr, second};
    }
    ParamSection* section = FindOrAddSection(store, tokens.Text(first));
    return {AddItem(store, *section, tokens.Text(second)), second + 1};
  }
  return {AddItem(store, CurrentParamSection(store), tokens.Text(first)), first + 1};
}

void FreeParamStore(ParamStore& store) {
  store.index.clear();
  store.sections.clear();
  store.current = nullptr;
  store.bytesMade = 0;
}

std::optional<ParamTokenList> LoadParamFile(std::string_view path, const ConsoleSink& console) {
  try {
    std::string bytes;
    switch (ReadWholeFile(std::string(path), bytes)) {
      case ReadResult::CannotRead:
        return std::nullopt;
      case ReadResult::TooLarge:
        console.Out("ERROR: Not enough memory.\n");
        return std::nullopt;
      case ReadResult::Ok:
        break;
    }
    if (IsScrambledParamFileName(path)) ScrambleParamBytes(bytes.data(), bytes.size());
    return TokenizeParamText(bytes, console);
  } catch (const std::bad_alloc&) {
    console.Out("ERROR: Not enough memory.\n");
    return std::nullopt;
  }
}

std::optional<ParamTokenList> LoadParamFile(std::u16string_view path, const ConsoleSink& console) {
  try {
    return LoadParamFile(std::string_view(hlx::text::Utf16ToUtf8(path)), console);
  } catch (const std::bad_alloc&) {
    console.Out("ERROR: Not enough memory.\n");
    return std::nullopt;
  }
}

}  // namespace hlx::optra
