/*
 * Fills a single placeholder in a message pattern by a left-to-right scan; a pattern without one
 * comes back unchanged.
 */
#include "base/exceptions.h"

namespace pelliwick {

std::string formatMessage(const std::string& pattern, const std::string& value) {
    // Written as i + 1 < size, the bound cannot wrap for an empty pattern.
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%' && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            return pattern.substr(0, i) + value + pattern.substr(i + 2);
        }
    }
    return pattern;
}

}  // namespace pelliwick
