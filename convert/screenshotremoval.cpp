#include "convert/screenshotremoval.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "convert/naming.h"
#include "os/fileops.h"
#include "os/folder.h"

namespace pelliwick {

std::string privateNameFor(unsigned long long id) {
    char name[48];
    // The leading dot keeps it out of every screenshot mask and out of a user's sight.
    std::snprintf(name, sizeof name, ".pelliwick-%016llx.taken", id);
    return name;
}

std::optional<std::string> putBack(Folder& folder, const std::string& privateName,
                                   const std::string& name) {
    return claimFreeName(folder, name, [&](const std::string& candidate) {
        if (renameNoReplace(folder.fd(), privateName, folder.fd(), candidate)) {
            return true;
        }
        if (!noReplaceUnsupported(errno)) {
            return false;
        }
        // The private name is ours alone, so a link and an unlink cannot lose anything there.
        if (::linkat(folder.fd(), privateName.c_str(), folder.fd(), candidate.c_str(), 0) != 0) {
            return false;
        }
        ::unlinkat(folder.fd(), privateName.c_str(), 0);
        return true;
    });
}

RemovalResult removeIfUnchanged(Folder& folder, const std::string& name, const FileIdentity& read,
                                const std::string& privateName,
                                const std::function<void(RemovalStep)>& step) {
    RemovalResult result;
    if (!entryExistsAt(folder.fd(), name)) {
        result.how = Removal::Vanished;
        return result;
    }
    // Looked at before it is taken away: a file that already differs is not touched at all.
    const std::optional<FileIdentity> before = identityAt(folder.fd(), name, true);
    if (!before || *before != read) {
        result.how = Removal::Changed;
        result.keptAs = name;
        return result;
    }
    if (step) {
        step(RemovalStep::BeforeTakingAway);
    }
    if (!folder.remove(name, [&] { return takeAway(folder.fd(), name, privateName); })) {
        result.errorNumber = errno;
        result.how = result.errorNumber == ENOENT ? Removal::Vanished : Removal::Failed;
        return result;
    }
    if (step) {
        step(RemovalStep::TakenAway);
    }
    // What now stands under the private name is exactly what stood under the name a moment ago.
    const std::optional<FileIdentity> taken = identityAt(folder.fd(), privateName, true);
    if (taken && *taken == read) {
        if (folder.remove(privateName,
                          [&] { return ::unlinkat(folder.fd(), privateName.c_str(), 0) == 0; })) {
            result.how = Removal::Removed;
            return result;
        }
        result.errorNumber = errno;
        result.how = Removal::Failed;
    } else {
        result.how = Removal::Changed;
    }
    const int why = result.errorNumber;
    const std::optional<std::string> back = putBack(folder, privateName, name);
    result.keptAs = back ? *back : privateName;
    if (!back && result.how == Removal::Changed) {
        result.how = Removal::Failed;
        result.errorNumber = errno;
    } else {
        result.errorNumber = why;
    }
    return result;
}

}  // namespace pelliwick
