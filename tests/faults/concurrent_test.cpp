// Runs that act at one moment: two or three pelliwick-convert processes started together over one
// game folder, two games whose screenshots bear the same names converting into one destination,
// and a run whose destination keeps growing symbolic links under the very names it is about to
// take. However they interleave, every screenshot ends as its unchanged bitmap, as a whole JPEG
// of its own colour, or (moving) as its bitmap byte for byte in the destination; no file that was
// there before changes, and nothing outside the folders is written through a link. A run over a
// folder that another run holds may wait, or give up with status 3 and say so; a crash or a
// signal is a fault. A screenshot found twice is no loss and is only counted.
//
// Every round lays out fresh folders; PELLIWICK_STRESS_ROUNDS multiplies the rounds for a soak.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <set>

#include "faults/faultsupport.h"
#include "os/clock.h"
#include "support/runprogram.h"

namespace pelliwick::test {
namespace {

constexpr std::uint32_t kSide = 16;              // small, so that a round stays quick
constexpr std::int64_t kFirstShot = 1057332622;  // 4 July 2003

// Where the rounds lay out their folders: a file system in memory when there is one, where a
// run's flushes cost nothing, so that runs meet at the pace of their own work and the whole test
// stays quick.
std::string scratchBase() {
    return folderExists("/dev/shm") ? "/dev/shm" : "";
}

int roundsOf(int rounds) {
    const char* factor = std::getenv("PELLIWICK_STRESS_ROUNDS");
    return factor ? rounds * std::max(1, std::atoi(factor)) : rounds;
}

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

// Solid colours this far apart on some channel stay apart after JPEG's small drift, so every
// result tells whose picture it is.
constexpr int kColourStep = 24;
constexpr int kColourDrift = 8;
Colour colourOf(int n) {
    return {8 + kColourStep * (n % 11), 8 + kColourStep * (n / 11 % 11),
            8 + kColourStep * (n / 121 % 11)};
}

std::string solidBitmap(Colour colour) {
    BmpLayout bmp;
    bmp.width = kSide;
    bmp.height = kSide;
    for (std::uint32_t i = 0; i < kSide * kSide; ++i) {  // 48-byte rows need no padding
        bmp.pixelData += static_cast<char>(colour.b);
        bmp.pixelData += static_cast<char>(colour.g);
        bmp.pixelData += static_cast<char>(colour.r);
    }
    return buildBmp(bmp);
}

Colour meanColour(const Picture& picture) {
    long sum[3] = {0, 0, 0};
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += picture.at(x, y, c);
            }
        }
    }
    const long pixels = std::max<long>(1, static_cast<long>(picture.width) * picture.height);
    return {static_cast<int>(sum[0] / pixels), static_cast<int>(sum[1] / pixels),
            static_cast<int>(sum[2] / pixels)};
}

bool endsWithIgnoringCase(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) !=
            ending[i]) {
            return false;
        }
    }
    return true;
}

