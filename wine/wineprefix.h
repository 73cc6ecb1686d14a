// The Wine prefix: the folder that stands in for a Windows machine (its drives and registry).
// Offers where the prefix lies ($WINEPREFIX, else ~/.wine) and the mapping of a Windows path text
// such as "C:\UT2003\" to a host path inside it: a drive letter goes through the prefix's
// dosdevices links, the rest is resolved case-insensitively, as Wine resolves it.
#pragma once

#include <string>
#include <string_view>

namespace pelliwick {

// The parts of the environment the prefix depends on, passed in so callers decide where they
// come from.
struct WineEnvironment {
    std::string winePrefix;  // $WINEPREFIX, empty when unset
    std::string home;        // the user's home folder
};

// $WINEPREFIX and the home folder of the running process (homeFolder of os/userfolders.h).
WineEnvironment processWineEnvironment();

class WinePrefix {
public:
    // A prefix at the given host folder; an empty root is no prefix at all.
    explicit WinePrefix(std::string root);

    // $WINEPREFIX when it is set and not empty, else <home>/.wine; trailing delimiters are
    // dropped. No prefix when $WINEPREFIX is relative, refused as Wine refuses it, nor when the
    // home is needed and unknown (empty or relative).
    static WinePrefix fromEnvironment(const WineEnvironment& environment);

    const std::string& root() const { return m_root; }

    // Whether the environment named a prefix that Wine refuses, so that there is none, and why
    // in words for the user; the empty text when not refused.
    bool refused() const { return !m_refusal.empty(); }
    const std::string& refusal() const { return m_refusal; }

    // The host folder that stands for drive `letter` (either case), with a trailing "/": the
    // target of the link dosdevices/x: (a relative target taken from dosdevices/), or the link
    // itself when it is not a readable link; for C: with no link, drive_c. Empty when the letter
    // is not A-Z or there is no prefix.
    std::string driveFolder(char letter) const;

    // Maps a drive-absolute Windows path ("C:\UT2003", "c:\UT2003\", "D:", "d:Games") to a host
    // path: the drive's folder, then the rest with "\" (or "/") as delimiter, "." and ".." taken
    // as Windows takes them (never above the drive's root), each existing component spelled as
    // on disk. A trailing delimiter is kept as "/". A text without a drive letter (relative,
    // rooted on the current drive, or a network path) has no place in the prefix and gives the
    // empty text, as does having no prefix. Never fails.
    std::string hostPath(std::string_view windowsPath) const;

private:
    std::string m_root;
    std::string m_refusal;
};

}  // namespace pelliwick
