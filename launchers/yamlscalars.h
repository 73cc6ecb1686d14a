// YAML as far as game launchers' block mappings go (Lutris' game files, Bottles' bottle.yml and
// data.yml): a bounded line reader, not a YAML parser, for the few scalar keys that lead to a game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelliwick {

// One "key: value" line with a scalar value, with the keys of the mappings it lies in.
struct YamlScalar {
    std::vector<std::string> keys;  // from the outermost mapping to the value's own key
    std::string value;
};

// Every scalar of the block mappings in `text`, in file order. Quoted keys and values are
// unquoted; comments, list items and what is nested in them, flow collections and block scalars'
// bodies are passed over; a document nested deeper than kConfigMaxDepth gives nothing more from
// that depth. Never fails.
std::vector<YamlScalar> readYamlScalars(std::string_view text);

// The value at `keys` ("*" matching any one key), the first when several match, else empty.
std::string yamlValue(const std::vector<YamlScalar>& scalars,
                      const std::vector<std::string_view>& keys);

}  // namespace pelliwick
