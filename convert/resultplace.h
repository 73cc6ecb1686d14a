// ResultPlaces: where each screenshot's result goes and what it is called, before the numbering of
// a taken name. Without a name template a result lies beside its screenshot or in the destination
// folder itself, under the screenshot's own name with the result's extension or, renamed, under its
// timestamp name (naming.h). With one (nametemplate.h) it lies in the folders the template makes
// under the destination, under the name the template makes with the result's extension: the
// format's, or the screenshot's own for a move.
//
// Guarantee: the template's folders are found ignoring case or made one by one under the
// destination folder opened when the run started, each through the descriptor of the one above
// (Folder::subfolder), never through a link: a link planted where one of them goes, or a file,
// redirects nothing, and the screenshot whose result would go there stays, told why. Each folder
// is opened once for a run and kept, so every result that goes there goes into the very folder
// first opened. A folder is made only when a result is about to be made in it, and never by a
// look that only asks (a dry run).
//
// Errors: none are thrown but std::bad_alloc; a place that cannot be had says why in `problem`.
//
// Every member may be called from any thread.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "convert/nametemplate.h"
#include "convert/screenshotplaces.h"
#include "os/folder.h"

namespace pelliwick {

struct ResultPlace {
    // Where the result goes; null when it cannot go anywhere (`problem` says why), or, for a look
    // that makes nothing, when a folder the template makes is not there yet.
    Folder* folder = nullptr;
    std::string folderPath;  // ending in "/": the folder as it stands, or as it would be made
    std::string name;        // before any "_N" of a taken name
    std::string stem;        // what the template made of the name; empty without a template
    std::string problem;     // why the result cannot go there; empty when it can
    int errorNumber = 0;     // the system's error behind `problem`, when there is one
};

class ResultPlaces {
public:
    struct Setup {
        ScreenshotFolders& folders;
        Folder& destination;          // opened when the run started; invalid when missing
        std::string destinationText;  // as the run takes it, ending in "/"
        ConversionMode mode = ConversionMode::Here;
        bool rename = false;
        OutputFormat format = kDefaultOutputFormat;
        const NameTemplate* nameTemplate = nullptr;  // none: results named as `rename` says
        GameType game = GameType::NoneSelected;
        // Each screenshot is kept beside its result: a result that would lie among the
        // screenshots then has no place, since its screenshot kept there would be taken again.
        bool keepOriginal = false;
    };
    explicit ResultPlaces(const Setup& setup) : m_setup(setup) {}

    // The place of the result of `listed`, whose file stands as `status` (its last-write time
    // names it). `make`: the template's folders are made where they are missing.
    ResultPlace of(const ListedScreenshot& listed, const struct stat& status, bool make);
    // The folders of the template that results went into, for what a run tells at its end.
    std::vector<Folder*> templateFolders();

private:
    // Whether a result in the folder of `place` would lie among the screenshots (in the system
    // folder, in the screenshots one) in a way that makes it one again, or keeps an original
    // where the next run takes it; `place` then says so.
    bool amongScreenshots(bool intoSystem, bool intoScreenshots, ResultPlace& place) const;
    Folder* opened(const std::vector<std::string>& parts, bool make, ResultPlace& place);

    Setup m_setup;
    std::mutex m_lock;
    // By the folders' names from the destination down, folded to lower case as they are found.
    std::map<std::string, std::unique_ptr<Folder>> m_opened;
};

}  // namespace pelliwick
