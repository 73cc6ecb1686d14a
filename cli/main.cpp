// pelliwick-convert: Pelliwick's command-line front end. It drives the same conversion run as
// the window, with the command line in place of the window's controls.
//   pelliwick-convert [-m here|dest|move] [-d DIR] [-r] [-q] [-j N] [--watch] [GAME_DIR]
//   pelliwick-convert --file IN.bmp OUT.jpg
//   pelliwick-convert --list-games
//   pelliwick-convert --help | --version
// Exit status: 0 every bitmap handled, 1 a bitmap failed or was kept (or --file failed),
// 2 the command line was not understood or the choices are refused, 3 another run holds the game
// folder, 128 + signal when
// interrupted; with --watch, 0 once TERM or Ctrl-C stopped it.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "base/utf.h"
#include "cli/commandline.h"
#include "convert/conversionrun.h"
#include "discovery/gameplaces.h"
#include "os/executable.h"
#include "os/filesystem.h"
#include "os/priority.h"
#include "picture/pictureconverter.h"
#include "settings/settingsfile.h"
#include "version/versionreader.h"
#include "watch/stopsignal.h"
#include "watch/watcher.h"
#include "wine/wineprefix.h"

namespace {

using namespace pelliwick;
using pelliwick::cli::Options;

constexpr const char* kProgram = "pelliwick-convert";
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kBusy = 3;

void printHelp() {
    std::printf(
        "Usage: %s [-m here|dest|move] [-d DIR] [-r|--no-rename] [-q] [-j N] [--watch] [GAME_DIR]\n"
        "       %s --file IN.bmp OUT.jpg\n"
        "       %s --list-games\n"
        "Converts the screenshots (system/shot*.bmp, system/screenshots/shot*.png) of the\n"
        "game in GAME_DIR to JPEG files, or moves them, then deletes each screenshot\n"
        "whose result is in place. Never writes over a file: a taken name gets a number\n"
        "(Shot0001_1.jpg).\n"
        "\n"
        "  -m, --mode MODE   here: JPEG beside the bitmap; dest: JPEG into the destination\n"
        "                    directory; move: move the bitmap there unchanged\n"
        "  -d, --dest DIR    the destination directory (needed for dest and move)\n"
        "  -r, --rename      name each result after the bitmap's time (07-04-2003_153022.jpg)\n"
        "      --no-rename   keep each bitmap's own name\n"
        "  -q, --quiet       no progress and no summary; failures are still reported\n"
        "  -j, --jobs N      convert N bitmaps at once, 1 to 8 (default: one per core, at\n"
        "                    most 8); results are still named and committed in list order\n"
        "      --watch       go on: convert each new screenshot as soon as the game has\n"
        "                    written it, one line per result on standard output, at low\n"
        "                    priority, until Ctrl-C or TERM (then exit 0)\n"
        "      --file IN OUT convert the bitmap IN to the JPEG file OUT (a file at OUT is "
        "replaced\n"
        "                    once the new JPEG is whole; a link at OUT is refused)\n"
        "      --list-games  list every install of the games found, one a line:\n"
        "                    GAME<TAB>FOLDER<TAB>SOURCE (GAME is UT2003 or UT; SOURCE\n"
        "                    says where it was found: wine, lutris, bottles, heroic,\n"
        "                    steam, playonlinux, phoenicis, crossover, gog or native)\n"
        "  -h, --help        show this help and exit\n"
        "      --version     show the version and exit\n"
        "\n"
        "What is not given is taken from the settings the pelliwick window saved, as its Go\n"
        "button would take them: the game folder, the destination, the mode and the rename\n"
        "choice (without saved settings: mode here, no renaming). The settings file read is\n"
        "named on standard error. Without GAME_DIR and without saved settings, the one\n"
        "install found (see --list-games) is converted; when several are found, they are\n"
        "listed on standard error and nothing is done.\n"
        "\n"
        "Exit status: 0 when every bitmap was handled, 1 when any failed or was kept,\n"
        "2 when the command line was not understood, a folder is missing, or the\n"
        "screenshots would be moved into the game's own folder (nothing was touched),\n"
        "3 when another run was converting the same screenshots (nothing was touched),\n"
        "130 or 143 when stopped by Ctrl-C or TERM (the bitmaps in hand were finished;\n"
        "with --watch such a stop ends with 0).\n",
        kProgram, kProgram, kProgram);
}

// A file name can hold any byte but "/" and NUL. Control characters (C0, DEL and the C1 range)
// must not reach the terminal as commands, and bytes that are not UTF-8 must not garble it: both
// are shown as \xNN, byte by byte.
std::string printable(const std::string& text) {
    std::string result;
    const auto escape = [&result](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        result += escaped;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f) {
                escape(byte);
            } else {
                result += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
        const bool c1 =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (length == 0 || c1) {
            const std::size_t count = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < count; ++k) {
                escape(static_cast<unsigned char>(text[i + k]));
            }
            i += count;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

// A path as it stands on disk (each existing part in its own letter case), so it can be copied.
std::string onDisk(const std::string& path) {
    return printable(resolvePath(path));
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", kProgram, printable(problem).c_str(),
                 kProgram);
    return kUsage;
}

// Converts one bitmap; failures are reported as "pelliwick-convert: IN: message".
int convertOneFile(const std::string& bmpFile, const std::string& jpegFile) {
    try {
        PictureConverter converter;
        converter.convertFile(bmpFile, jpegFile);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, printable(bmpFile).c_str(),
                     printable(error.what()).c_str());
        return kFailed;
    }
}

// What the command line does not say is what the window saved, as its Go button would use it,
// so that the two front ends installed side by side work alike. Returns the line that names the
// settings file consulted, or nothing when everything was given.
std::optional<std::string> lookUpSavedDefaults(Options& options) {
    if (options.gameDirectory && options.destinationDirectory && options.mode && options.rename) {
        return std::nullopt;
    }
    const WinePrefix prefix = WinePrefix::fromEnvironment(processWineEnvironment());
    if (prefix.refused()) {
        // Said at once: the default game folder below then has no prefix to come from.
        std::fprintf(stderr, "%s: %s\n", kProgram, printable(prefix.refusal()).c_str());
    }
    const SettingsPlace place = windowSettingsPlace(executablePath());
    const std::optional<SavedChoices> saved = readSavedChoices(place, defaultGameDirectory(prefix));
    if (!saved) {
        options.mode = options.mode.value_or(ConversionMode::Here);
        options.rename = options.rename.value_or(false);
        return "no saved settings (looked for " + printable(place.path) + ")";
    }
    options.gameDirectory = options.gameDirectory.value_or(saved->gameDirectory);
    options.destinationDirectory =
        options.destinationDirectory.value_or(saved->destinationDirectory);
    options.mode = options.mode.value_or(saved->conversionMode);
    options.rename = options.rename.value_or(saved->rename);
    return "settings from " + printable(place.path);
}

// Why a folder given as the game folder is none, in words that say what to do; nothing when it
// is fine.
std::optional<std::string> gameFolderProblem(const std::string& game, bool watching) {
    const std::string quoted = "'" + printable(game) + "'";
    if (!entryExists(resolvePath(game))) {
        return "game folder " + quoted + " does not exist";
    }
    if (!folderExists(game)) {
        return "game folder " + quoted + " is a file, not a folder";
    }
    const std::string folder = includeTrailingDelimiter(game);
    // A watch waits for the game to make its folder.
    if (!watching && !folderExists(folder + "system")) {
        // Given the game's System folder itself, point at the folder above.
        if (equalIgnoringCase(namePart(excludeTrailingDelimiter(folder)), "system")) {
            return "there is no 'system' folder in " + quoted + "; the folder above, '" +
                   printable(resolvePath(parentFolder(excludeTrailingDelimiter(folder)))) +
                   "', looks like the game folder";
        }
        return "there is no 'system' folder in " + quoted + ", so it holds no screenshots";
    }
    return std::nullopt;
}

// A problem with the folders that stops the run before anything is touched.
int folderError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return kUsage;
}

