// Google Benchmark of the search for installs over a well-used home: 20 Wine prefixes kept by
// every kind of launcher, half of them holding a game, and two Steam libraries. The files stay in
// the page cache between iterations, as they are on a second start of the program.
#include <benchmark/benchmark.h>

#include <string>

#include "discovery/gameplaces.h"
#include "support/gamehomes.h"
#include "support/tempdir.h"

namespace {

using pelliwick::test::layOutGameFolder;
using pelliwick::test::layOutRegisteredGame;
using pelliwick::test::TempDir;

// Lays out the home; returns the number of installs in it.
int layOutHome(const TempDir& tmp) {
    int games = 0;
    int prefixes = 0;
    // A prefix in `folder`, holding a game every second time.
    const auto prefix = [&](const std::string& folder) {
        if (prefixes++ % 2 == 0) {
            layOutRegisteredGame(tmp, folder, games % 2, "Game" + std::to_string(games));
            ++games;
        } else {
            tmp.folder(folder + "/drive_c/windows");
            tmp.write(folder + "/system.reg", pelliwick::test::wineRegistry(""));
        }
    };
    prefix("home/.wine");
    for (int i = 0; i < 5; ++i) {
        const std::string folder = "home/Games/lutris-" + std::to_string(i);
        tmp.write("home/.config/lutris/games/game-" + std::to_string(i) + ".yml",
                  "game:\n  exe: drive_c/x.exe\n  prefix: " + tmp / folder + "\nwine: {}\n");
        prefix(folder);
    }
    for (int i = 0; i < 4; ++i) {
        prefix("home/.local/share/bottles/bottles/bottle-" + std::to_string(i));
    }
    for (int i = 0; i < 3; ++i) {
        prefix("home/.PlayOnLinux/wineprefix/pol-" + std::to_string(i));
    }
    for (int i = 0; i < 2; ++i) {
        prefix("home/.Phoenicis/containers/wineprefix/ph-" + std::to_string(i));
    }
    for (int i = 0; i < 3; ++i) {
        prefix("home/.cxoffice/cx-" + std::to_string(i));
    }
    prefix("home/.steam/steam/steamapps/compatdata/13240/pfx");
    prefix("home/Games/Heroic/Prefixes/heroic");
    tmp.write("home/.steam/steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\" { \"0\" { \"path\" \"" + tmp / "home/.steam/steam" +
                  "\" } \"1\" { \"path\" \"" + tmp / "disk/SteamLibrary" +
                  "\" \"mounted\" \"1\" } }");
    tmp.write("disk/SteamLibrary/steamapps/appmanifest_13240.acf",
              "\"AppState\" { \"appid\" \"13240\" \"installdir\" \"Unreal Tournament\" }");
    layOutGameFolder(tmp, "disk/SteamLibrary/steamapps/common/Unreal Tournament",
                     "System/UnrealTournament.exe");
    return games + 1;
}

void BM_FindAllInstallsWarm(benchmark::State& state) {
    const TempDir tmp;
    const int games = layOutHome(tmp);
    const pelliwick::PlacesEnvironment environment{{"", tmp / "home"}, "", "", tmp / "root"};
    std::size_t found = 0;
    for (auto _ : state) {
        found = pelliwick::findAllInstalls(environment).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["installs"] = static_cast<double>(found);
    if (found != static_cast<std::size_t>(games)) {
        state.SkipWithError("the search missed installs");
    }
}
BENCHMARK(BM_FindAllInstallsWarm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
