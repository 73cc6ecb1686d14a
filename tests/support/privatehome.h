// A home of the test process's own, made before its first test and removed after its last: HOME,
// the XDG folders, the runtime folder (mode 0700), the Wine prefix and the session bus all point
// inside a fresh folder, so that neither a test nor a program it starts can reach the user's
// games, settings or desktop, and no two test processes share one. Each test program's main makes
// it; a test about a home of its own sets that home with ScopedEnvironment::useHome.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/tempdir.h"

namespace pelliwick::test {

class PrivateHome {
public:
    // Under `base` (the build tree's folder of test homes), or the temporary folder where that
    // cannot be made.
    explicit PrivateHome(const std::string& base) : m_folder(folderUnder(base)) {
        const std::string home = m_folder->folder("home");
        const std::string runtime = m_folder->folder("runtime");
        if (::chmod(runtime.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot make " + runtime + " private");
        }
        set("HOME", home);
        set("XDG_CONFIG_HOME", home + "/.config");
        set("XDG_DATA_HOME", home + "/.local/share");
        set("XDG_CACHE_HOME", home + "/.cache");
        set("XDG_RUNTIME_DIR", runtime);
        set("WINEPREFIX", home + "/.wine");
        // Nothing listens there: a client finds no bus rather than the user's.
        set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
        current() = this;
    }
    ~PrivateHome() { current() = nullptr; }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // The folder everything points into, ending in "/".
    const std::string& path() const { return m_folder->path(); }

    // The one the process's main made; null when it made none.
    static PrivateHome*& current() {
        static PrivateHome* made = nullptr;
        return made;
    }

private:
    static std::unique_ptr<TempDir> folderUnder(const std::string& base) {
        std::error_code error;
        std::filesystem::create_directories(base, error);
        if (!error) {
            try {
                return std::make_unique<TempDir>(base);
            } catch (const std::runtime_error&) {
            }
        }
        return std::make_unique<TempDir>();
    }
    static void set(const char* name, const std::string& value) {
        if (::setenv(name, value.c_str(), 1) != 0) {
            throw std::runtime_error(std::string("cannot set ") + name);
        }
    }

    std::unique_ptr<TempDir> m_folder;
};

}  // namespace pelliwick::test
