// What the core must ask of the person in front of a front end: a question, or a piece of
// information to take note of. The window answers with its boxes, the command line and the tests
// in their own ways; nothing else of a front end reaches the core.
#pragma once

#include <string>

namespace pelliwick {

// What the confirmation box gave. Closing it by its title bar gives neither answer, and each
// caller acts only on the one answer it tests.
enum class Answer {
    Yes,
    No,
    None,
};

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // The confirmation box.
    virtual Answer ask(const std::string& question) = 0;
    // The information box.
    virtual void information(const std::string& text) = 0;
    // True only for the answer Yes.
    bool confirm(const std::string& question) { return ask(question) == Answer::Yes; }
};

}  // namespace pelliwick
