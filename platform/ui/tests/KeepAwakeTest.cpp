// The process-wide keep-awake hold: its counting over a recording backend,
// and the D-Bus backend against a screen-saver service of the test's own on
// a private session bus (run under dbus-run-session), and with no bus.
#include "platform/ui/KeepAwake.h"

#include "platform/ui/tests/FakeScreenSaver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace hlx::ui {
namespace {

class RecordingBackend final : public KeepAwakeBackend {
 public:
  explicit RecordingBackend(std::vector<std::string>* log, bool answer = true) : log_(log), answer_(answer) {}
  bool Inhibit() override {
    log_->push_back("inhibit");
    return answer_;
  }
  void Uninhibit() override { log_->push_back("uninhibit"); }

 private:
  std::vector<std::string>* log_;
  bool answer_;
};

TEST(KeepAwake, OneRequestForEveryHoldAndOneWithdrawalAtTheLastRelease) {
  std::vector<std::string> log;
  SetKeepAwakeBackend(std::make_unique<RecordingBackend>(&log));
  {
    KeepAwakeHold a;
    KeepAwakeHold b;
    a.Take();
    a.Take();  // a second take of one hold adds nothing
    b.Take();
    EXPECT_EQ(KeepAwakeHoldCount(), 2);
    EXPECT_TRUE(KeepAwakeRequested());
    a.Give();
    a.Give();  // nor does a second give
    EXPECT_EQ(KeepAwakeHoldCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"inhibit"}));
    // b's destructor gives its share back.
  }
  EXPECT_EQ(KeepAwakeHoldCount(), 0);
  EXPECT_FALSE(KeepAwakeRequested());
  EXPECT_EQ(log, (std::vector<std::string>{"inhibit", "uninhibit"}));

  // A give without a take gives nothing back.
  KeepAwakeHold never;
  never.Give();
  EXPECT_EQ(KeepAwakeHoldCount(), 0);
  EXPECT_EQ(log.size(), 2u);
  SetKeepAwakeBackend(nullptr);
}

TEST(KeepAwake, ARefusedRequestIsNotWithdrawn) {
  std::vector<std::string> log;
  SetKeepAwakeBackend(std::make_unique<RecordingBackend>(&log, false));
  {
    KeepAwakeHold hold;
    hold.Take();
    EXPECT_EQ(KeepAwakeHoldCount(), 1);
    EXPECT_FALSE(KeepAwakeRequested());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"inhibit"}));
  SetKeepAwakeBackend(nullptr);
}

TEST(KeepAwakeDBus, OneInhibitPerHoldPeriodAndItsCookieGivenBack) {
  if (std::getenv("HLX_KEEPAWAKE_PRIVATE_BUS") == nullptr) GTEST_SKIP() << "needs its own session bus (dbus-run-session)";
  testing::FakeScreenSaver service;
  ASSERT_TRUE(service.Start());
  SetKeepAwakeBackend(nullptr);  // the D-Bus backend
  for (int round = 0; round < 2; ++round) {
    KeepAwakeHold first;
    KeepAwakeHold second;
    first.Take();
    second.Take();
    EXPECT_TRUE(KeepAwakeRequested());
    first.Give();
    second.Give();
    EXPECT_FALSE(KeepAwakeRequested());
  }
  EXPECT_EQ(service.Calls(), (std::vector<std::string>{"Inhibit Halvista -> 41", "UnInhibit 41",
                                                       "Inhibit Halvista -> 42", "UnInhibit 42"}));
}

TEST(KeepAwakeDBus, WithoutABusNothingIsAskedAndTheHoldsStillCount) {
  if (std::getenv("HLX_KEEPAWAKE_NO_BUS") == nullptr) GTEST_SKIP() << "needs the bus addresses pointed at nothing";
  testing::TestApplication();
  SetKeepAwakeBackend(nullptr);
  KeepAwakeHold hold;
  hold.Take();
  EXPECT_EQ(KeepAwakeHoldCount(), 1);
  EXPECT_FALSE(KeepAwakeRequested());
  hold.Give();
  EXPECT_EQ(KeepAwakeHoldCount(), 0);
}

}  // namespace
}  // namespace hlx::ui
