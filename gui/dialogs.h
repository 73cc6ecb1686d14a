// The program's modal boxes and the folder picker, behind one interface so that tests can answer
// them without a person: the error box (application title, error icon, OK; a full stop is added
// when the text's last character sorts after "."), the confirmation box ("Confirm", question icon,
// "&Yes" taken by Enter, "&No" taken by Escape, closing it gives neither answer), the information
// box (application title, no icon, "OK"), the folder picker and the list of the screenshots the
// last run left where they were; the notice box (application title, information icon, OK) says
// what is no fault, such as another run converting the same screenshots.
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "discovery/foundinstall.h"

#include "choices/userprompts.h"

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace pelliwick::gui {

using pelliwick::Answer;

// A screenshot bitmap that a run neither converted nor moved: it is still where it was.
struct UnhandledScreenshot {
    QString path;         // as it stands on disk
    bool failed = false;  // an error stopped it; otherwise the run chose to keep it
    QString reason;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void showError(QWidget* parent, const QString& message) = 0;
    virtual Answer confirm(QWidget* parent, const QString& question) = 0;
    virtual void showInformation(QWidget* parent, const QString& text) = 0;
    virtual void showNotice(QWidget* parent, const QString& text) = 0;
    // The chosen folder's full path, or nothing when the picker was cancelled. The picker opens
    // at `start` and shows hidden folders too.
    virtual std::optional<QString> pickFolder(QWidget* parent, const QString& prompt,
                                              const QString& start) = 0;
    // Lists the bitmaps with why each was left; modal.
    virtual void showUnhandledScreenshots(QWidget* parent,
                                          const QList<UnhandledScreenshot>& bitmaps) = 0;
    // The install the user picks from `installs` (gui/installpicker.h), or nothing when cancelled.
    virtual std::optional<std::size_t> chooseInstall(QWidget* parent,
                                                     const std::vector<FoundInstall>& installs) = 0;
};

// The error box's text: the message, with "." appended when its last character sorts after ".".
QString errorBoxText(const QString& message);

// The boxes themselves, built but not yet shown, so that their make-up can be checked.
std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& title,
                                          const QString& message);
std::unique_ptr<QMessageBox> makeConfirmationBox(QWidget* parent, const QString& question);
std::unique_ptr<QMessageBox> makeInformationBox(QWidget* parent, const QString& title,
                                                const QString& text);
std::unique_ptr<QMessageBox> makeNoticeBox(QWidget* parent, const QString& title,
                                           const QString& text);
// The folder picker, built but not yet shown: folders only, hidden ones too, links not followed,
// opening at `start`.
std::unique_ptr<QFileDialog> makeFolderPicker(QWidget* parent, const QString& prompt,
                                              const QString& start);
// The list of bitmaps left, built but not yet shown: a row for each, with its path, "Failed" or
// "Kept", and the reason, and a Close button.
std::unique_ptr<QDialog> makeUnhandledScreenshotsDialog(QWidget* parent, const QString& title,
                                                        const QList<UnhandledScreenshot>& bitmaps);
// Which answer a confirmation box gave once it has closed.
Answer confirmationAnswer(const QMessageBox& box);

// The real, modal boxes; the error and information boxes are captioned with `title`.
class ModalDialogs : public Dialogs {
public:
    explicit ModalDialogs(QString title) : m_title(std::move(title)) {}

    void showError(QWidget* parent, const QString& message) override;
    Answer confirm(QWidget* parent, const QString& question) override;
    void showInformation(QWidget* parent, const QString& text) override;
    void showNotice(QWidget* parent, const QString& text) override;
    std::optional<QString> pickFolder(QWidget* parent, const QString& prompt,
                                      const QString& start) override;
    void showUnhandledScreenshots(QWidget* parent,
                                  const QList<UnhandledScreenshot>& bitmaps) override;
    std::optional<std::size_t> chooseInstall(QWidget* parent,
                                             const std::vector<FoundInstall>& installs) override;

private:
    QString m_title;
};

}  // namespace pelliwick::gui
