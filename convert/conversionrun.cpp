#include "convert/conversionrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "base/asciicase.h"
#include "base/exceptions.h"
#include "base/pathterms.h"
#include "convert/encodingpipeline.h"
#include "convert/nametemplate.h"
#include "convert/resultplace.h"
#include "convert/screenshotfile.h"
#include "os/filesystem.h"
#include "os/folderlock.h"
#include "os/pendingfile.h"
#include "os/processors.h"
#include "os/userfolders.h"

namespace pelliwick {

namespace {

constexpr const char* kTimesNotKept =
    "The file system of %s does not keep the times given to its files: the results there bear "
    "the time they were made, not the time of their screenshots";

// The same folder, or the same path where neither exists yet (a watch waits for the game to make
// its folder).
bool sameFolderOrPath(const Folder& a, const std::string& pathA, const Folder& b,
                      const std::string& pathB) {
    if (a.valid() && b.valid()) {
        return a.sameFolderAs(b);
    }
    const auto spelled = [](const std::string& path) {
        return lowerAscii(excludeTrailingDelimiter(resolvePath(path)));
    };
    return !a.valid() && !b.valid() && spelled(pathA) == spelled(pathB);
}

// Results that would be screenshots themselves: screenshots moved into the folders they are
// listed from, or PNGs made in "screenshots", would each be taken again by the next run (a watch
// at once), renamed or converted anew for ever.
void refuseResultsAmongScreenshots(ScreenshotFolders& folders, const std::string& gameDirectory,
                                   ConversionMode mode, OutputFormat format, Folder& destination,
                                   const std::string& destinationPath) {
    if (mode == ConversionMode::Here) {
        return;  // a PNG made beside a PNG screenshot is left out of the list instead
    }
    const std::string system = systemFolderPath(gameDirectory);
    const std::string screenshots = system + "/" + kScreenshotsFolderName;
    const bool intoScreenshots =
        sameFolderOrPath(destination, destinationPath, folders.screenshots, screenshots);
    const bool intoSystem = sameFolderOrPath(destination, destinationPath, folders.system, system);
    if (!resultsWouldBeScreenshots(mode, format, intoSystem, intoScreenshots)) {
        return;
    }
    const std::string shown =
        destination.valid() ? destination.path() : resolvePath(destinationPath);
    throw ERefusedChoice((mode == ConversionMode::Move
                              ? "Cannot move screenshots into the folder they are taken from ("
                              : "Cannot convert screenshots to PNG into the folder they are "
                                "taken from (") +
                         shown + ")");
}

// The screenshots a watch reported that still bear screenshots' names, each once.
std::vector<ListedScreenshot> chosen(const std::vector<ListedScreenshot>& only,
                                     ScreenshotFolders& folders) {
    std::vector<ListedScreenshot> listed;
    for (const ListedScreenshot& screenshot : only) {
        Folder& folder = folders.at(screenshot.place);
        if (!folder.valid() || !isScreenshotName(screenshot.place, screenshot.name)) {
            continue;
        }
        const std::optional<std::string> spelled = folder.find(screenshot.name);
        if (!spelled) {
            continue;
        }
        const ListedScreenshot found{screenshot.place, *spelled};
        if (std::none_of(listed.begin(), listed.end(), [&](const ListedScreenshot& l) {
                return l.place == found.place && l.name == found.name;
            })) {
            listed.push_back(found);
        }
    }
    return listed;
}

// Whether the caller passes the screenshot over: named among those it gave, and still the file it
// was.
bool passedOver(const PassOver* passOver, ScreenshotFolders& folders,
                const ListedScreenshot& screenshot) {
    if (passOver == nullptr) {
        return false;
    }
    const auto it = passOver->find({screenshot.place, screenshot.name});
    if (it == passOver->end()) {
        return false;
    }
    Folder& folder = folders.at(screenshot.place);
    const std::optional<FileIdentity> now = folder.identityAt(screenshot.name, true);
    return now && folder.matches(*now, it->second);
}

// A PNG screenshot, made into a PNG beside itself, would be its own result: under a new name
// ("Shot0001_1.png") that is itself a screenshot's, so each run, and a watch at once, would
// convert it again. It already is what was asked for, so it is left as it is.
bool isItsOwnResult(const Choices& choices, const ListedScreenshot& screenshot) {
    return choices.mode == ConversionMode::Here && choices.format == OutputFormat::Png &&
           screenshot.place == ScreenshotPlace::Screenshots;
}

// The name template a run follows: none beside the screenshots, where it goes unused, or when none
// is set. Errors: ERefusedChoice saying why the template is refused.
std::optional<NameTemplate> templateOf(const Choices& choices) {
    if (!followsNameTemplate(choices)) {
        return std::nullopt;
    }
    auto parsed = NameTemplate::parse(choices.nameTemplate);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        throw ERefusedChoice(*why);
    }
    return std::get<NameTemplate>(std::move(parsed));
}

// What a run would make of each screenshot, told as a run tells it and counted, with nothing
// changed: no folder made, no picture read. Each result gets the first name free both on disk and
// among those given to the screenshots before it, as the run would give them.
void tellWhatWouldBe(ResultPlaces& places, ScreenshotFolders& screenshots, ConversionMode mode,
                     bool keepOriginal, const std::vector<ListedScreenshot>& listed,
                     RunObserver* observer, RunSummary& summary) {
    std::set<std::string> given;  // full paths, folded to lower case as names are found
    const auto firstFree = [&](const ResultPlace& place, const std::string& name) {
        std::string candidate = name;
        for (std::uint64_t n = 1; given.contains(lowerAscii(place.folderPath + candidate)) ||
                                  (place.folder != nullptr && place.folder->isTaken(candidate));
             ++n) {
            candidate = numberedName(name, n);
        }
        given.insert(lowerAscii(place.folderPath + candidate));
        return place.folderPath + candidate;
    };
    for (const ListedScreenshot& screenshot : listed) {
        Folder& source = screenshots.at(screenshot.place);
        ScreenshotOutcome outcome;
        outcome.source = source.path() + screenshot.name;
        outcome.result = ScreenshotResult::Kept;
        const std::optional<struct stat> entry = source.status(screenshot.name, false);
        OpenedScreenshot shot;
        if (entry && (mode != ConversionMode::Move || S_ISREG(entry->st_mode))) {
            shot = openScreenshot(source, screenshot.name);
        }
        if (!entry) {
            outcome.error = "It is gone";
        } else if (mode == ConversionMode::Move && S_ISLNK(entry->st_mode)) {
            outcome.error = "It is a symbolic link; links are not moved";
        } else if (!shot.stillBeingWritten.empty()) {
            outcome.error = shot.stillBeingWritten;
            outcome.lookAgainAt = shot.lookAgainAt;
        } else if (mode != ConversionMode::Move && !shot.fd) {
            outcome.result = ScreenshotResult::Failed;
            outcome.error = formatMessage("Cannot open file %s", outcome.source);
        } else {
            const ResultPlace place =
                places.of(screenshot, mode == ConversionMode::Move ? *entry : shot.status, false);
            if (!place.problem.empty()) {
                outcome.result =
                    place.errorNumber != 0 ? ScreenshotResult::Failed : ScreenshotResult::Kept;
                outcome.error = place.problem;
                outcome.errorNumber = place.errorNumber;
            } else if (place.folder != nullptr && !place.folder->valid()) {
                outcome.result = ScreenshotResult::Failed;
                outcome.target = place.folderPath + place.name;
                outcome.error = formatMessage("Cannot create file %s", outcome.target);
                outcome.errorNumber = ENOENT;
            } else {
                outcome.target = firstFree(place, place.name);
                outcome.result = mode == ConversionMode::Move ? ScreenshotResult::Moved
                                                              : ScreenshotResult::Converted;
                if (keepOriginal) {
                    outcome.kept = firstFree(
                        place, baseName(namePart(outcome.target)) + extension(screenshot.name));
                }
            }
        }
        summary.count(outcome);
        if (observer != nullptr) {
            observer->screenshotHandled(outcome);
        }
    }
}

}  // namespace

