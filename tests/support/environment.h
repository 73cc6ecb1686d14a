// Environment variables set for one test and put back as they were when it ends.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace pelliwick::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }

    // Sets `name` to `value`, or unsets it when nothing is given.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!m_saved.contains(name)) {
            const char* old = ::getenv(name.c_str());
            m_saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    // A home of the test's own: HOME set to `home`, and no variable that points elsewhere.
    void useHome(const std::string& home) {
        set("HOME", home);
        for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            set(name, std::nullopt);
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace pelliwick::test