volatile std::sig_atomic_t g_interruptedBy = 0;
RunStop g_stop;

void onInterrupt(int signal) {
    g_interruptedBy = signal;
    g_stop.request();
}

// The first Ctrl-C (or TERM) lets the bitmaps in hand finish and be committed and starts no other;
// a second one ends the program at once (what was not committed then is left unnamed and goes
// with the process; no bitmap is deleted without its result).
void catchInterrupts(void (*onSignal)(int) = onInterrupt) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    // Restarted, so that a worker thread the signal lands on is not cut short in a read or flush.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Progress on standard error: one line per status on a file or pipe, one updating line on a
// terminal. Messages always get a line of their own.
class Progress {
public:
    Progress(bool quiet, bool terminal) : m_quiet(quiet), m_terminal(terminal) {}

    void status(const std::string& text) {
        if (m_quiet) {
            return;
        }
        if (m_terminal) {
            std::fprintf(stderr, "\r\033[K%s", text.c_str());
            m_lineOpen = true;
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        std::fflush(stderr);
    }

    // A line of information, left out with -q.
    void note(const std::string& line) {
        if (!m_quiet) {
            message(std::string(kProgram) + ": " + line);
        }
    }

    void message(const std::string& line) {
        if (m_lineOpen) {
            std::fputs("\r\033[K", stderr);
            m_lineOpen = false;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    void summary(const std::string& line) {
        if (m_quiet) {
            return;
        }
        if (m_lineOpen) {
            std::fputc('\n', stderr);
            m_lineOpen = false;
        }
        message(line);
    }

private:
    bool m_quiet;
    bool m_terminal;
    bool m_lineOpen = false;
};

// The window's controls, as the command line set them.
class CommandLineHost : public FixedChoicesHost {
public:
    CommandLineHost(const Options& options, Progress& progress)
        : FixedChoicesHost({*options.gameDirectory, *options.destinationDirectory, *options.mode,
                            *options.rename}),
          m_progress(progress) {}

    // After Ctrl-C the run announces only the bitmaps already in hand, which it finishes.
    void setStatusText(const std::string& text) override { m_progress.status(text); }

private:
    Progress& m_progress;
};

class Report : public RunObserver {
public:
    explicit Report(Progress& progress) : m_progress(progress) {}

    void bitmapHandled(const BitmapOutcome& outcome) override {
        tally.count(outcome);
        if (outcome.result == BitmapResult::Failed) {
            m_progress.message(std::string(kProgram) + ": " + printable(outcome.source) + ": " +
                               printable(outcome.error));
        } else if (outcome.result == BitmapResult::Kept) {
            m_progress.message(std::string(kProgram) + ": " + printable(outcome.source) +
                               ": kept: " + printable(outcome.error));
        }
    }

    RunSummary tally;

private:
    Progress& m_progress;
};

void printInstalls(std::FILE* to, const std::vector<FoundInstall>& installs) {
    for (const FoundInstall& install : installs) {
        std::fprintf(to, "%s\t%s\t%s\n", gameShortName(install.game),
                     printable(install.folder).c_str(), install.source.c_str());
    }
}

int listGames() {
    printInstalls(stdout, findAllInstalls(processPlacesEnvironment()));
    return 0;
}

// With no game folder given nor saved, the one install found is the game folder; several are
// listed for the user to name one. Returns the exit status when the run cannot go on.
std::optional<int> takeTheOnlyInstall(Options& options, std::optional<std::string>& settingsLine) {
    const std::vector<FoundInstall> installs = findAllInstalls(processPlacesEnvironment());
    if (installs.empty()) {
        return usageError("no game directory given, and no game found (see --list-games)");
    }
    if (installs.size() > 1) {
        std::fprintf(stderr,
                     "%s: no game directory given, and %zu games found; name one as "
                     "GAME_DIR:\n",
                     kProgram, installs.size());
        printInstalls(stderr, installs);
        return kUsage;
    }
    options.gameDirectory = installs.front().folder;
    settingsLine = *settingsLine + "; the game found: " + printable(installs.front().folder);
    return std::nullopt;
}

StopSignal* g_watchStop = nullptr;

void onWatchInterrupt(int) {
    g_watchStop->request();
}

// Watch mode's lines: each result on standard output as it is committed; failures and bitmaps
// kept on standard error as in a single run.
class WatchReport : public WatchObserver {
public:
    WatchReport(Report& report, Progress& progress, bool quiet)
        : m_report(report), m_progress(progress), m_quiet(quiet) {}

    void bitmapHandled(const BitmapOutcome& outcome) override {
        m_report.bitmapHandled(outcome);
        const bool done =
            outcome.result == BitmapResult::Converted || outcome.result == BitmapResult::Moved;
        if (done && !m_quiet) {
            std::printf("%s %s -> %s\n",
                        outcome.result == BitmapResult::Converted ? "converted" : "moved",
                        printable(outcome.source).c_str(), printable(outcome.target).c_str());
            std::fflush(stdout);
        }
    }
    void batchDone(const RunSummary&) override {}
    void waiting(const std::string&) override {
        m_progress.message(std::string(kProgram) +
                           ": another run is converting these screenshots; waiting for it");
    }
    void destinationFull(const std::string& folder) override {
        m_progress.message(std::string(kProgram) + ": " + printable(folder) +
                           " is full; the screenshots wait until there is room");
    }

private:
    Report& m_report;
    Progress& m_progress;
    bool m_quiet;
};

int watchConversion(const Options& options, Progress& progress) {
    // A game is running beside us: it must not feel the work.
    if (!lowerThreadPriority()) {
        progress.note("cannot lower the priority; watching at normal priority");
    }
    StopSignal stop;
    g_watchStop = &stop;
    catchInterrupts(onWatchInterrupt);

    Progress statusLines(true, false);  // "Converting 1 of 1 files." for every pass says nothing
    CommandLineHost host(options, statusLines);
    Report report(progress);
    WatchReport lines(report, progress, options.quiet);
    progress.note("watching " + onDisk(*options.gameDirectory) + " for new screenshots");
    try {
        watchScreenshots(host, stop, &lines, options.jobs.value_or(defaultJobs()));
    } catch (const std::exception& error) {
        progress.message(std::string(kProgram) + ": " + printable(error.what()));
        return kFailed;
    }
    progress.summary("stopped; " + report.tally.text());
    return 0;
}

int runConversion(Options options) {
    std::optional<std::string> settingsLine = lookUpSavedDefaults(options);
    if (!options.gameDirectory) {
        if (const auto status = takeTheOnlyInstall(options, settingsLine)) {
            return *status;
        }
    }
    if (!options.destinationDirectory) {
        if (*options.mode != ConversionMode::Here) {
            return usageError("no destination directory given (-d DIR)");
        }
        options.destinationDirectory = std::string();  // not used when converting in place
    }
    if (const auto problem = gameFolderProblem(*options.gameDirectory, options.watch)) {
        return folderError(*problem);
    }
    if (*options.mode != ConversionMode::Here && !folderExists(*options.destinationDirectory)) {
        return folderError("destination folder '" + printable(*options.destinationDirectory) +
                           "' does not exist");
    }
    // Refused before anything is touched or watched, so that the user unit does not restart on it.
    const std::string refused =
        refusalOf(*options.gameDirectory, includeTrailingDelimiter(*options.destinationDirectory),
                  *options.mode);
    if (!refused.empty()) {
        return folderError(printable(refused));
    }

    Progress progress(options.quiet, isatty(STDERR_FILENO) == 1);
    if (settingsLine) {
        progress.note(*settingsLine);
    }
    if (options.watch) {
        return watchConversion(options, progress);
    }
    CommandLineHost host(options, progress);
    Report report(progress);
    catchInterrupts();
    try {
        RunOptions runOptions;
        runOptions.jobs = options.jobs.value_or(defaultJobs());
        runOptions.stop = &g_stop;
        convertScreenshots(host, &report, runOptions);
    } catch (const EFolderBusy&) {
        progress.message(std::string(kProgram) + ": another run is converting these screenshots (" +
                         printable(*options.gameDirectory) + "); nothing was touched");
        return kBusy;
    } catch (const ERefusedChoice& refusal) {
        progress.message(std::string(kProgram) + ": " + printable(refusal.what()));
        return kUsage;
    } catch (const std::exception& error) {
        progress.message(std::string(kProgram) + ": " + error.what());
        return kFailed;
    }
    if (g_interruptedBy != 0) {
        progress.message(std::string(kProgram) + ": interrupted; " + report.tally.text());
        return 128 + g_interruptedBy;
    }
    progress.summary(report.tally.text());
    return report.tally.failed + report.tally.kept == 0 ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::parseCommandLine(args);
    if (!parsed.error.empty()) {
        return usageError(parsed.error);
    }
    const Options& options = parsed.options;
    switch (options.action) {
        case cli::Action::Help:
            printHelp();
            return 0;
        case cli::Action::Version:
            std::printf("%s %s\n", kProgram, ownFileVersion().c_str());
            return 0;
        case cli::Action::File:
            return convertOneFile(options.bmpFile, options.jpegFile);
        case cli::Action::ListGames:
            return listGames();
        case cli::Action::Run:
            break;
    }
    return runConversion(options);
}
