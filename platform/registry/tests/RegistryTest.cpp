#include "platform/registry/Registry.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace hlx::registry;

namespace {

constexpr const char* kAppKey = "Software\\Tovin_Inc_IC\\Halvista";

// Both hives moved into a temporary folder for the test's length.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/hlx-reg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("HALVISTA_CONFIG_HOME", (root_ + "/user").c_str(), 1);
    setenv("HALVISTA_SYSTEM_CONFIG", (root_ + "/system").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("HALVISTA_CONFIG_HOME");
    unsetenv("HALVISTA_SYSTEM_CONFIG");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

TEST_F(RegistryStore, HiveFilesFollowTheEnvironment) {
  EXPECT_EQ(HiveFile(Hive::CurrentUser), root_ + "/user/Tovin_Inc_IC/registry");
  EXPECT_EQ(HiveFile(Hive::LocalMachine), root_ + "/system/Tovin_Inc_IC/registry");
  unsetenv("HALVISTA_SYSTEM_CONFIG");
  EXPECT_EQ(HiveFile(Hive::LocalMachine), "/etc/xdg/Tovin_Inc_IC/registry");
}

TEST_F(RegistryStore, EveryTypeSurvivesTheFileAndKeepsItsType) {
  const std::uint8_t blob[] = {0, 1, 2, 0xFF};
  ASSERT_TRUE(SetDword(Hive::CurrentUser, kAppKey, "Dword", 0xDEADBEEF));
  ASSERT_TRUE(SetQword(Hive::CurrentUser, kAppKey, "Qword", 0xFFFFFFFFFFFFFFFFull));
  ASSERT_TRUE(SetString(Hive::CurrentUser, kAppKey, "String", u"C:\\clips \u00E9"));
  ASSERT_TRUE(SetBinary(Hive::CurrentUser, kAppKey, "Binary", blob, sizeof blob));
  EXPECT_EQ(GetDword(Hive::CurrentUser, kAppKey, "Dword"), 0xDEADBEEFu);
  EXPECT_EQ(GetQword(Hive::CurrentUser, kAppKey, "Qword"), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(GetString(Hive::CurrentUser, kAppKey, "String"), u"C:\\clips \u00E9");
  EXPECT_EQ(GetBinary(Hive::CurrentUser, kAppKey, "Binary"), std::vector<std::uint8_t>(blob, blob + 4));
  // A getter of another type sees nothing.
  EXPECT_FALSE(GetDword(Hive::CurrentUser, kAppKey, "String").has_value());
  EXPECT_FALSE(GetString(Hive::CurrentUser, kAppKey, "Dword").has_value());
  EXPECT_FALSE(GetDword(Hive::CurrentUser, kAppKey, "Qword").has_value());
  EXPECT_FALSE(GetBinary(Hive::CurrentUser, kAppKey, "Dword").has_value());
  EXPECT_FALSE(GetDword(Hive::CurrentUser, kAppKey, "Missing").has_value());

  struct stat st {};
  ASSERT_EQ(stat(HiveFile(Hive::CurrentUser).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(HiveFile(Hive::CurrentUser));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "Windows Registry Editor Version 5.00");
}

TEST_F(RegistryStore, KeysValuesAndDeletion) {
  EXPECT_FALSE(KeyExists(Hive::CurrentUser, kAppKey));
  EXPECT_TRUE(ValueNames(Hive::CurrentUser, kAppKey).empty());
  ASSERT_TRUE(CreateKey(Hive::CurrentUser, std::string(kAppKey) + "\\Recent"));
  ASSERT_TRUE(SetDword(Hive::CurrentUser, std::string(kAppKey) + "\\Export", "Format", 2));
  EXPECT_EQ(SubKeyNames(Hive::CurrentUser, kAppKey), (std::vector<std::string>{"Recent", "Export"}));
  EXPECT_TRUE(DeleteValue(Hive::CurrentUser, std::string(kAppKey) + "\\Export", "Format"));
  EXPECT_FALSE(DeleteValue(Hive::CurrentUser, std::string(kAppKey) + "\\Export", "Format"));
  EXPECT_TRUE(DeleteKey(Hive::CurrentUser, kAppKey));
  EXPECT_FALSE(KeyExists(Hive::CurrentUser, kAppKey));
}

TEST_F(RegistryStore, TheMachineHiveIsReadOnly) {
  std::filesystem::create_directories(root_ + "/system/Tovin_Inc_IC");
  {
    std::ofstream out(HiveFile(Hive::LocalMachine));
    out << "Windows Registry Editor Version 5.00\n\n[Software\\Tovin_Inc_IC\\Survey]\n\"Country\"=\"JP\"\n";
  }
  EXPECT_EQ(GetString(Hive::LocalMachine, "Software\\Tovin_Inc_IC\\Survey", "Country"), u"JP");
  EXPECT_FALSE(SetString(Hive::LocalMachine, "Software\\Tovin_Inc_IC\\Survey", "Country", u"US"));
  EXPECT_EQ(GetString(Hive::LocalMachine, "Software\\Tovin_Inc_IC\\Survey", "Country"), u"JP");
}

TEST_F(RegistryStore, AFileThatCannotBeReadIsNeverReplaced) {
  std::filesystem::create_directories(HiveFile(Hive::CurrentUser));  // a folder where the file belongs
  EXPECT_FALSE(Load(Hive::CurrentUser).has_value());
  EXPECT_FALSE(SetDword(Hive::CurrentUser, kAppKey, "V", 1));
  EXPECT_TRUE(std::filesystem::is_directory(HiveFile(Hive::CurrentUser)));
}

TEST_F(RegistryStore, AChangeThatDeclinesWritesNothing) {
  ASSERT_TRUE(SetDword(Hive::CurrentUser, kAppKey, "V", 1));
  const auto before = std::filesystem::last_write_time(HiveFile(Hive::CurrentUser));
  EXPECT_FALSE(Update(Hive::CurrentUser, [](Document&) { return false; }));
  EXPECT_EQ(std::filesystem::last_write_time(HiveFile(Hive::CurrentUser)), before);
  // No temporary files are left beside the hive.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_ + "/user/Tovin_Inc_IC")) ++entries;
  EXPECT_EQ(entries, 2u);  // the file and its lock
}

// Several processes and threads write their own values at once; every value
// must be there at the end and a reader must always see a whole file.
TEST_F(RegistryStore, ConcurrentWritersNeverLoseTheFileOrEachOther) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 2;
  constexpr int kValues = 25;
  auto writer = [](int who) {
    bool ok = true;
    for (int i = 0; i < kValues; ++i)
      ok = SetDword(Hive::CurrentUser, kAppKey, "w" + std::to_string(who) + "_" + std::to_string(i),
                    static_cast<std::uint32_t>(who * 1000 + i)) && ok;
    return ok;
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(writer(p) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  bool threadOk[kThreads] = {};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { threadOk[t] = writer(kProcesses + t); });
  bool readerSawWholeFiles = true;
  for (int i = 0; i < 50; ++i) {
    const auto doc = Load(Hive::CurrentUser);
    readerSawWholeFiles = readerSawWholeFiles && doc.has_value();
  }
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(threadOk[t]);
  EXPECT_TRUE(readerSawWholeFiles);
  const auto doc = Load(Hive::CurrentUser);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->ValueNames(kAppKey).size(), static_cast<std::size_t>((kProcesses + kThreads) * kValues));
  for (int who = 0; who < kProcesses + kThreads; ++who)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(doc->Find(kAppKey, "w" + std::to_string(who) + "_" + std::to_string(i))->AsDword(),
                static_cast<std::uint32_t>(who * 1000 + i));
}

}  // namespace
