/*
 * Checks the worker count from both of its sources, the affinity mask and the control group's CPU
 * quota. The mask is tested with real processes: a forked child narrows its own mask, becomes the
 * probe program and reports its count through a pipe. The quota is tested first as bare cpu.max
 * texts and then through whole made-up trees of group files. Since the made-up trees are combined
 * with the real machine's mask, expected counts are worked out from that mask and not written as
 * constants.
 */
#include "platform/sysinfo/WorkerCount.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sysinfo/FakeSystemRoot.h"
#include "tests/support/gtest/CaseName.h"

namespace {

using hlx::sysinfo::CgroupProcessorLimit;

// The processors of this process's mask, in order.
std::vector<int> AllowedProcessors() {
  // A failed call gives an empty list, which the first test rejects before it uses the elements.
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) processors.push_back(i);
  return processors;
}

// Starts the probe under a mask of exactly `processors` and returns what it
// wrote.
std::string ProbeUnderMask(const std::vector<int>& processors) {
  // A separate process is needed because UsableProcessorCount keeps its first answer for the life
  // of the process, so one process could not show the count for several masks.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int processor : processors) CPU_SET(processor, &set);
    // Done in the child, so the parent's mask stays as it was; the mask survives execl, so the
    // probe starts under it. The child leaves by _exit, which skips the exit handlers and the
    // unflushed stdio buffers it shares by copy with the test program.
    if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(3);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execl(WORKER_COUNT_PROBE, WORKER_COUNT_PROBE, static_cast<char*>(nullptr));
    ::_exit(4);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[64];
  // Reads until end of file, which comes only when no write end is open any more; that is why the
  // parent closes its own copy first. The pipe is drained before the child is waited for, so a
  // child blocked on a full pipe cannot hang both.
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Covers a child that a signal ended as well as the exit codes 3 (mask refused) and 4 (probe not
  // started). The returned text can never equal a count, so the caller's comparison fails and
  // shows it.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "probe failed";
  return text;
}

TEST(WorkerCount, FollowsTheAffinityMaskTheProcessStartsUnder) {
  const std::vector<int> allowed = AllowedProcessors();
  ASSERT_FALSE(allowed.empty());
  // Holds under whatever quota the test itself runs, because a quota is rounded up to at least one
  // processor.
  EXPECT_EQ(ProbeUnderMask({allowed.back()}), "1\n");
  // The child is born into the parent's control group, so a quota there of one processor would
  // make the probe print 1. No quota counts as 2 here and lets the check run.
  if (allowed.size() >= 2 && hlx::sysinfo::CgroupProcessorLimit().value_or(2) >= 2) {
    EXPECT_EQ(ProbeUnderMask({allowed[0], allowed[1]}), "2\n");
  }
}

TEST(WorkerCount, IsTheMaskLoweredToTheQuota) {
  const unsigned affinity = hlx::sysinfo::AffinityProcessorCount();
  EXPECT_EQ(affinity, AllowedProcessors().size());
  const unsigned expected = std::min(affinity, CgroupProcessorLimit().value_or(affinity));
  EXPECT_EQ(hlx::sysinfo::CountUsableProcessors(), expected);
  // This fills the value kept for the whole process. The GroupFiles tests call only
  // CountUsableProcessors; asking for the kept value under a fake root could freeze a made-up
  // quota for later tests.
  EXPECT_EQ(hlx::sysinfo::UsableProcessorCount(), expected);
}

struct QuotaTextCase {
  const char* text;
  // nullopt stands for no limit, whether the text says so or cannot be read; it is not the same as
  // 0, which is never a result.
  std::optional<unsigned> processors;
};

class CpuMaxText : public ::testing::TestWithParam<QuotaTextCase> {};

TEST_P(CpuMaxText, GivesWholeProcessors) {
  EXPECT_EQ(hlx::sysinfo::ProcessorsOfCpuMax(GetParam().text), GetParam().processors) << GetParam().text;
}

// Division rounds up: 150000 over 100000 is (150000 + 99999) / 100000 = 2, while 400000 gives
// exactly 4 and a quota of 1 in 1000000 still gives 1. Zero or negative figures count as no quota,
// and so does a number with anything left behind it, as in "100000x". The test names are built
// from the texts and must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Texts, CpuMaxText,
    ::testing::Values(QuotaTextCase{"max 100000\n", std::nullopt}, QuotaTextCase{"max", std::nullopt},
                      QuotaTextCase{"150000 100000\n", 2u}, QuotaTextCase{"400000 100000", 4u},
                      QuotaTextCase{"50000 100000", 1u}, QuotaTextCase{"1 1000000", 1u},
                      QuotaTextCase{"200000", 2u},  // no period: the kernel's 100 ms
                      QuotaTextCase{"0 100000", std::nullopt}, QuotaTextCase{"150000 0", std::nullopt},
                      QuotaTextCase{"-5 100000", std::nullopt}, QuotaTextCase{"lots 100000", std::nullopt},
                      QuotaTextCase{"150000 100000x", std::nullopt}, QuotaTextCase{"", std::nullopt}),
    [](const auto& info) { return "Quota_" + hlx::testsupport::CaseNamePart(info.param.text); });

