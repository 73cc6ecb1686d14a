/*
 * Works out how many processors the process may keep busy: its affinity count, lowered by the CPU
 * quotas of its cgroup and of every cgroup above. The mount comes from mountinfo and the path from
 * /proc/self/cgroup; the three-argument form then climbs that path, reading cpu.max at each level.
 * A file that cannot be read gives empty text, which counts as no limit, and the result is at
 * least 1.
 */
#include "os/processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace pelliwick {

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<unsigned long long> numberAt(std::string_view text) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "max", "12x" and empty text give nothing.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The path of the process's cgroup in the unified hierarchy: the line "0::PATH".
std::optional<std::string> unifiedPath(std::string_view selfCgroup) {
    while (!selfCgroup.empty()) {
        const std::size_t end = std::min(selfCgroup.find('\n'), selfCgroup.size());
        const std::string_view line = selfCgroup.substr(0, end);
        if (line.starts_with("0::/")) {
            // Keeps the slash: "0::/a/b" gives "/a/b".
            return std::string(line.substr(3));
        }
        selfCgroup.remove_prefix(std::min(end + 1, selfCgroup.size()));
    }
    return std::nullopt;
}

// Where the cgroup v2 hierarchy is mounted (field 5 of mountinfo, file system type after " - ").
std::optional<std::string> unifiedMount() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        const std::size_t dash = line.find(" - ");
        // The trailing space makes the type match as a whole word.
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) {
            continue;
        }
        std::istringstream fields(line.substr(0, dash));
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        return field;
    }
    return std::nullopt;
}

unsigned affinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

std::optional<unsigned> quotaProcessors(std::string_view cpuMax) {
    // numberAt() would refuse the period with a newline after it.
    while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) {
        cpuMax.remove_suffix(1);
    }
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<unsigned long long> quota = numberAt(cpuMax.substr(0, space));
    const std::optional<unsigned long long> period = numberAt(cpuMax.substr(space + 1));
    if (!quota || !period || *quota == 0 || *period == 0) {
        return std::nullopt;  // "max", or nothing a quota can be made of
    }
    // Rounded up: "150000 100000" gives 2, and "50000 100000" gives 1. The cap below keeps the
    // cast from overflowing.
    const unsigned long long processors = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<unsigned long long>(processors, 1U << 20));
}

unsigned usableProcessors(unsigned affinity, const std::string& cgroupRoot,
                          std::string_view selfCgroup) {
    unsigned usable = std::max(affinity, 1U);
    std::optional<std::string> path = unifiedPath(selfCgroup);
    // A path with "/.." leads outside the mounted hierarchy, so only the affinity counts.
    if (!path || path->find("/..") != std::string::npos) {
        return usable;
    }
    // A quota of any cgroup above binds this one too.
    for (std::string at = *path;;) {
        if (const std::optional<unsigned> quota =
                quotaProcessors(contentOf(cgroupRoot + at + "/cpu.max"))) {
            usable = std::min(usable, std::max(*quota, 1U));
        }
        if (at.empty() || at == "/") {
            break;
        }
        // "/a/b" becomes "/a", then empty, which reads the mount's own cpu.max and ends the loop.
        // The path starts with a slash, so rfind finds one.
        at.erase(at.rfind('/'));
    }
    return usable;
}

unsigned usableProcessors() {
    const std::optional<std::string> mount = unifiedMount();
    if (!mount) {
        return std::max(affinityCount(), 1U);
    }
    return usableProcessors(affinityCount(), *mount, contentOf("/proc/self/cgroup"));
}

}  // namespace pelliwick
