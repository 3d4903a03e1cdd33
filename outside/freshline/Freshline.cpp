// The updater stand-in. Writes its argument vector, one argument a line, to
// the file HALVISTA_FRESHLINE_RECORD names (else to standard output) and
// exits 0; exits 1 when the record cannot be written. It looks for no
// update and reaches no network.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + "\n";

  const char* path = std::getenv("HALVISTA_FRESHLINE_RECORD");
  if (path == nullptr || *path == '\0') return WriteAll(STDOUT_FILENO, record) ? 0 : 1;
  const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) return 1;
  const bool written = WriteAll(file, record);
  return ::close(file) == 0 && written ? 0 : 1;
}
