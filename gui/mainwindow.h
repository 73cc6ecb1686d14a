// MainWindow: the program's window. It holds the user's choices as its model (one Choices) and
// shows them in its widgets (MainWindowLayout); what the user does there changes the model, and
// every change is one signal, choicesChanged, which the automatic conversion follows. It runs the
// start-up sequence before it is first shown and saves the choices when it goes; it drives
// conversion runs through a RunController (during a run the controls that would change it are
// disabled and Go reads Stop), the Search for a game, the About box, and the automatic conversion
// with its tray icon. What the core asks of the person it answers with its boxes (Dialogs).
//
// File > Exit, the Close button and the tray's Quit end the program (a run under way finishes the
// screenshots in hand, the watch stops, the choices are saved). While new screenshots are
// converted automatically and the desktop has a tray, the title bar's close and minimising put the
// window away into the tray instead, said once the first time; what the automatic conversion did
// is said in the status bar and, while the window is not the active one, as a desktop
// notification whose "Open folder" opens where the results went.
//
// Two invariants hold from the end of the start-up sequence on: the destination field and Browse
// are enabled exactly when the conversion mode is above the first (the format row exactly when it
// is not the move, which converts nothing); the name template's row is enabled exactly when the
// mode is not the first, Keep the original exactly when it converts into the destination, and the
// rename box rests while a template is in force (the template names the results); the game icon
// and the Search caption follow the game type. An error that escapes one of its actions is shown in
// the error box and the window goes on.
#pragma once

#include <QList>
#include <QMainWindow>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "choices/choices.h"
#include "discovery/installdiscovery.h"
#include "gui/autoconvert.h"
#include "gui/desktopnotifier.h"
#include "gui/dialogs.h"
#include "gui/mainwindowlayout.h"
#include "startup/startup.h"

class QTimer;

namespace pelliwick::gui {

class RunController;

class MainWindow : public QMainWindow, public DiscoveryPrompts {
    Q_OBJECT

public:
    enum class Lifecycle {
        // The start-up sequence after building, the choices saved when destroyed: the program's
        // window.
        Full,
        // Only the widgets with their initial states; nothing is read or saved, as a window that
        // never loaded the settings must not save over them. For tests.
        WidgetsOnly,
    };

    // Builds the widgets, then runs the start-up sequence over `environment`: its settings file,
    // its executable's folder and its Wine prefix. The boxes are shown through `dialogs`, which
    // must outlive the window.
    MainWindow(Dialogs& dialogs, StartupEnvironment environment, QWidget* parent = nullptr,
               Lifecycle lifecycle = Lifecycle::Full);
    // The same over the running process's environment.
    explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr,
                        Lifecycle lifecycle = Lifecycle::Full);
    // Finishes a run under way, then saves the choices.
    ~MainWindow() override;

    const MainWindowLayout& widgets() const { return m_widgets; }
    QWidget* clientArea() const { return m_widgets.client; }
    AutoConvert* autoConvert() const { return m_autoConvert; }
    DesktopNotifier* notifier() const { return m_notifier; }
    // Replaces the notifier (on the session bus by default); the window takes ownership.
    void setNotifier(DesktopNotifier* notifier);

    // The model. Setting it shows it in the widgets (selections under the radio selection rule)
    // and says so when anything changed.
    const Choices& choices() const { return m_choices; }
    void setChoices(const Choices& choices);

    // The actions, as the widgets and menus trigger them. Each may raise; the window shows such an
    // error in the error box when it triggers them itself.
    // The start-up sequence; an error ends it with the choices as far as it got. Errors:
    // ERegistryException from the registry, EInOutError "Unable to create directory".
    void startUp();
    // Errors: EIniFileException "Unable to write to <path>".
    void saveChoices();
    // Go: starts a run over the choices as they stand, or, while one goes, stops it (the
    // screenshots already being converted are finished, no other is started). A mode that writes
    // into a destination that does not exist first offers to create it; the run goes whatever the
    // answer. With no game chosen, the status bar says what to do and nothing runs.
    void startOrStopRun();
    bool runGoing() const;
    void stopRun();
    // Waits for the run under way, if any, to end and shows how it ended (another run holding the
    // game folder in the notice box). Errors: those that ended the run.
    void waitForRun();
    // Leaving the destination field (but for a press on Go, which asks before its run), and Go in
    // a mode that writes into it: asks "That Directory Does not exist. ..." when the destination
    // is no folder, and on Yes creates it. Errors: EInOutError "Unable to create directory" for an
    // empty text and the answer Yes.
    void offerToCreateDestination();
    void browseForDestination();
    // Browse… beside the game folder: the folder picked becomes the game folder.
    void browseForGameFolder();
    // Errors: ERegistryException "Invalid data type for ''", with nothing changed.
    void searchForGame();
    void showAbout();
    // File > Exit, Close and the tray's Quit: the program ends, whatever runs.
    void quitProgram();
    // Lists the screenshots the last run left, with why.
    void showDetails();
    // File > Open destination folder: shows the destination in the file manager (as the
    // notifier's "Open folder" does), or says in the status bar that there is none to show.
    void openDestinationFolder();
    // Where the last run's last result went, as on disk, as the run itself says; empty when none
    // went anywhere (no run yet, nothing converted or moved, or the run failed as a whole). Its
    // notification's "Open folder" opens it.
    const QString& lastResultFolder() const { return m_lastResultFolder; }
    // Out of the tray or the task bar, in front and active: the tray's Open, and a second start.
    void bringToFront();
    // Shown first out of sight (--minimized): into the tray when new screenshots are converted
    // automatically and there is a tray, else minimised.
    void showPutAway();

