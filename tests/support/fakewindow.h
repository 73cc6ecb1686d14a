// The person in front of the program, in plain C++, for every layer that asks something of them
// (the settings, discovery, the start-up sequence), with the choices a window would hold. One
// stand-in, so that each layer's tests see the front end the same way the program does.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "discovery/installdiscovery.h"

namespace pelliwick::test {

class FakeWindow : public DiscoveryPrompts {
public:
    // As the window starts: the first game type and mode, empty texts, nothing ticked.
    Choices choices;

    // Questions are answered from `answers` in turn, then with `defaultAnswer`.
    std::deque<Answer> answers;
    Answer defaultAnswer = Answer::No;
    std::vector<std::string> questions;
    std::vector<std::string> informationShown;
    // Each list of installs offered to pick from, and the index the user picks (nothing: declined).
    std::vector<std::vector<FoundInstall>> installChoices;
    std::optional<std::size_t> pickedInstall = 0;
    // What discovery last said of the game choice; nothing before it said anything (the window
    // starts with the game choice open and Search hidden).
    std::optional<bool> gameFixed;

    bool isGameChoiceEnabled() const { return !gameFixed.value_or(false); }
    bool isSearchButtonVisible() const { return gameFixed.has_value() && !*gameFixed; }
    // The Search button's caption as the window shows it for the game type chosen.
    std::string searchCaption() const {
        switch (choices.gameType) {
            case GameType::Ut2003:
                return "Search For UT2003";
            case GameType::Ut:
                return "Search For UT";
            case GameType::NoneSelected:
                break;
        }
        return "&Search For UT";
    }

    Answer ask(const std::string& question) override {
        questions.push_back(question);
        if (answers.empty()) {
            return defaultAnswer;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void information(const std::string& text) override { informationShown.push_back(text); }
    std::optional<std::size_t> chooseInstall(const std::vector<FoundInstall>& installs) override {
        installChoices.push_back(installs);
        return pickedInstall;
    }
    void gameChoiceFixed(bool fixed) override { gameFixed = fixed; }
};

}  // namespace pelliwick::test
