#pragma once
// A bare application model with an application controller that makes the
// usage controller at its construction step, and a private temporary
// folder for the report ($XDG_RUNTIME_DIR moved into a folder of the
// test's own).
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <chrono>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "app/usage/VRUsageSurveyController.h"

class ScopedUsageFolder {
 public:
  ScopedUsageFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "usage-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (hadRuntime_) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~ScopedUsageFolder() {
    if (hadRuntime_)
      ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool hadRuntime_ = false;
  std::string oldRuntime_;
};

struct UsageFixture {
  UsageFixture() {
    app->versionText = u"1.0.0.0";
    VRAppControlNeighbours neighbours;
    neighbours.makeUsageSurvey = VRMakeUsageSurveyController;
    control = std::make_unique<VRAppControl>(app.get(), &services, std::move(neighbours));
    usage = static_cast<VRUsageSurveyController*>(control->usageSurveyController.get());
  }
  CollectionModel& record() { return *app->collectionModel; }

  ScopedUsageFolder folder;
  std::unique_ptr<AppModel> app = MakeBareAppModel();
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  VRUsageSurveyController* usage = nullptr;
};

// Initialize with a PC-information thread that finds nothing, waited for,
// so that the test may read and write the whole record afterwards.
inline bool StartQuietly(UsageFixture& f) {
  f.usage->collectPCInformation = [] { return VRPCInformation(); };
  f.usage->Initialize(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!f.usage->PCInformationFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return f.usage->PCInformationFinished();
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