// The name -r gives a bitmap last written at `seconds`: its wall-clock time with the offset in
// force now, down to the even second.
std::string stampName(std::int64_t seconds) {
    const time_t local = static_cast<time_t>(seconds + SystemClock().utcOffsetSecondsNow());
    struct tm t {};
    gmtime_r(&local, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d_%02d%02d%02d", t.tm_mon + 1, t.tm_mday,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec & ~1);
    return text;
}

// What became of the screenshots of some rounds, and the first few faults in words.
struct Tally {
    int screenshots = 0;
    int results = 0;
    int leftAsBitmaps = 0;
    int duplicates = 0;
    int lost = 0;
    int broken = 0;   // empty, partial, undecodable, someone else's picture, or a stray file
    int changed = 0;  // a file that was there before, a bitmap, or a link's target
    std::vector<std::string> examples;

    void fault(int& counter, const std::string& what) {
        ++counter;
        if (examples.size() < 10) {
            examples.push_back(what);
        }
    }
    void add(const Tally& other) {
        screenshots += other.screenshots;
        results += other.results;
        leftAsBitmaps += other.leftAsBitmaps;
        duplicates += other.duplicates;
        lost += other.lost;
        broken += other.broken;
        changed += other.changed;
        for (const std::string& example : other.examples) {
            if (examples.size() < 10) {
                examples.push_back(example);
            }
        }
    }
    std::string line() const {
        return std::to_string(screenshots) + " screenshots: " + std::to_string(results) +
               " results, " + std::to_string(leftAsBitmaps) + " left as bitmaps, " +
               std::to_string(duplicates) + " found twice; " + std::to_string(lost) + " lost, " +
               std::to_string(broken) + " broken, " + std::to_string(changed) + " changed";
    }
    void expectSound() const {
        std::string detail;
        for (const std::string& example : examples) {
            detail += "\n  " + example;
        }
        EXPECT_EQ(lost, 0) << line() << detail;
        EXPECT_EQ(broken, 0) << line() << detail;
        EXPECT_EQ(changed, 0) << line() << detail;
        EXPECT_GT(results, 0) << "no run converted or moved anything";
    }
};

struct Screenshot {
    std::string bitmap;  // where it was taken
    std::string bytes;
    Colour colour;
};

// One round's folders: game folders whose system folders hold screenshots of the same names among
// other files, a destination that already holds files under names the runs will want, and a
// folder outside both for whatever a link may point at.
class Round {
public:
    // With `olderResults`, the destination also holds that many results of a year before.
    Round(int games, int shotsEach, int olderResults = 0) {
        for (int g = 0; g < games; ++g) {
            layOutGame(g, shotsEach);
        }
        layOutTakenNames(destination(), true);
        for (int i = 0; i < olderResults; ++i) {
            writeFile(destination() + stampName(kFirstShot - 365 * 86400 + 60 * i) + ".jpg", "");
        }
        std::filesystem::create_directories(outside());
        for (const std::string& folder : watched()) {
            for (const auto& [name, content] : snapshot(folder)) {
                m_before[folder + name] = content;
            }
        }
    }

    std::string game(int g) const { return m_dir / ("game" + std::to_string(g) + "/"); }
    std::string system(int g) const { return game(g) + "system/"; }
    std::string destination() const { return m_dir / "dest/"; }
    std::string outside() const { return m_dir / "outside/"; }

    // The name screenshot `i` of each game has: the program matches "shot*.bmp" in any case.
    static std::string shotName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 7 == 3 ? "SHOT%04d.BMP" : "Shot%04d.bmp", i);
        return i % 7 == 5 ? "shot" + std::string(name + 4, 4) + ".Bmp" : name;
    }
    static std::int64_t shotTime(int i) { return kFirstShot + 2 * (i - (i % 10 == 9 ? 1 : 0)); }

    Tally check(const std::string& mode) const {
        Tally tally;
        tally.screenshots = static_cast<int>(m_shots.size());
        std::vector<int> found(m_shots.size(), 0);
        std::map<std::string, std::string> after;
        for (const std::string& folder : watched()) {
            for (const auto& [name, content] : snapshot(folder)) {
                after[folder + name] = content;
            }
        }
        for (const auto& [path, content] : m_before) {
            if (m_shotAt.count(path) != 0) {
                continue;
            }
            const auto there = after.find(path);
            if (there == after.end()) {
                tally.fault(tally.changed, path + " was there before and is gone");
            } else if (there->second != content) {
                tally.fault(tally.changed, path + " was there before and was written over");
            }
        }
        for (std::size_t i = 0; i < m_shots.size(); ++i) {
            const Screenshot& shot = m_shots[i];
            if (!exists(shot.bitmap)) {
                continue;
            }
            if (readFile(shot.bitmap) == shot.bytes) {
                ++found[i];
                ++tally.leftAsBitmaps;
            } else {
                tally.fault(tally.changed, shot.bitmap + " is still there but changed");
            }
        }
        std::vector<std::string> jpegs;
        for (const auto& [path, content] : after) {
            if (m_before.count(path) != 0 || m_shotAt.count(path) != 0) {
                continue;
            }
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
                continue;  // links are planted by the link test, never results
            }
            const bool inDestination = path.starts_with(destination());
            if (endsWithIgnoringCase(path, ".jpg") && S_ISREG(st.st_mode)) {
                jpegs.push_back(path);
            } else if (endsWithIgnoringCase(path, ".bmp") && mode == "move" && inDestination &&
                       m_shotWithBytes.count(content) != 0) {
                ++found[static_cast<std::size_t>(m_shotWithBytes.at(content))];
                ++tally.results;
            } else if (inDestination || endsWithIgnoringCase(path, ".bmp")) {
                // Beside the game a run may keep a file of its own; in the destination it may not.
                tally.fault(tally.broken, path + " (" + std::to_string(st.st_size) +
                                              " bytes) is no screenshot's whole result");
            }
        }
        const auto pictures = djpegEach(jpegs);
        for (std::size_t j = 0; j < jpegs.size(); ++j) {
            const int owner = ownerOf(jpegs[j], pictures[j], tally);
            if (owner >= 0) {
                ++found[static_cast<std::size_t>(owner)];
                ++tally.results;
            }
        }
        for (std::size_t i = 0; i < m_shots.size(); ++i) {
            if (found[i] == 0) {
                tally.fault(tally.lost, m_shots[i].bitmap + " is lost");
            } else if (found[i] > 1) {
                ++tally.duplicates;
            }
        }
        return tally;
    }

