// Writes its argument vector, one argument a line, then "fds:" and the
// numbers of the descriptors it holds, into the file its first argument
// names; exits with the number its second argument gives (0 without one).
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
  text += "fds:";
  if (DIR* folder = opendir("/proc/self/fd")) {
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      if (std::atoi(entry->d_name) == own) continue;
      text += std::string(" ") + entry->d_name;
    }
    closedir(folder);
  }
  text += "\n";
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) return 3;
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return argc > 2 ? std::atoi(argv[2]) : 0;
}
