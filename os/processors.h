// How many processors this process may keep busy: the default number of workers is made of it.
// A machine's core count overstates it wherever the process is pinned (taskset, a container's
// cpuset) or held to a CPU quota (a systemd unit's CPUQuota=, a container's --cpus), and more
// workers than that only share the same processors while each holds its own picture in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelliwick {

// The CPUs of the calling thread's affinity mask, no more than the quota of the cgroup v2
// "cpu.max" of the process's cgroup or of any cgroup above it (rounded up), as nproc counts them;
// at least 1. Whatever cannot be read (no cgroup v2, no /proc) sets no limit.
unsigned usableProcessors();

// The same, from its parts: `affinity` CPUs, the cgroup v2 hierarchy mounted at `cgroupRoot`, and
// the process's cgroup as /proc/self/cgroup states it (its "0::" line gives the path).
unsigned usableProcessors(unsigned affinity, const std::string& cgroupRoot,
                          std::string_view selfCgroup);

// The processors a cpu.max text ("QUOTA PERIOD" in microseconds, or "max PERIOD") allows, rounded
// up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> quotaProcessors(std::string_view cpuMax);

}  // namespace pelliwick
