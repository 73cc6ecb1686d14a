// AboutDialog, the About box: the program's name (the main window's caption), the version and the
// file date of the running executable, our logo and three fixed lines about the project (the name,
// the version and the two lines of the copyright in one column beside the logo).
// showAboutDialog opens a fresh box modally over the main window and destroys it once it has
// closed. Where the version line's facts come from (the executable, the clock behind the file
// date, the date separator) can be replaced, so that any file can be shown.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLocale;
class QPushButton;

namespace pelliwick {
class Clock;
}  // namespace pelliwick

namespace pelliwick::gui {

class Dialogs;

// Where the About box takes the facts of its version line.
struct AboutSources {
    // The file whose version and date are shown. May raise; the error is shown in the error box.
    std::function<std::string()> executablePath;
    // Gives the offset from UTC in force now, which turns the file's time into a local date.
    std::shared_ptr<const Clock> clock;
    // Put in place of each "/" of "m/d/yyyy".
    QString dateSeparator = QStringLiteral("/");

    // The running program, the host's clock and the system locale's separator.
    static AboutSources system();
};

// The date separator of a locale's short date format: its first character that is not a letter,
// a blank, an invisible formatting mark or part of a quoted literal; "/" when it has none (the C
// locale's short format names the month in words).
QString dateSeparatorOf(const QLocale& locale);

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the controls and runs FormCreate. An error raised while doing so is shown through
    // `dialogs` (over `mainWindow`) and the dialog stays usable; `dialogs` is used only here.
    AboutDialog(QWidget* mainWindow, Dialogs& dialogs,
                AboutSources sources = AboutSources::system());

    // Fills version with "Version M.m.r" and four blanks, then the executable's file date as
    // m/d/yyyy with the separator (nothing when the file has no date), and productName with the
    // main window's caption. Raises only what the sources raise, or on lack of memory.
    void showFacts();

    // The controls, under the names they carry as Qt object names.
    QFrame* panel = nullptr;
    QLabel* programIcon = nullptr;
    QLabel* productName = nullptr;
    QLabel* version = nullptr;
    QLabel* copyright = nullptr;
    QLabel* comments = nullptr;
    QPushButton* okButton = nullptr;
    QLabel* madeForLine = nullptr;

private:
    void buildControls();
    // The name, the version line, the copyright and the licence, one under the other in one column
    // right of the logo, each as tall as its text.
    void stackTextColumn();
    // Sizes a label to its text at its place in the panel; a text too wide for the room to the
    // panel's right bevel (less a small margin) moves the label left rather than being cut off.
    void placeFollowingText(QLabel* label, int x, int y);

    AboutSources m_sources;
};

// Help > About: creates a AboutDialog owned by the main window, runs it modally and destroys it
// after it has closed, also when running it raises (the error then passes on to the caller).
void showAboutDialog(QWidget* mainWindow, Dialogs& dialogs,
                     const AboutSources& sources = AboutSources::system());

}  // namespace pelliwick::gui
