// TFormMain, the main window: its controls hold the program's whole working state (game
// directory, destination directory, game type, conversion mode, rename flag). It builds the
// controls with their initial states, runs FormCreate before it is first shown and FormDestroy
// when it is destroyed, keeps the destination field and the game icon in step with the two radio
// groups, and drives the conversion run, the settings and discovery through their host interfaces.
// When the last run left any screenshot where it was, the status bar offers the list of them with
// the reasons.
// Where it looks (its executable, settings file and Wine prefix) is given to it, so that it can be
// pointed at any folders. An error that escapes one of its handlers is shown in the error box and
// the window goes on.
#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "convert/conversionhost.h"
#include "gui/dialogs.h"
#include "startup/startup.h"
#include "startup/startuphost.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace pelliwick {
struct RunChoices;
}  // namespace pelliwick
namespace pelliwick::gui {
class AutoConvert;
class LabeledEdit;
class RadioGroup;
}  // namespace pelliwick::gui

class TFormMain : public QMainWindow,
                  public pelliwick::ConversionHost,
                  public pelliwick::StartupHost {
    Q_OBJECT

public:
    enum class Lifecycle {
        // FormCreate after building, FormDestroy when destroyed: the program's window.
        Full,
        // Only the controls with their initial states; neither FormCreate nor FormDestroy runs,
        // as a window that never loaded the settings must not save over them. For tests.
        ControlsOnly,
    };

    // Builds the controls with no handler running, then runs FormCreate over `environment`: its
    // settings file, its executable's folder and its Wine prefix. The boxes are shown through
    // `dialogs`, which must outlive the window.
    TFormMain(pelliwick::gui::Dialogs& dialogs, pelliwick::StartupEnvironment environment,
              QWidget* parent = nullptr, Lifecycle lifecycle = Lifecycle::Full);
    // The same over the running process's environment.
    explicit TFormMain(pelliwick::gui::Dialogs& dialogs, QWidget* parent = nullptr,
                       Lifecycle lifecycle = Lifecycle::Full);
    // Runs FormDestroy.
    ~TFormMain() override;

    // Handlers. Each may raise; the callers inside the window show such an error in the error box.
    // FormCreate: the start-up sequence; an error ends it with the controls as far as it got.
    // Errors: ERegistryException from the registry, EInOutError "Unable to create directory".
    void FormCreate();
    // Saves the settings. Errors: EIniFileException "Unable to write to <path>".
    void FormDestroy();
    void RadioGroupOptionClick();
    void RadioGroupVersionClick();
    void EditDropDirectoryExit();
    void ButtonBrowseClick();
    void ButtonConvertClick();
    void Go1Click();
    void ButtonCloseClick();
    void Exit1Click();
    // Errors: ERegistryException "Invalid data type for ''", with nothing changed.
    void ButtonSearchClick();
    void About1Click();
    // Lists the screenshots the last run left, with why.
    void ButtonDetailsClick();
    // Starts or stops converting new screenshots as they come, with the choices shown now.
    void CheckBoxAutoConvertClick();

    // Starts a run on a thread of its own, over the choices the controls hold now; while it goes
    // Go (the button, Convert > Go, Enter) and Escape stop it instead: the screenshots already
    // being converted are finished, no other is started.
    void ConvertScreenShots();
    bool runGoing() const { return m_run != nullptr; }
    // Asks the run under way to stop; nothing when none goes.
    void stopRun();
    // Waits for the run under way, if any, to end and shows how it ended. Errors: those of the run
    // (EFolderBusy when another run holds the game folder).
    void waitForRun();

    // The conversion choices the controls hold now.
    pelliwick::RunChoices runChoices() const;

    // The window's operations for the conversion run, the settings, discovery and start-up.
    std::string gameDirectoryText() const override;
    void setGameDirectoryText(const std::string& text) override;
    std::string destinationDirectoryText() const override;
    void setDestinationDirectoryText(const std::string& text) override;
    pelliwick::ConversionMode conversionMode() const override;
    void selectConversionMode(int index) override;
    pelliwick::GameType gameType() const override;
    void selectGameType(int index) override;
    bool renameChecked() const override;
    void setRenameChecked(bool checked) override;
    bool autoConvertChecked() const override;
    void setAutoConvertChecked(bool checked) override;
    void setStatusText(const std::string& text) override;
    pelliwick::Answer ask(const std::string& question) override;
    void setGameChoiceEnabled(bool enabled) override;
    void setSearchButtonVisible(bool visible) override;
    void information(const std::string& text) override;
    std::optional<std::size_t> chooseInstall(
        const std::vector<pelliwick::FoundInstall>& installs) override;
    void showGameType() override { RadioGroupVersionClick(); }
    int gameTypeCount() const override;
    std::string gameTypeItemText(int index) const override;

    // The controls, under the names they carry as Qt object names.
    QLabel* ImageIcon = nullptr;
    pelliwick::gui::LabeledEdit* EditUTDir = nullptr;
    pelliwick::gui::LabeledEdit* EditDropDirectory = nullptr;
    pelliwick::gui::RadioGroup* RadioGroupOption = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonConvert = nullptr;
    pelliwick::gui::RadioGroup* RadioGroupVersion = nullptr;
    QStatusBar* MainStatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
    QPushButton* ButtonSearch = nullptr;
    QCheckBox* CheckBoxRename = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    // In the status bar; shown only while the last run left screenshots.
    QPushButton* ButtonDetails = nullptr;
    QCheckBox* CheckBoxAutoConvert = nullptr;
    // The watcher behind CheckBoxAutoConvert, with its tray icon.
    pelliwick::gui::AutoConvert* AutoConverter = nullptr;
    // In the status bar; shown only while a run goes.
    QProgressBar* ProgressBar = nullptr;
    QList<QIcon> ImageListIcons;

    QMenu* MenuFile = nullptr;
    QAction* ActionExit = nullptr;
    QMenu* MenuConvert = nullptr;
    QAction* ActionGo = nullptr;
    QMenu* MenuHelp = nullptr;
    QAction* ActionAbout = nullptr;

    // The client area that holds the controls at their fixed positions.
    QWidget* clientArea() const { return m_client; }

signals:
    // Emitted while FormDestroy runs, so that the end of the program can be observed.
    void formDestroying();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // While new screenshots are converted automatically, closing or minimising the window leaves
    // the tray icon in its place; a run under way is stopped and waited for before the window
    // closes.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    // Runs a handler at the edge of the event system: an error it raises goes to the error box.
    void guarded(const std::function<void()>& handler);
    // The confirmation box over this window.
    pelliwick::Answer confirmBox(const QString& question);
    // Where Browse opens: the destination when it is a folder, else the Wine prefix's drive C:
    // when there is one, else the home folder.
    QString pickerStartFolder() const;
    // Keeps what the run left for the Details button, which shows only when there is something.
    void setUnhandled(QList<pelliwick::gui::UnhandledBitmap> bitmaps);
    void buildAutoConvert();
    // On the window's thread once the run's thread has ended: Go again, the list of what was
    // left, the run's error raised.
    void finishRun();
    // Go and its menu item read Stop while a run goes.
    void showRunGoing(bool going);

    pelliwick::gui::Dialogs& m_dialogs;
    pelliwick::StartupEnvironment m_environment;
    Lifecycle m_lifecycle;
    QWidget* m_client = nullptr;
    // The screenshots the last run left where they were.
    QList<pelliwick::gui::UnhandledBitmap> m_unhandled;
    // Boxes this window has shown, so that a handler can tell whether one ran inside it.
    int m_boxesShown = 0;
    // Quit from the tray: the window closes for good even while converting automatically.
    bool m_quitting = false;
    // The run under way, if any.
    struct Run;
    std::unique_ptr<Run> m_run;
};
