// Runs the real pelliwick-convert and collects what it printed and how it ended, or starts it and
// leaves the waiting to the test. A program started here runs in the test process's private home
// (support/privatehome.h), keeps none of the test's other descriptors and ends with the test.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/childprocess.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace pelliwick::test {

struct ProgramResult {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The program as built, beside the window and any settings file a developer's window saved there.
inline std::string builtProgramPath() {
    return std::string(PELLIWICK_BINARY_DIR) + "/bin/pelliwick-convert";
}

// Copies `program` to `copy` with the encoder helper beside it, where the program looks for it.
inline void copyProgram(const std::string& program, const std::string& copy,
                        std::error_code& error) {
    std::filesystem::copy_file(program, copy, error);
    if (error) {
        return;
    }
    const std::filesystem::path helper =
        std::filesystem::path(program).parent_path() / "pelliwick-encoder";
    const std::filesystem::path beside =
        std::filesystem::path(copy).parent_path() / helper.filename();
    if (!std::filesystem::exists(beside)) {
        std::filesystem::create_symlink(helper, beside, error);
    }
}
inline void copyProgram(const std::string& program, const std::string& copy) {
    std::error_code error;
    copyProgram(program, copy, error);
    if (error) {
        throw std::filesystem::filesystem_error("cannot copy the program", program, copy, error);
    }
}

// A copy of the program in a folder of its own, made once per test process: no settings file
// stands beside it, so what a developer's window saved in the build tree never leaks into a test.
inline std::string programPath() {
    static const TempDir folder;
    static const std::string copy = [] {
        const std::string path = folder / "pelliwick-convert";
        std::error_code error;
        copyProgram(builtProgramPath(), path, error);
        if (!error) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
        }
        return error ? builtProgramPath() : path;
    }();
    return copy;
}

// The pointers exec and posix_spawn take, ending in the null pointer; valid while `args` lives.
inline std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// In a child just forked from `parent`: standard input from /dev/null, output and error to the
// descriptors given (/dev/null for -1), then the program. Never returns.
[[noreturn]] inline void execProgram(pid_t parent, const std::string& program,
                                     const std::vector<std::string>& args, int out, int err) {
    endWithParent(parent);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw = argvOf(argv);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out >= 0 ? out : open("/dev/null", O_WRONLY), 1);
    dup2(err >= 0 ? err : open("/dev/null", O_WRONLY), 2);
    keepOnlyStandardDescriptors();
    execv(raw[0], raw.data());
    _exit(127);
}

// A file a child writes its output to, opened there.
inline int createdForOutput(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// Starts the program and returns at once with its id, for the test to signal and wait for from
// the same thread (-1 when it could not start); output and error go to the descriptors given,
// /dev/null for -1.
inline pid_t startProgram(const std::vector<std::string>& args, int out = -1, int err = -1,
                          const std::string& program = programPath()) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        execProgram(parent, program, args, out, err);
    }
    return child;
}

// With `terminal`, standard error is a pseudo-terminal, as in an interactive shell. With
// `onError`, it is a pipe instead of a file, and each piece the program writes there is handed
// over as it comes, while the program still runs.
inline ProgramResult runProgram(const std::vector<std::string>& args, bool terminal = false,
                                const std::string& program = programPath(),
                                const std::function<void(std::string_view)>& onError = {}) {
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
    int pipeEnds[2] = {-1, -1};
    if (!terminal && onError && pipe(pipeEnds) != 0) {
        return {};
    }
    const int reader = terminal ? master : pipeEnds[0];
    const int writer = terminal ? slave : pipeEnds[1];
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (reader >= 0) {
            close(reader);
        }
        execProgram(parent, program, args, createdForOutput(outPath),
                    writer >= 0 ? writer : createdForOutput(errPath));
    }
    ProgramResult result;
    if (reader >= 0) {
        close(writer);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(reader, buffer, sizeof buffer);
            if (got > 0) {
                result.err.append(buffer, static_cast<std::size_t>(got));
                if (onError) {
                    onError(std::string_view(buffer, static_cast<std::size_t>(got)));
                }
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // end of the pipe, or EIO once the program has closed the terminal
            }
        }
        close(reader);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    if (reader < 0) {
        result.err = readFile(errPath);
    }
    return result;
}

// Runs of the program that start at one moment: every child is forked first and held on a pipe
// that opens only once the last of them exists, so that none gets a whole fork and exec ahead.
inline std::vector<ProgramResult> runProgramsTogether(
    const std::vector<std::vector<std::string>>& runs, const std::string& program = programPath()) {
    TempDir capture;
    int gate[2];
    if (pipe(gate) != 0) {
        return std::vector<ProgramResult>(runs.size());
    }
    const pid_t parent = getpid();
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string outPath = capture / ("out" + std::to_string(i));
        const std::string errPath = capture / ("err" + std::to_string(i));
        const pid_t child = fork();
        if (child == 0) {
            close(gate[1]);
            char ignored;
            while (read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            close(gate[0]);
            execProgram(parent, program, runs[i], createdForOutput(outPath),
                        createdForOutput(errPath));
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<ProgramResult> results(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        int status = 0;
        if (children[i] > 0 && waitpid(children[i], &status, 0) == children[i]) {
            results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        results[i].out = readFile(capture / ("out" + std::to_string(i)));
        results[i].err = readFile(capture / ("err" + std::to_string(i)));
    }
    return results;
}

}  // namespace pelliwick::test
