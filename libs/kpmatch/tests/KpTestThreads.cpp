// The tests run their loops in the calling thread unless they are about
// thread counts: a test machine shares its cores with other work, and
// parallel regions on an oversubscribed machine spend their time waiting
// for each other. Tests of thread counts set their own and restore this.
#include <gtest/gtest.h>

#include "libs/kpmatch/ThreadSetting.h"

namespace {

class OneThread : public ::testing::Environment {
 public:
  void SetUp() override { paral::setThreadSetting(1); }
};

const auto* const kOneThread = ::testing::AddGlobalTestEnvironment(new OneThread);

}  // namespace
