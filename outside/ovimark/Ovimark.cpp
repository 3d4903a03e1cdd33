// The survey program stand-in. Appends its argument vector, one argument a
// line, to the file HALVISTA_OVIMARK_RECORD names (else writes it to
// standard output). Exits 0 when its last argument is the path of a
// well-formed XML document whose root element is "Ovimark", 2 when it is
// not, and 1 when the record cannot be written. It reaches no network and
// keeps no agreement.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pugixml.hpp>

namespace {

constexpr int kReportAccepted = 0;
constexpr int kRecordNotWritten = 1;
constexpr int kReportRefused = 2;

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool Record(const std::string& text) {
  const char* path = std::getenv("HALVISTA_OVIMARK_RECORD");
  if (path == nullptr || *path == '\0') return WriteAll(STDOUT_FILENO, text);
  const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) return false;
  const bool written = WriteAll(file, text);
  return ::close(file) == 0 && written;
}

// No DTD, no entities beyond the five predefined ones: pugixml reads none.
bool IsUsageReport(const char* path) {
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_file(path, pugi::parse_default | pugi::parse_declaration);
  if (!result) return false;
  return std::strcmp(document.document_element().name(), "Ovimark") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + "\n";
  if (!Record(record)) return kRecordNotWritten;
  if (argc < 2) return kReportRefused;
  return IsUsageReport(argv[argc - 1]) ? kReportAccepted : kReportRefused;
}