// A quality the format does not take reads as its default, as the settings file reads it.
EncodeOptions encodingOf(const Choices& choices) {
    EncodeOptions encoding;
    encoding.format = choices.format;
    const std::optional<QualityRange> range = qualityRange(choices.format);
    if (range && choices.quality && range->contains(*choices.quality)) {
        encoding.quality = choices.quality;
    }
    return encoding;
}

std::vector<std::string> findFiles(const std::string& mask) {
    const std::string folder = folderPart(mask);
    std::vector<std::string> paths;
    for (const std::string& name : listMatching(folder, namePart(mask))) {
        paths.push_back(folder + name);
    }
    return paths;
}

unsigned defaultJobs() {
    return std::clamp(usableProcessors(), 1U, kMaxDefaultJobs);
}

void RunFolders::open(const std::string& gameDirectory, const std::string& destination) {
    // Kept only while the paths still lead to the very folders opened before. The screenshots
    // folder is looked up in the system folder's own index: a path to it that does not exist would
    // make every pass read the whole system folder.
    const auto same = [](const Folder& kept, const Folder& now) {
        return kept.valid() ? now.sameFolderAs(kept) : !now.valid();
    };
    bool keep = m_screenshots && gameDirectory == m_gameDirectory &&
                same(m_screenshots->system, Folder(systemFolderPath(gameDirectory)));
    if (keep && m_screenshots->system.valid()) {
        keep =
            same(m_screenshots->screenshots, Folder(m_screenshots->system, kScreenshotsFolderName));
    }
    if (!keep) {
        close();
        m_screenshots = std::make_unique<ScreenshotFolders>(gameDirectory);
        m_journal = std::make_unique<CommitJournal>(m_screenshots->system);
        m_gameDirectory = gameDirectory;
    }
    if (destination != m_destinationPath || !same(m_destination, Folder(destination))) {
        m_destination = Folder(destination);
        m_destinationPath = destination;
    }
}

