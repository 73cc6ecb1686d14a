// Removing a screenshot once its result is in place, and only the very file that was read. It is
// first taken away under a private name, in one step that never replaces anything, then compared
// there with what was read, and deleted only then. A file that is not the one read (the game saved
// a new screenshot under the same name meanwhile) is put back, under its own name or, when that
// was taken meanwhile, the next free "_N" one, and stays for a later run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/fileidentity.h"

namespace pelliwick {

class Folder;

enum class Removal {
    Removed,   // the file that was read is gone
    Changed,   // another file stood under the name; it stays, under `keptAs`
    Vanished,  // nothing stood under the name any more
    Failed,    // it could not be taken away or deleted (errorNumber says why); it stays
};

struct RemovalResult {
    Removal how = Removal::Failed;
    std::string keptAs;  // Changed: the name the other file bears now
    int errorNumber = 0;
};

// Removes the entry `name` of `folder` if it is still the file that was read (`read`: links
// followed, so a link named like a screenshot goes and the picture it leads to stays). The
// private name must be one of this program's own that nothing bears yet. `step`, if given, is
// told of each step as it is reached.
enum class RemovalStep {
    BeforeTakingAway,  // found unchanged, about to be taken away
    TakenAway,         // standing under the private name, not yet compared
};
RemovalResult removeIfUnchanged(Folder& folder, const std::string& name, const FileIdentity& read,
                                const std::string& privateName,
                                const std::function<void(RemovalStep)>& step = {});

// Gives what stands under `privateName` back its name `name`, or the first free numbered variant
// of it, never replacing anything. The name it bears now; nothing (errno set) when it could not be
// put back, and it then stays under its private name.
std::optional<std::string> putBack(Folder& folder, const std::string& privateName,
                                   const std::string& name);

// The private name under which a screenshot is taken away on its way out.
std::string privateNameFor(unsigned long long id);

}  // namespace pelliwick