private:
    void layOutGame(int g, int shots) {
        std::filesystem::create_directories(system(g) + "old");
        for (int i = 0; i < shots; ++i) {
            Screenshot shot;
            shot.bitmap = system(g) + shotName(i);
            shot.colour = colourOf(static_cast<int>(m_shots.size()));
            shot.bytes = solidBitmap(shot.colour);
            writeFile(shot.bitmap, shot.bytes);
            setModificationTime(shot.bitmap, shotTime(i));
            m_shotAt[shot.bitmap] = static_cast<int>(m_shots.size());
            m_shotWithBytes[shot.bytes] = static_cast<int>(m_shots.size());
            m_shots.push_back(shot);
        }
        // Files no run may touch: names that do not match, a bitmap outside system/ and one in a
        // folder below it, and results of an earlier day under the names the runs will want.
        const std::string white = solidBitmap({255, 255, 255});
        writeFile(game(g) + "Shot0000.bmp", white);
        writeFile(system(g) + "old/Shot0000.bmp", white);
        writeFile(system(g) + "ScreenShot0001.bmp", white);
        writeFile(system(g) + "Shot0001.bmp.old", white);
        writeFile(system(g) + "User.ini", "[Engine.Console]\nConsoleKey=192\n");
        layOutTakenNames(system(g), false);
    }
    void layOutTakenNames(const std::string& folder, bool bitmapsToo) {
        std::filesystem::create_directories(folder);
        std::vector<std::string> names{"Shot0000.jpg", "Shot0001_1.jpg", "shot0002.JPG",
                                       stampName(shotTime(0)) + ".jpg",
                                       stampName(shotTime(3)) + "_1.jpg"};
        if (bitmapsToo) {
            names.insert(names.end(), {"Shot0004.bmp", stampName(shotTime(6)) + ".bmp"});
        }
        for (const std::string& name : names) {
            writeFile(folder + name, "an earlier result, to be left as it is: " + name);
        }
    }
    std::vector<std::string> watched() const {
        std::vector<std::string> folders{destination()};
        for (int g = 0; exists(game(g)); ++g) {
            folders.insert(folders.end(), {game(g), system(g), system(g) + "old/"});
        }
        return folders;
    }
    // The screenshot whose whole picture the JPEG is, or -1 (counted as broken).
    int ownerOf(const std::string& path, const std::optional<Picture>& picture,
                Tally& tally) const {
        if (!picture || picture->width != kSide || picture->height != kSide) {
            tally.fault(tally.broken, path + " (" + std::to_string(readFile(path).size()) +
                                          " bytes) is no whole 16x16 JPEG");
            return -1;
        }
        const Colour mean = meanColour(*picture);
        for (std::size_t i = 0; i < m_shots.size(); ++i) {
            const Colour& own = m_shots[i].colour;
            if (std::abs(own.r - mean.r) <= kColourDrift &&
                std::abs(own.g - mean.g) <= kColourDrift &&
                std::abs(own.b - mean.b) <= kColourDrift) {
                return static_cast<int>(i);
            }
        }
        tally.fault(tally.broken, path + " shows no screenshot's colour");
        return -1;
    }

    TempDir m_dir{scratchBase()};
    std::vector<Screenshot> m_shots;
    std::map<std::string, int> m_shotAt;
    std::map<std::string, int> m_shotWithBytes;
    std::map<std::string, std::string> m_before;
};