void RunFolders::close() {
    if (m_journal) {
        const FolderLock lock(m_screenshots->system);
        if (lock.state() == FolderLock::State::Held) {
            m_journal->removeIfEmpty();
        }
    }
}

void refuseHarmfulChoices(const Choices& choices) {
    const Choices prepared = preparedForRun(choices);
    if (prepared.mode == ConversionMode::Here) {
        return;
    }
    templateOf(prepared);
    Folder target(prepared.destination);
    if (target.valid()) {
        // The screenshots folder is found in the system folder's listing, which the run reads
        // anyway; read here too only where the destination is among the system folder's own.
        Folder system(systemFolderPath(prepared.gameDirectory));
        Folder above(target, "..");
        if (!system.sameFolderAs(target) && !system.sameFolderAs(above)) {
            return;
        }
    }
    ScreenshotFolders folders(prepared.gameDirectory);
    refuseResultsAmongScreenshots(folders, prepared.gameDirectory, prepared.mode, prepared.format,
                                  target, prepared.destination);
}

Choices preparedForRun(Choices choices) {
    choices.gameDirectory = includeTrailingDelimiter(withHomeExpanded(choices.gameDirectory));
    choices.destination = includeTrailingDelimiter(withHomeExpanded(choices.destination));
    return choices;
}

