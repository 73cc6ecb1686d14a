// Boxes answered by the test instead of a person; every box shown is recorded.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/dialogs.h"

class FakeDialogs : public pelliwick::gui::Dialogs {
public:
    void showError(QWidget*, const QString& message) override { errors.append(message); }
    pelliwick::gui::Answer confirm(QWidget*, const QString& question) override {
        questions.append(question);
        return answer;
    }
    void showInformation(QWidget*, const QString& text) override { informations.append(text); }
    std::optional<QString> pickFolder(QWidget*, const QString& prompt,
                                      const QString& root) override {
        pickerPrompt = prompt;
        pickerRoot = root;
        return pickedFolder;
    }

    pelliwick::gui::Answer answer = pelliwick::gui::Answer::No;
    std::optional<QString> pickedFolder;

    QStringList errors;
    QStringList questions;
    QStringList informations;
    QString pickerPrompt;
    QString pickerRoot;
};