std::vector<std::string> commandLine(const std::string& mode, bool rename, const Round& round,
                                     int game, bool quiet = true) {
    std::vector<std::string> args{"-m", mode, "-d", round.destination()};
    if (quiet) {
        args.insert(args.begin(), "-q");
    }
    if (rename) {
        args.push_back("-r");
    }
    args.push_back(round.game(game));
    return args;
}

void expectAcceptableEnd(const ProgramResult& result, std::map<int, int>& ends) {
    ++ends[result.status];
    if (result.status == 3) {
        EXPECT_NE(result.err.find("another run is converting these screenshots"), std::string::npos)
            << result.err;
    } else {
        EXPECT_TRUE(result.status == 0 || result.status == 1)
            << "a run ended with status " << result.status << "\n"
            << result.err;
    }
}

std::string endsLine(const std::map<int, int>& ends) {
    std::string text = "exit statuses";
    for (const auto& [status, count] : ends) {
        text += " " + std::to_string(status) + ":" + std::to_string(count);
    }
    return text;
}

struct Scenario {
    const char* mode;
    bool rename;
    int runsEach;      // processes over each game folder
    int games;         // game folders converting into the one destination
    int shotsEach;     // screenshots in each game folder
    int olderResults;  // files already in the destination, which slow every look for a name
    int rounds;
};
// Two games meet only where their names collide in the destination at the same moment, which a
// fuller destination (every look for a free name takes longer) and more rounds make common.
// clang-format off
const Scenario kScenarios[] = {
    {"here", false, 2, 1, 300, 0, 2},    {"here", true, 2, 1, 300, 0, 2},
    {"here", false, 3, 1, 300, 0, 2},    {"here", true, 3, 1, 300, 0, 2},
    {"dest", false, 2, 1, 300, 0, 3},    {"dest", true, 2, 1, 300, 0, 3},
    {"dest", false, 3, 1, 300, 0, 3},    {"dest", true, 3, 1, 300, 0, 3},
    {"move", false, 2, 1, 300, 0, 4},    {"move", true, 2, 1, 300, 0, 4},
    {"move", false, 3, 1, 300, 0, 4},    {"move", true, 3, 1, 300, 0, 4},
    {"dest", false, 1, 2, 150, 1000, 4}, {"dest", true, 1, 2, 150, 1000, 6},
    {"move", false, 1, 2, 150, 1000, 4}, {"move", true, 1, 2, 150, 1000, 4},
};
// clang-format on

class ConcurrentRuns : public ::testing::TestWithParam<Scenario> {};

TEST_P(ConcurrentRuns, EveryScreenshotSurvives) {
    if (!exists(programPath())) {
        GTEST_SKIP() << "pelliwick-convert is not built";
    }
    const Scenario& s = GetParam();
    Tally total;
    std::map<int, int> ends;
    for (int round = 0; round < roundsOf(s.rounds); ++round) {
        const Round folders(s.games, s.shotsEach, s.olderResults);
        std::vector<std::vector<std::string>> runs;
        for (int g = 0; g < s.games; ++g) {
            for (int k = 0; k < s.runsEach; ++k) {
                runs.push_back(commandLine(s.mode, s.rename, folders, g));
            }
        }
        for (const ProgramResult& result : runProgramsTogether(runs)) {
            expectAcceptableEnd(result, ends);
        }
        total.add(folders.check(s.mode));
    }
    std::cout << "[ together ] " << s.mode << (s.rename ? " -r" : "") << ", " << s.runsEach
              << " run(s) over each of " << s.games << " game(s): " << total.line() << "; "
              << endsLine(ends) << "\n";
    total.expectSound();
}

