/*
 * Both names are built by plain text operations, with no look at the file system.
 */
#include "settings/apptitle.h"

#include "base/asciicase.h"
#include "base/pathterms.h"

namespace pelliwick {

std::string applicationTitle(std::string_view executablePath) {
    std::string title = namePart(executablePath);
    // Without a dot, find gives npos and the whole name stays.
    title = title.substr(0, title.find('.'));
    for (std::size_t i = 1; i < title.size(); ++i) {
        title[i] = lowerAscii(title[i]);
    }
    return title;
}

std::string settingsSectionName(std::string_view title) {
    return std::string(title) + " Settings";
}

}  // namespace pelliwick
