// The lines of a text as files of either system end them, "\n" or "\r\n".
#pragma once

#include <cstddef>
#include <string_view>

namespace pelliwick {

// Calls `line` with each line of `text`, without its "\n" or "\r\n"; a last line without an end
// counts, an empty text has none.
template <typename Function>
void forEachLine(std::string_view text, Function&& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view current = text.substr(start, end - start);
        if (!current.empty() && current.back() == '\r') {
            current.remove_suffix(1);
        }
        line(current);
        start = end + 1;
    }
}

}  // namespace pelliwick
