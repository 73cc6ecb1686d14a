#include "cli/progress.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "cli/program.h"

namespace pelliwick::cli {

namespace {

std::atomic<bool> g_outputGone{false};
std::atomic<bool> g_errorGone{false};

}  // namespace

void writeOut(std::FILE* stream, const std::string& text) {
    std::atomic<bool>& gone = stream == stdout ? g_outputGone : g_errorGone;
    if (gone) {
        return;
    }
    errno = 0;
    if ((std::fputs(text.c_str(), stream) < 0 || std::fflush(stream) != 0) && errno == EPIPE) {
        gone = true;
    }
    std::clearerr(stream);
}

void Progress::status(const std::string& text) {
    if (m_quiet) {
        return;
    }
    if (m_terminal) {
        writeOut(stderr, "\r\033[K" + text);
        m_lineOpen = true;
    } else {
        writeOut(stderr, text + "\n");
    }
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
    writeOut(stderr, (m_lineOpen ? "\r\033[K" : "") + line + "\n");
    m_lineOpen = false;
}

void Progress::summary(const std::string& line) {
    if (m_quiet) {
        return;
    }
    if (m_lineOpen) {
        writeOut(stderr, "\n");
        m_lineOpen = false;
    }
    message(line);
}

}  // namespace pelliwick::cli
