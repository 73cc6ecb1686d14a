// Fuzzes the readers of game launchers' files (YAML, KeyValues, JSON, shell shortcuts, desktop
// entries) on the same bytes: each ends, never reads out of bounds, and gives only what the text
// holds (every scalar and string value read is no longer than the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launchers/configfile.h"
#include "launchers/jsontext.h"
#include "launchers/vdf.h"
#include "launchers/yamlscalars.h"

namespace {

void checkVdf(const pelliwick::VdfNode& node, std::size_t limit, std::size_t depth) {
    if (depth > pelliwick::kConfigMaxDepth || node.key.size() > limit ||
        node.value.size() > limit) {
        abort();
    }
    for (const pelliwick::VdfNode& child : node.children) {
        checkVdf(child, limit, depth + 1);
    }
}

void checkJson(const pelliwick::JsonValue& value, std::size_t limit, std::size_t depth) {
    // A \u escape of 6 bytes gives at most 3 bytes of UTF-8: never longer than the input.
    if (depth > pelliwick::kConfigMaxDepth || value.text.size() > limit) {
        abort();
    }
    for (const pelliwick::JsonValue& item : value.items) {
        checkJson(item, limit, depth + 1);
    }
    for (const pelliwick::JsonValue& member : value.members) {
        if (member.key.size() > limit) {
            abort();
        }
        checkJson(member, limit, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const pelliwick::YamlScalar& scalar : pelliwick::readYamlScalars(text)) {
        if (scalar.keys.empty() || scalar.keys.size() > pelliwick::kConfigMaxDepth + 1 ||
            scalar.value.size() > size) {
            abort();
        }
    }
    if (const auto vdf = pelliwick::parseVdf(text)) {
        checkVdf(*vdf, size, 0);
    }
    if (const auto json = pelliwick::parseJson(text)) {
        checkJson(*json, size, 0);
    }
    for (const auto& value : {pelliwick::shellExportedValue(text, "WINEPREFIX"),
                              pelliwick::desktopEntryValue(text, "Exec")}) {
        if (value && value->size() > size) {
            abort();
        }
    }
    return 0;
}
