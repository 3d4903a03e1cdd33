#pragma once
// How many worker threads the program should start: the processors this
// process may actually run on. The machine's processor count overstates it
// whenever the process is pinned to some processors (an affinity mask, a
// cpuset) or held to a CPU quota by its control group (a container, a CI
// runner, a systemd slice); a worker beyond that count only waits for a
// processor and holds its memory.
#include <cstdint>
#include <optional>
#include <string_view>

namespace hlx::sysinfo {

// The processors this process may use, at least 1: the processors of its
// affinity mask, lowered to its control group's CPU quota where one is set.
// Worked out at the first call and kept for the life of the process; every
// worker count of the program (pools, task threads, OpenMP teams) is this.
unsigned UsableProcessorCount();

// The same figure, worked out afresh (affinity now; the control-group files
// under Root()).
unsigned CountUsableProcessors();

// The processors of this process's affinity mask; the online processors when
// the mask cannot be read; at least 1.
unsigned AffinityProcessorCount();

// The CPU quota of this process's control group and of every group above it,
// as whole processors (a quota of 1.5 processors lets 2 workers run), the
// lowest on the way to the top; nullopt when no group sets one. Read under
// Root(): /proc/self/cgroup names the groups, cgroup v2's cpu.max or v1's
// cpu.cfs_quota_us and cpu.cfs_period_us hold the quota.
std::optional<unsigned> CgroupProcessorLimit();

// One cgroup v2 cpu.max text ("max 100000", "150000 100000"): the quota as
// whole processors, nullopt for no quota or a text that is not one.
std::optional<unsigned> ProcessorsOfCpuMax(std::string_view text);

// A cgroup v1 pair (cpu.cfs_quota_us, cpu.cfs_period_us): the quota as whole
// processors, nullopt for no quota (-1) or a text that is not one.
std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period);

}  // namespace hlx::sysinfo