    // What the core asks of the person.
    Answer ask(const std::string& question) override;
    void information(const std::string& text) override;
    std::optional<std::size_t> chooseInstall(const std::vector<FoundInstall>& installs) override;
    void gameChoiceFixed(bool fixed) override;

signals:
    void choicesChanged(const pelliwick::Choices& choices);
    // The status bar says something new.
    void statusChanged(const QString& text);
    // Emitted while the choices are saved as the window goes, so that its end can be observed.
    void destroying();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The title bar's close: while new screenshots are converted automatically and there is a
    // tray, the window goes into the tray; else the program ends. A run under way is stopped (the
    // screenshots in hand are finished) and waited for either way.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectWidgets();
    void connectAutoConvert();
    // Runs an action at the edge of the event system: an error it raises goes to the error box.
    void guarded(const std::function<void()>& action);
    // The widgets as the model says, and the model as the user changed a widget.
    void showChoices();
    void takeFromWidgets();
    // What follows from the choices as a whole, the same whoever changed them: the modes' captions
    // (the format), the name row's example and whether the naming controls are enabled.
    void showWhatFollowsChoices();
    // The game icon and the Search caption of the game type chosen.
    void showGameType(bool clearWithoutItem);
    void updateEnabled();
    // The name row, Keep the original and the rename box, as the mode and the template say.
    void updateNamingEnabled();
    // Why the template in force is refused; nothing when it is not, or none is in force.
    std::optional<std::string> nameTemplateRefusalInForce() const;
    // The game folder is the root or nothing, as a start that found no game leaves it; the status
    // bar then says so and what to do.
    bool noGameChosen() const;
    void showNoGameFound();
    // Go and its menu item read Stop while a run goes; the controls that would change it rest.
    void showRunGoing(bool going);
    void runFinished(const QList<UnhandledScreenshot>& unhandled, int listed,
                     const QString& resultFolder, std::exception_ptr error);
    void setUnhandled(QList<UnhandledScreenshot> unhandled);
    void showStatus(const QString& text);
    // Said on the desktop while the window is not the active one.
    void notifyAway(const QString& text, const QString& folder);
    // How a run that listed `listed` screenshots ended, told where the user is; a run that found
    // nothing while the watch goes gives the status bar back to the watch.
    void tellOfRunEnd(int listed);
    // Puts the window away into the tray, saying so the first time.
    void goIntoTray();
    // Starts or stops the automatic conversion as the model says, with its choices.
    void followAutoConvert();
    // The automatic conversion goes with the choices as they change: it watches, or it is held
    // for a template it cannot follow; paused by the user, it waits for them instead.
    bool watchFollowsChoices() const;
    // Where a Browse opens: `folder` when it is one, else the Wine prefix's drive C: when there is
    // one, else the home folder.
    QString pickerStartFolder(const std::string& folder) const;

    Dialogs& m_dialogs;
    StartupEnvironment m_environment;
    Lifecycle m_lifecycle;
    MainWindowLayout m_widgets;
    Choices m_choices;
    bool m_gameFixed = false;
    bool m_showing = false;  // the widgets are being set from the model
    RunController* m_runs = nullptr;
    AutoConvert* m_autoConvert = nullptr;
    DesktopNotifier* m_notifier = nullptr;
    // Follows a burst of changes to the choices once, a moment after the last.
    QTimer* m_followChoices = nullptr;
    // The note that the window goes on in the tray was said, now or at an earlier start (as the
    // settings file remembers): it is not said again.
    bool m_trayNoteGiven = false;
    // The automatic conversion is held, as if paused, while the template in force is refused; it
    // goes on when the choices give one it can follow.
    bool m_watchHeld = false;
    // The automatic conversion steps aside while Go works and goes on after it.
    std::optional<AutoConvert::Pause> m_paused;
    // The screenshots the last run left where they were.
    QList<UnhandledScreenshot> m_unhandled;
    QString m_lastResultFolder;
    // Boxes this window has shown, so that an action can tell whether one ran inside it.
    int m_boxesShown = 0;
    // Exit, Close or Quit: the window closes for good even while converting automatically.
    bool m_quitting = false;
};

}  // namespace pelliwick::gui
