#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "os/processors.h"
#include "support/tempdir.h"

namespace pelliwick {
namespace {

using test::TempDir;

TEST(QuotaProcessors, ReadsTheQuotaRoundedUp) {
    struct Case {
        const char* cpuMax;
        std::optional<unsigned> expected;
    } const cases[] = {
        {"max 100000\n", std::nullopt},  // no limit
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},  // one and a half processors keep two workers busy
        {"50000 100000", 1},
        {"100000 100000", 1},
        {"", std::nullopt},
        {"0 100000", std::nullopt},
        {"100000 0", std::nullopt},
        {"12x 100000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotaProcessors(c.cpuMax), c.expected) << c.cpuMax;
    }
}

// A quota anywhere on the way up from the process's cgroup binds it; the tightest one counts, and
// no quota ever raises what the affinity mask allows.
TEST(UsableProcessors, TheAffinityMaskBoundedByEveryQuotaAbove) {
    TempDir root;
    root.write("user.slice/cpu.max", "max 100000\n");
    root.write("user.slice/game.scope/cpu.max", "300000 100000\n");
    root.write("user.slice/game.scope/pelliwick/cpu.max", "max 100000\n");
    root.write("tight/cpu.max", "50000 100000\n");
    const std::string self = "0::/user.slice/game.scope/pelliwick\n";
    EXPECT_EQ(usableProcessors(15, root.path(), self), 3u);
    EXPECT_EQ(usableProcessors(2, root.path(), self), 2u);
    EXPECT_EQ(usableProcessors(15, root.path(), "0::/tight\n"), 1u);
    // A hybrid hierarchy lists the v1 controllers first; without a "0::" line nothing limits.
    EXPECT_EQ(
        usableProcessors(15, root.path(), "4:memory:/x\n1:cpu:/\n0::/user.slice/game.scope\n"), 3u);
    EXPECT_EQ(usableProcessors(15, root.path(), "1:cpu:/\n"), 15u);
    EXPECT_EQ(usableProcessors(15, root.path() + "/missing", self), 15u);
    EXPECT_EQ(usableProcessors(0, root.path(), "0::/\n"), 1u);
}

// Pinned to one processor, a thread counts one, whatever the machine has; unpinned, it counts what
// its mask holds.
TEST(UsableProcessors, FollowsTheCallingThreadsAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::thread([&] {
        int first = 0;
        while (!CPU_ISSET(first, &all)) {
            ++first;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(usableProcessors(), 1u);
    }).join();
    EXPECT_LE(usableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
    EXPECT_GE(usableProcessors(), 1u);
}

}  // namespace
}  // namespace pelliwick
