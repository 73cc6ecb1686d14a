/*
 * Picks single values out of line-based text already in memory. The callback given to forEachLine
 * filters one line at a time and keeps the first match in `result`; forEachLine cannot be stopped
 * early, so once `result` is set the callback returns at once for the remaining lines. No state is
 * kept between calls.
 */
#include "launchers/configfile.h"

#include "os/fileops.h"

namespace pelliwick {

std::string_view trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character is known to exist here, so the second search cannot give npos: "  ab "
    // has first 2 and last 3, hence length 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string> readConfigFile(const std::string& path, std::size_t maxSize) {
    return readRegularFile(path, maxSize);
}

std::optional<std::string> shellExportedValue(std::string_view script, std::string_view name) {
    std::optional<std::string> result;
    forEachLine(script, [&](std::string_view line) {
        if (result) {
            return;
        }
        line = trimmedBlanks(line);
        if (!line.starts_with("export") || line.size() < 7 || (line[6] != ' ' && line[6] != '\t')) {
            return;
        }
        line = trimmedBlanks(line.substr(7));
        // The name must run right up to the "=", so a search for FOO does not take FOOBAR=1.
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != '=') {
            return;
        }
        std::string_view value = line.substr(name.size() + 1);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const char quote = value.front();
            const std::size_t close = value.find(quote, 1);
            if (close == std::string_view::npos) {
                return;
            }
            const std::string_view rest = trimmedBlanks(value.substr(close + 1));
            value = value.substr(1, close - 1);
            const bool expands = quote == '"' && value.find_first_of("$`\\") != std::string::npos;
            if (expands || (!rest.empty() && rest.front() != '#' && rest.front() != ';')) {
                return;
            }
        } else {
            // With no stop character substr gets npos and keeps the rest. "export X=" gives an
            // empty string, which counts as found.
            value = value.substr(0, value.find_first_of(" \t;"));
            if (value.find_first_of("$`\\'\"") != std::string_view::npos) {
                return;
            }
        }
        result = std::string(value);
    });
    return result;
}

std::optional<std::string> desktopEntryValue(std::string_view text, std::string_view key) {
    std::optional<std::string> result;
    bool inEntry = false;
    forEachLine(text, [&](std::string_view line) {
        if (result) {
            return;
        }
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            return;
        }
        if (!inEntry || !line.starts_with(key)) {
            return;
        }
        const std::string_view rest = trimmedBlanks(line.substr(key.size()));
        // Asked for Name, the line "Name[de]=x" leaves "[de]=x" and is passed over.
        if (rest.starts_with('=')) {
            result = std::string(trimmedBlanks(rest.substr(1)));
        }
    });
    return result;
}

}  // namespace pelliwick
