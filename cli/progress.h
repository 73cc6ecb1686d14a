// What pelliwick-convert says on standard error as it goes: status lines ("Converting 3 of 12
// files."), one a line on a file or pipe and one updating line on a terminal; notes, left out with
// -q; messages that always get a line of their own; and the summary. Nothing here fails: what
// cannot be written is lost, as with any diagnostic.
#pragma once

#include <cstdio>
#include <string>

namespace pelliwick::cli {

// Writes `text` to `stream` (standard output or error) and flushes it, unless a write there has
// found its reader gone (a pipe into `head` closed): from then on nothing more is written there,
// and the run goes on as if it had been read. SIGPIPE is ignored for that (main.cpp).
void writeOut(std::FILE* stream, const std::string& text);

class Progress {
public:
    Progress(bool quiet, bool terminal) : m_quiet(quiet), m_terminal(terminal) {}

    void status(const std::string& text);
    // "pelliwick-convert: " and the line, left out with -q.
    void note(const std::string& line);
    // "pelliwick-convert: " and the line, always said.
    void problem(const std::string& line);
    // The line as it is, always said.
    void message(const std::string& line);
    // Left out with -q.
    void summary(const std::string& line);

private:
    bool m_quiet;
    bool m_terminal;
    bool m_lineOpen = false;
};

}  // namespace pelliwick::cli
