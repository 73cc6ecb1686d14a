// Runs the real pelliwick-convert and collects what it printed and how it ended.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

struct ProgramResult {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string programPath() {
    return std::string(PELLIWICK_BINARY_DIR) + "/bin/pelliwick-convert";
}

// With `terminal`, standard error is a pseudo-terminal, as in an interactive shell.
inline ProgramResult runProgram(const std::vector<std::string>& args, bool terminal = false,
                                const std::string& program = programPath()) {
    TempDir capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    int master = -1;
    int slave = -1;
    struct termios rawMode {};
    cfmakeraw(&rawMode);  // no "\n" to "\r\n" translation: what the program wrote, byte for byte
    if (terminal && openpty(&master, &slave, nullptr, &rawMode, nullptr) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err =
            terminal ? slave : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(raw[0], raw.data());
        _exit(127);
    }
    ProgramResult result;
    if (terminal) {
        close(slave);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) {
                result.err.append(buffer, static_cast<std::size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // EIO once the program has closed its side
            }
        }
        close(master);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    if (!terminal) {
        result.err = readFile(errPath);
    }
    return result;
}

}  // namespace pelliwick::test
