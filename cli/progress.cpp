/*
 * Keeps status text and lasting lines from running into each other on standard error. On a
 * terminal a status has no newline, and m_lineOpen remembers that until the next lasting line
 * deals with it.
 */
#include "cli/progress.h"

#include <cstdio>

#include "cli/program.h"

namespace pelliwick::cli {

void Progress::status(const std::string& text) {
    if (m_quiet) {
        return;
    }
    if (m_terminal) {
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        m_lineOpen = true;
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
}

void Progress::note(const std::string& line) {
    if (!m_quiet) {
        problem(line);
    }
}

void Progress::problem(const std::string& line) {
    message(std::string(kProgram) + ": " + line);
}

void Progress::message(const std::string& line) {
    if (m_lineOpen) {
        std::fputs("\r\033[K", stderr);
        m_lineOpen = false;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void Progress::summary(const std::string& line) {
    if (m_quiet) {
        return;
    }
    if (m_lineOpen) {
        // The newline keeps the last status visible; with the flag cleared, message() does not
        // erase it.
        std::fputc('\n', stderr);
        m_lineOpen = false;
    }
    message(line);
}

}  // namespace pelliwick::cli