RunSummary convertScreenshots(const Choices& choices, RunObserver* observer,
                              const RunOptions& options) {
    const Choices prepared = preparedForRun(choices);
    const std::string& gameDirectory = prepared.gameDirectory;
    const std::string& destinationText = prepared.destination;
    const ConversionMode mode = prepared.mode;
    const bool rename = prepared.rename;
    const auto status = [observer](const std::string& text) {
        if (observer != nullptr) {
            observer->statusChanged(text);
        }
    };

    const std::optional<NameTemplate> nameTemplate = templateOf(prepared);
    RunFolders ownFolders;
    RunFolders& folders = options.folders != nullptr ? *options.folders : ownFolders;
    folders.open(gameDirectory, destinationText);
    ScreenshotFolders& screenshots = folders.screenshots();
    Folder& destination = folders.destination();
    refuseResultsAmongScreenshots(screenshots, gameDirectory, mode, prepared.format, destination,
                                  destinationText);
    // Two runs over one folder would each take a name the other had found free and delete the
    // other's screenshots; so one at a time, whichever program runs them.
    const FolderLock lock(screenshots.system);
    if (lock.state() == FolderLock::State::Busy) {
        throw EFolderBusy(kAnotherRun);
    }
    CommitJournal& journal = folders.journal();
    if (!options.dryRun && journal.finishWhatWasLeft(screenshots)) {
        // It worked through folders of its own; where a file system stamps folders in whole
        // seconds (exFAT), the run's indexes could not tell.
        for (Folder* folder : {&destination, &screenshots.system, &screenshots.screenshots}) {
            folder->forget();
        }
    }
    // Where the results go: beside the screenshots, or into the destination.
    std::vector<Folder*> resultFolders;
    for (Folder* folder : mode == ConversionMode::Here
                              ? std::vector<Folder*>{&screenshots.system, &screenshots.screenshots}
                              : std::vector<Folder*>{&destination}) {
        if (folder->valid()) {
            resultFolders.push_back(folder);
        }
    }
    // Results a killed run was making ahead of the one it committed wait under hidden names where
    // the file system has no unnamed files; nothing records them, and nothing holds them now.
    for (Folder* results : resultFolders) {
        if (!options.dryRun) {
            removeAbandonedPendingFiles(*results);
        }
    }
    // A run of its own leaves no journal behind, however it ends; a watch's passes share one.
    struct JournalEnd {
        CommitJournal* journal;
        ~JournalEnd() {
            if (journal != nullptr) {
                journal->removeIfEmpty();
            }
        }
    };

    std::vector<ListedScreenshot> listed =
        options.only != nullptr ? chosen(*options.only, screenshots) : listScreenshots(screenshots);
    std::erase_if(listed, [&](const ListedScreenshot& l) {
        return isItsOwnResult(prepared, l) || passedOver(options.passOver, screenshots, l);
    });
    RunSummary summary;
    summary.listed = listed.size();
    if (observer != nullptr) {
        observer->runStarted(listed.size());
    }
    const auto stopRequested = [&] { return options.stop != nullptr && options.stop->requested(); };
    EncodeOptions encoding = encodingOf(prepared);
    // Few screenshots waiting (a watch's pass, a single file) share the processors out among
    // themselves, through the encoders' own threads; a batch keeps one screenshot per worker.
    const unsigned processors = std::max(usableProcessors(), 1U);
    if (!listed.empty() && listed.size() < processors) {
        encoding.threads = processors / static_cast<unsigned>(listed.size());
    }
    const bool keepOriginal = keepsOriginals(prepared);
    ResultPlaces places({.folders = screenshots,
                         .destination = destination,
                         .destinationText = destinationText,
                         .mode = mode,
                         .rename = rename,
                         .format = prepared.format,
                         .nameTemplate = nameTemplate ? &*nameTemplate : nullptr,
                         .game = prepared.gameType,
                         .keepOriginal = keepOriginal});
    CommitContext context{.folders = screenshots,
                          .rename = rename,
                          .journal = journal,
                          .probe = options.probe,
                          .encoding = encoding,
                          .timeInPicture = prepared.timeInPicture,
                          .places = places,
                          .keepOriginal = keepOriginal};
    if (options.dryRun) {
        tellWhatWouldBe(places, screenshots, mode, keepOriginal, listed, observer, summary);
        return summary;
    }

    // Moving reads no picture: there is nothing to share out among threads.
    const JournalEnd journalEnd{&folders == &ownFolders ? &journal : nullptr};
    // Before the pipeline, which its workers' admissions must not outlive.
    MemoryBudget budget(options.memoryBudget != 0 ? options.memoryBudget
                                                  : MemoryBudget::defaultBytes());
    std::optional<EncodingPipeline> pipeline;
    if (mode != ConversionMode::Move && !listed.empty()) {
        const unsigned jobs = static_cast<unsigned>(
            std::min<std::size_t>(std::clamp(options.jobs, 1U, kMaxJobs), listed.size()));
        pipeline.emplace(
            listed.size(), jobs,
            [&](std::size_t i, PictureConverter& converter) {
                converter.setMemoryBudget(&budget);
                return encodeScreenshot(context, listed[i], converter);
            },
            stopRequested);
    }
    std::size_t end = listed.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (stopRequested() && !summary.stopped) {
            // One screenshot per worker is finished, those the workers hold; what was read ahead
            // of them is dropped, its screenshot untouched.
            end = pipeline ? pipeline->stop() : i;
            summary.stopped = end < listed.size();
            if (i >= end) {
                break;
            }
        }
        status(progressStatusText(i + 1, listed.size()));
        const ScreenshotOutcome outcome = pipeline ? commitConverted(context, *pipeline->take(i))
                                                   : commitMove(context, listed[i]);
        summary.count(outcome);
        if (observer != nullptr) {
            observer->screenshotHandled(outcome);
        }
    }
    if (observer != nullptr && summary.handled() > 0) {
        for (Folder* results : places.templateFolders()) {
            resultFolders.push_back(results);
        }
        for (Folder* results : resultFolders) {
            if (results->firstToldLosesTimes()) {
                observer->noticed(formatMessage(kTimesNotKept, results->path()));
            }
        }
    }
    status(summary.stopped ? stoppedStatusText(summary)
                           : finalStatusText(listed.size(), summary.failed, summary.kept));
    return summary;
}

}  // namespace pelliwick