INSTANTIATE_TEST_SUITE_P(EachMode, ConcurrentRuns, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& param) {
                             const Scenario& s = param.param;
                             return std::string(s.mode) + (s.rename ? "Rename" : "") +
                                    (s.games > 1 ? "_TwoGamesOneDestination"
                                                 : "_" + std::to_string(s.runsEach) + "Runs");
                         });

struct LinkScenario {
    const char* mode;
    bool rename;
};
const LinkScenario kLinkScenarios[] = {
    {"dest", false}, {"dest", true}, {"move", false}, {"move", true}};

// A destination that holds years of screenshots makes every look for a free name take a while,
// so a link that turns up during one is not a matter of microseconds.
constexpr int kLinkShots = 60;
constexpr int kLinkOlderResults = 4000;
constexpr int kLinkRounds = 3;
// Files outside both folders that links point at, each telling by its change that a run wrote
// through a link to it; and paths where nothing is, which no run may create through a link.
constexpr int kVictims = 60;
constexpr int kNowheres = 20;
std::string victimContent(int v) {
    return "a file of someone else's, to be left alone: " + std::to_string(v);
}

// The names a run may give screenshot `i`'s result, each series first choice first: the bitmap's
// own name, and with -r the timestamp name (a JPEG is written under its bitmap's name first and
// renamed after, a moved bitmap goes straight to its timestamp name).
std::vector<std::vector<std::string>> namesAhead(const LinkScenario& s, int i) {
    const bool moving = s.mode == std::string("move");
    const std::string source = Round::shotName(i);
    const std::string ext = moving ? source.substr(source.size() - 4) : std::string(".jpg");
    auto numbered = [&](const std::string& stem) {
        std::vector<std::string> names{stem + ext};
        for (int n = 1; n <= 9; ++n) {
            names.push_back(stem + "_" + std::to_string(n) + ext);
        }
        return names;
    };
    std::vector<std::vector<std::string>> series;
    if (!moving || !s.rename) {
        series.push_back(numbered(source.substr(0, source.size() - 4)));
    }
    if (s.rename) {
        series.push_back(numbered(stampName(Round::shotTime(i))));
    }
    return series;
}

// Puts links in the destination under the names a run is about to take, told which screenshot
// comes next by the run's progress lines on standard error.
//
// At a few random moments after a line, a link goes in under the first free name of each series;
// every link put in goes in again whenever the run removes it, until the bitmap is gone. Where
// the run had already found a name free and chosen it, a link stands there when it writes. Lines
// that arrive together mean the run is ahead; those are skipped to catch up.
class LinkPlanter {
public:
    LinkPlanter(const LinkScenario& scenario, const Round& folders,
                const std::vector<std::string>& targets, unsigned seed)
        : m_scenario(scenario), m_folders(folders), m_targets(targets), m_chance(seed) {
        std::map<std::string, int> shotNamed;
        for (int i = 0; i < kLinkShots; ++i) {
            shotNamed[Round::shotName(i)] = i;
        }
        // The run takes the bitmaps in the order the folder lists them; should it not, the links
        // only land in the wrong places.
        for (const std::string& name : listMatching(folders.system(0), "shot*.bmp")) {
            m_order.push_back(shotNamed.at(name));
        }
        // Links already stand under the first choices of the first screenshots.
        for (std::size_t i = 0; i < 4 && i < m_order.size(); ++i) {
            const std::string name = namesAhead(scenario, m_order[i]).front().front();
            symlink(targets[i % targets.size()].c_str(), (folders.destination() + name).c_str());
        }
    }

    void watch(std::string_view text) {
        m_pending += text;
        int latest = 0;
        int lines = 0;
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            int n = 0;
            if (std::sscanf(m_pending.c_str(), "Converting %d of", &n) == 1) {
                latest = n;
                ++lines;
            }
            m_pending.erase(0, end + 1);
        }
        const auto now = Clock::now();
        if (lines == 1) {
            m_perShot =
                std::clamp(0.8 * m_perShot + 0.2 * Micro(now - m_lastLine).count(), 20.0, 50000.0);
        }
        m_lastLine = now;
        if (lines == 1 && latest >= 1 && latest <= static_cast<int>(m_order.size())) {
            plant(m_order[static_cast<std::size_t>(latest - 1)]);
        }
    }

    int planted() const { return m_planted; }

