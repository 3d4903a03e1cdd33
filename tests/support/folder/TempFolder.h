#pragma once
// A fresh folder inside this process's private temporary folder, removed
// with its contents when the test ends, and files written into it.
#include <string>

namespace hlx::testfolder {

class TempFolder {
 public:
  // The folder's name starts with `prefix` and a dash; the path is empty
  // when no folder could be made.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` as the file `name`, replacing one there; its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace hlx::testfolder