// A fake machine's control-group files and the limit they give.
struct GroupCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path below the root, text
  std::optional<unsigned> limit;
};

// FakeSystemRoot is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GroupFiles : public hlx::testsysinfo::FakeSystemRoot, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupFiles, GiveTheLowestQuotaOnTheWayUp) {
  for (const auto& [path, text] : GetParam().files) Write(path, text);
  EXPECT_EQ(CgroupProcessorLimit(), GetParam().limit);
  // The count never goes above the mask, and follows a quota below it.
  const unsigned affinity = hlx::sysinfo::AffinityProcessorCount();
  // With a quota of 3 on a machine whose mask has 2 processors the count is 2; with 8 processors
  // it is 3. No quota leaves the mask's count.
  EXPECT_EQ(hlx::sysinfo::CountUsableProcessors(), std::min(affinity, GetParam().limit.value_or(affinity)));
}

// Only the second line lists the cpu controller, so the other three must be skipped. It leads to
// the folders docker/abc, docker and the mount itself, first under "cpu,cpuacct" and, if no quota
// is found there, under "cpu".
const char kV1Groups[] =
    "12:pids:/user.slice\n4:cpu,cpuacct:/docker/abc\n3:memory:/docker/abc\n1:name=systemd:/docker/abc\n";

// In V2QuotaOnAParent the deepest group sets no quota, its parent gives 3 and the one above 8, so
// the answer is 3. V2HostPathInsideANamespace names folders that do not exist, and the walk up
// still reaches the mount's own cpu.max. V1Quota rounds 2.5 up to 3. OtherControllersOnly has a
// readable quota under cpuacct, which must not pass for cpu. HybridTakesTheLower has 5 from v1 and
// 2 from v2, read from separate lines of the same list, and keeps 2.
INSTANTIATE_TEST_SUITE_P(
    Machines, GroupFiles,
    ::testing::Values(
        GroupCase{"NoGroupList", {}, std::nullopt},
        GroupCase{"V2NoQuota", {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "max 100000\n"}},
                  std::nullopt},
        GroupCase{"V2Quota", {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "150000 100000\n"}}, 2u},
        GroupCase{"V2GroupFilesMissing", {{"/proc/self/cgroup", "0::/app.slice/run.scope\n"}}, std::nullopt},
        GroupCase{"V2QuotaOnAParent",
                  {{"/proc/self/cgroup", "0::/ci/job/step\n"},
                   {"/sys/fs/cgroup/ci/job/step/cpu.max", "max 100000\n"},
                   {"/sys/fs/cgroup/ci/job/cpu.max", "300000 100000\n"},
                   {"/sys/fs/cgroup/ci/cpu.max", "800000 100000\n"}},
                  3u},
        GroupCase{"V2HostPathInsideANamespace",
                  {{"/proc/self/cgroup", "0::/system.slice/docker-1.scope\n"},
                   {"/sys/fs/cgroup/cpu.max", "200000 100000\n"}},
                  2u},
        GroupCase{"V2UnreadableQuota",
                  {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "plenty\n"}}, std::nullopt},
        GroupCase{"V1Quota",
                  {{"/proc/self/cgroup", kV1Groups},
                   {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
                  3u},
        GroupCase{"V1NoQuota",
                  {{"/proc/self/cgroup", kV1Groups},
                   {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
                   {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        GroupCase{"V1PeriodMissing",
                  {{"/proc/self/cgroup", kV1Groups},
                   {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "250000\n"}},
                  std::nullopt},
        GroupCase{"V1MountedAsCpuOnly",
                  {{"/proc/self/cgroup", kV1Groups},
                   {"/sys/fs/cgroup/cpu/docker/abc/cpu.cfs_quota_us", "100000\n"},
                   {"/sys/fs/cgroup/cpu/docker/abc/cpu.cfs_period_us", "100000\n"}},
                  1u},
        GroupCase{"V1CpuOwnHierarchyQuotaAtTheTop",
                  {{"/proc/self/cgroup", "2:cpuacct:/\n1:cpu:/batch\n"},
                   {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "600000\n"},
                   {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "200000\n"}},
                  3u},
        GroupCase{"OtherControllersOnly",
                  {{"/proc/self/cgroup", "3:memory:/x\n2:cpuacct:/x\n"},
                   {"/sys/fs/cgroup/cpuacct/x/cpu.cfs_quota_us", "100000\n"},
                   {"/sys/fs/cgroup/cpuacct/x/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        GroupCase{"HybridTakesTheLower",
                  {{"/proc/self/cgroup", "4:cpu:/\n0::/\n"},
                   {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "500000\n"},
                   {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
                   {"/sys/fs/cgroup/cpu.max", "200000 100000\n"}},
                  2u}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

}  // namespace