private:
    using Clock = std::chrono::steady_clock;
    using Micro = std::chrono::duration<double, std::micro>;

    void plant(int shot) {
        const auto now = Clock::now();
        std::uniform_real_distribution<double> share(0.0, 1.0);
        std::vector<Clock::time_point> moments;
        for (int i = 0; i < 6; ++i) {
            moments.push_back(now + std::chrono::duration_cast<Clock::duration>(
                                        Micro(share(m_chance) * m_perShot)));
        }
        std::sort(moments.begin(), moments.end());
        const auto until = now + Micro(3 * m_perShot);
        const auto series = namesAhead(m_scenario, shot);
        const std::string bitmap = m_folders.system(0) + Round::shotName(shot);
        const std::string& target = m_targets[m_chance() % m_targets.size()];
        std::set<std::string> chosen;
        do {
            if (!moments.empty() && Clock::now() >= moments.front()) {
                moments.erase(moments.begin());
                for (const std::vector<std::string>& names : series) {
                    for (const std::string& name : names) {
                        if (!exists(m_folders.destination() + name)) {
                            chosen.insert(m_folders.destination() + name);
                            break;
                        }
                    }
                }
            }
            for (const std::string& path : chosen) {
                m_planted += symlink(target.c_str(), path.c_str()) == 0 ? 1 : 0;
            }
        } while (exists(bitmap) && Clock::now() < until);
    }

    const LinkScenario& m_scenario;
    const Round& m_folders;
    const std::vector<std::string>& m_targets;
    std::mt19937 m_chance;
    std::vector<int> m_order;
    std::string m_pending;
    Clock::time_point m_lastLine = Clock::now();
    double m_perShot = 200.0;  // microseconds, learnt as the run goes
    int m_planted = 0;
};

class PlantedLinks : public ::testing::TestWithParam<LinkScenario> {};

TEST_P(PlantedLinks, NothingIsWrittenThroughAndNoScreenshotIsLost) {
    if (!exists(programPath())) {
        GTEST_SKIP() << "pelliwick-convert is not built";
    }
    const LinkScenario& s = GetParam();
    Tally total;
    std::map<int, int> ends;
    int planted = 0;
    for (int round = 0; round < roundsOf(kLinkRounds); ++round) {
        const Round folders(1, kLinkShots, kLinkOlderResults);
        std::vector<std::string> targets;
        for (int v = 0; v < kVictims + kNowheres; ++v) {
            targets.push_back(folders.outside() + (v < kVictims ? "victim" : "nowhere") +
                              std::to_string(v));
            if (v < kVictims) {
                writeFile(targets.back(), victimContent(v));
            }
        }
        LinkPlanter planter(s, folders, targets, 2003u + static_cast<unsigned>(round));
        const ProgramResult result =
            runProgram(commandLine(s.mode, s.rename, folders, 0, false), false, programPath(),
                       [&](std::string_view text) { planter.watch(text); });
        planted += planter.planted();
        expectAcceptableEnd(result, ends);
        EXPECT_NE(result.status, 3) << "no other run held the folder";

        Tally tally = folders.check(s.mode);
        for (int v = 0; v < kVictims + kNowheres; ++v) {
            const std::string& target = targets[static_cast<std::size_t>(v)];
            if (v < kVictims && readFile(target) != victimContent(v)) {
                tally.fault(tally.changed, target + " was written through a link");
            } else if (v >= kVictims && exists(target)) {
                tally.fault(tally.changed, target + " was made through a dangling link");
            }
        }
        total.add(tally);
    }
    std::cout << "[ links    ] " << s.mode << (s.rename ? " -r" : "") << ": " << planted
              << " links planted; " << total.line() << "; " << endsLine(ends) << "\n";
    total.expectSound();
}

INSTANTIATE_TEST_SUITE_P(EachMode, PlantedLinks, ::testing::ValuesIn(kLinkScenarios),
                         [](const ::testing::TestParamInfo<LinkScenario>& param) {
                             return std::string(param.param.mode) +
                                    (param.param.rename ? "Rename" : "");
                         });

}  // namespace
}  // namespace pelliwick::test
