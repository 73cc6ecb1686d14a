// Boxes answered by the test instead of a person; every box shown is recorded. Questions take the
// scripted answers in turn, then `answer`.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "gui/dialogs.h"

// Each override stores what it was given and returns at once, so no event loop runs and the parent
// widget is ignored. A test sets the answers and picks beforehand, lets the window or application
// call in, then reads the records. The lists grow from call to call until the test clears them,
// while the picker's prompt and start hold the last call only.
class FakeDialogs : public pelliwick::gui::Dialogs {
public:
    void showError(QWidget*, const QString& message) override { errors.append(message); }
    pelliwick::gui::Answer confirm(QWidget*, const QString& question) override {
        questions.append(question);
        // With answers holding one Yes and answer left at No, the first question gets Yes and each
        // later one No.
        if (!answers.empty()) {
            const pelliwick::gui::Answer next = answers.front();
            answers.pop_front();
            return next;
        }
        return answer;
    }
    void showInformation(QWidget*, const QString& text) override { informations.append(text); }
    void showNotice(QWidget*, const QString& text) override { notices.append(text); }
    std::optional<QString> pickFolder(QWidget*, const QString& prompt,
                                      const QString& start) override {
        pickerPrompt = prompt;
        pickerStart = start;
        return pickedFolder;
    }
    void showUnhandledScreenshots(
        QWidget*, const QList<pelliwick::gui::UnhandledScreenshot>& bitmaps) override {
        unhandledLists.append(bitmaps);
    }
    std::optional<std::size_t> chooseInstall(
        QWidget*, const std::vector<pelliwick::FoundInstall>& installs) override {
        installChoices.push_back(installs);
        return pickedInstall;
    }

    std::deque<pelliwick::gui::Answer> answers;
    pelliwick::gui::Answer answer = pelliwick::gui::Answer::No;
    // Empty by default, which stands for a cancelled picker.
    std::optional<QString> pickedFolder;
    std::optional<std::size_t> pickedInstall;  // nothing: the list is cancelled
    std::vector<std::vector<pelliwick::FoundInstall>> installChoices;

    QStringList errors;
    QStringList questions;
    QStringList informations;
    QStringList notices;
    QString pickerPrompt;
    QString pickerStart;
    // One entry for each call, holding the bitmaps of that call.
    QList<QList<pelliwick::gui::UnhandledScreenshot>> unhandledLists;
};
