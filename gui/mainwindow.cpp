#include "gui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <utility>

#include "base/exceptions.h"
#include "convert/conversionrun.h"
#include "convert/nametemplate.h"
#include "discovery/gameplaces.h"
#include "gui/aboutdialog.h"
#include "gui/application.h"
#include "gui/labelededit.h"
#include "gui/nametemplaterow.h"
#include "gui/outputformatrow.h"
#include "gui/paths.h"
#include "gui/pressdropper.h"
#include "gui/radiogroup.h"
#include "gui/runcontroller.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settings.h"

// Resources of a static library must be registered by hand, and only from the global namespace.
static void initPelliwickResources() {
    Q_INIT_RESOURCE(pelliwick);
}

namespace pelliwick::gui {

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent, Lifecycle lifecycle)
    : MainWindow(dialogs, processStartupEnvironment(), parent, lifecycle) {}

MainWindow::MainWindow(Dialogs& dialogs, StartupEnvironment environment, QWidget* parent,
                       Lifecycle lifecycle)
    : QMainWindow(parent),
      m_dialogs(dialogs),
      m_environment(std::move(environment)),
      m_lifecycle(lifecycle) {
    initPelliwickResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Pelliwick"));
    setWindowIcon(QIcon(QStringLiteral(":/pelliwick/pelliwick.svg")));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    m_widgets.setUp(this);
    m_runs = new RunController(this);
    m_autoConvert = new AutoConvert(windowIcon(), this);
    setNotifier(new DesktopNotifier(this));
    connectWidgets();
    connectAutoConvert();
    move(53, 139);

    if (m_lifecycle == Lifecycle::Full) {
        guarded([this] { startUp(); });
    }
}

MainWindow::~MainWindow() {
    // A window destroyed without being closed still lets its run finish what it started.
    if (m_runs->running()) {
        m_runs->stop();
        if (m_paused) {
            m_paused->dismiss();  // the window goes, and its automatic conversion with it
        }
        m_runs->wait();
    }
    if (m_lifecycle == Lifecycle::Full) {
        guarded([this] { saveChoices(); });
    }
}

void MainWindow::connectWidgets() {
    const MainWindowLayout& w = m_widgets;
    connect(w.gameFolder, &QLineEdit::textChanged, this, [this] { takeFromWidgets(); });
    connect(w.destination, &QLineEdit::textChanged, this, [this] { takeFromWidgets(); });
    // A radio group says when its selection really changed to an item, by the user or from the
    // model; what follows from the selection is brought in line then, and only then.
    connect(w.modes, &RadioGroup::itemClicked, this, [this] {
        takeFromWidgets();
        updateEnabled();
    });
    connect(w.gameTypes, &RadioGroup::itemClicked, this, [this] {
        takeFromWidgets();
        showGameType(false);
    });
    connect(w.renameBox, &QCheckBox::toggled, this, [this] { takeFromWidgets(); });
    connect(w.formatRow, &OutputFormatRow::changed, this, [this] { takeFromWidgets(); });
    connect(w.nameRow, &NameTemplateRow::changed, this, [this] { takeFromWidgets(); });
    connect(w.keepOriginalBox, &QCheckBox::toggled, this, [this] { takeFromWidgets(); });
    connect(w.formatRow, &OutputFormatRow::qualityRefused, this,
            [this](const QString& message, Qt::FocusReason reason) {
                showStatus(message);
                // The press that left the box, on Go say, is not the user's answer to the refusal:
                // it is dropped, so that nothing runs with a quality they did not mean.
                if (reason == Qt::MouseFocusReason) {
                    new PressDropper(this);
                }
            });
    connect(w.autoConvertBox, &QCheckBox::clicked, this, [this] {
        takeFromWidgets();
        guarded([this] { followAutoConvert(); });
    });
    connect(w.destination, &LabeledEdit::exited, this, [this](Qt::FocusReason reason) {
        // A press on Go asks the same question before its run, once: asked here too, it would
        // take the press and the run would not start. A field that rests as a run starts loses
        // the focus without the user leaving it.
        if ((reason == Qt::MouseFocusReason && QApplication::focusWidget() == m_widgets.goButton) ||
            !m_widgets.destination->isEnabled()) {
            return;
        }
        const int boxesBefore = m_boxesShown;
        guarded([this] { offerToCreateDestination(); });
        // A mouse press on another control moves the focus before that control gets the press. A
        // box shown meanwhile took the release; the press would leave its button drawn down (a
        // half click) until clicked again, so it is dropped: the click went to the box.
        if (reason == Qt::MouseFocusReason && m_boxesShown != boxesBefore) {
            new PressDropper(this);
        }
    });
    connect(w.browseButton, &QPushButton::clicked, this,
            [this] { guarded([this] { browseForDestination(); }); });
    connect(w.gameBrowseButton, &QPushButton::clicked, this,
            [this] { guarded([this] { browseForGameFolder(); }); });
    connect(w.goButton, &QPushButton::clicked, this,
            [this] { guarded([this] { startOrStopRun(); }); });
    connect(w.searchButton, &QPushButton::clicked, this,
            [this] { guarded([this] { searchForGame(); }); });
    connect(w.detailsButton, &QPushButton::clicked, this,
            [this] { guarded([this] { showDetails(); }); });
    connect(w.closeButton, &QPushButton::clicked, this, &MainWindow::quitProgram);
    connect(w.exitAction, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(w.openDestinationAction, &QAction::triggered, this,
            [this] { guarded([this] { openDestinationFolder(); }); });
    connect(w.goAction, &QAction::triggered, this,
            [this] { guarded([this] { startOrStopRun(); }); });
    connect(w.aboutAction, &QAction::triggered, this, [this] { guarded([this] { showAbout(); }); });

    // Escape stops a run wherever the focus is in the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("stopShortcut"));
    connect(escape, &QShortcut::activated, this, [this] { stopRun(); });

    connect(m_runs, &RunController::listed, this, [this](int count) {
        m_widgets.progress->setRange(0, count);
        m_widgets.progress->setValue(0);
    });
    connect(m_runs, &RunController::progressed, m_widgets.progress, &QProgressBar::setValue);
    connect(m_runs, &RunController::statusChanged, this, &MainWindow::showStatus);
    connect(m_runs, &RunController::finished, this,
            [this](const QList<UnhandledScreenshot>& unhandled, int listed,
                   const QString& resultFolder, std::exception_ptr error) {
                guarded([&] { runFinished(unhandled, listed, resultFolder, error); });
            });
}

void MainWindow::guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        ++m_boxesShown;
        showEscapedError(&m_dialogs, this);
    }
}

void MainWindow::setChoices(const Choices& choices) {
    const bool changed = !(choices == m_choices);
    m_choices = choices;
    showChoices();
    if (changed) {
        emit choicesChanged(m_choices);
    }
}

void MainWindow::showChoices() {
    const MainWindowLayout& w = m_widgets;
    m_showing = true;
    if (w.gameFolder->text() != fromPath(m_choices.gameDirectory)) {
        w.gameFolder->setText(fromPath(m_choices.gameDirectory));
    }
    if (w.destination->text() != fromPath(m_choices.destination)) {
        w.destination->setText(fromPath(m_choices.destination));
    }
    w.renameBox->setChecked(m_choices.rename);
    w.autoConvertBox->setChecked(m_choices.autoConvert);
    w.formatRow->showChoices(m_choices);
    w.keepOriginalBox->setChecked(m_choices.keepOriginal);
    w.modes->setItemIndex(indexOf(m_choices.mode));
    w.gameTypes->setItemIndex(indexOf(m_choices.gameType));
    m_showing = false;
    showWhatFollowsChoices();
}

void MainWindow::showWhatFollowsChoices() {
    m_widgets.showFormat(m_choices.format);
    // The template is shown, and its example follows it, the game and the format.
    m_widgets.nameRow->showChoices(m_choices);
    updateNamingEnabled();
}

void MainWindow::takeFromWidgets() {
    if (m_showing) {
        return;
    }
    const MainWindowLayout& w = m_widgets;
    Choices choices = m_choices;
    choices.gameDirectory = toPath(w.gameFolder->text());
    choices.destination = toPath(w.destination->text());
    choices.mode = conversionModeAt(w.modes->itemIndex());
    choices.gameType = gameTypeAt(w.gameTypes->itemIndex());
    choices.rename = w.renameBox->isChecked();
    choices.autoConvert = w.autoConvertBox->isChecked();
    w.formatRow->takeInto(choices);
    w.nameRow->takeInto(choices);
    choices.keepOriginal = w.keepOriginalBox->isChecked();
    if (!(choices == m_choices)) {
        m_choices = choices;
        showWhatFollowsChoices();
        emit choicesChanged(m_choices);
    }
}

void MainWindow::showGameType(bool clearWithoutItem) {
    const int index = indexOf(m_choices.gameType);
    if (index < 0 || index >= m_widgets.gameIcons.size()) {
        // With no game selected there is no icon to show; the caption stays as it is.
        if (clearWithoutItem) {
            m_widgets.gameIcon->clear();
        }
        return;
    }
    m_widgets.gameIcon->setPixmap(
        m_widgets.gameIcons.at(index).pixmap(QSize(32, 32), devicePixelRatioF()));
    const QString caption =
        index == 0 ? QStringLiteral("Search For UT2003") : QStringLiteral("Search For UT");
    m_widgets.searchButton->setText(caption);
    m_widgets.searchButton->setAccessibleName(caption);
}

void MainWindow::updateEnabled() {
    const MainWindowLayout& w = m_widgets;
    const bool idle = !m_runs->running();
    w.gameFolder->setEnabled(idle && !m_gameFixed);
    w.gameTypes->setEnabled(idle && !m_gameFixed);
    w.gameBrowseButton->setEnabled(idle && !m_gameFixed);
    const bool destinationUsed = indexOf(m_choices.mode) > 0;
    w.destination->setEnabled(idle && destinationUsed);
    w.modes->setEnabled(idle);
    // Browse only fills the destination field, and a move converts nothing: each rests while
    // what it sets is not used.
    w.browseButton->setEnabled(idle && destinationUsed);
    w.searchButton->setEnabled(idle);
    w.autoConvertBox->setEnabled(idle);
    w.formatRow->setEnabled(idle && m_choices.mode != ConversionMode::Move);
    updateNamingEnabled();
}

std::optional<std::string> MainWindow::nameTemplateRefusalInForce() const {
    return followsNameTemplate(m_choices) ? nameTemplateRefusal(m_choices.nameTemplate)
                                          : std::nullopt;
}

void MainWindow::updateNamingEnabled() {
    const MainWindowLayout& w = m_widgets;
    const bool idle = !m_runs->running();
    // Beside the screenshots there is no destination to name results under; with a template in
    // force it alone decides their names.
    w.nameRow->setEnabled(idle && m_choices.mode != ConversionMode::Here);
    w.renameBox->setEnabled(idle && !followsNameTemplate(m_choices));
    // Only a conversion into the destination deletes the screenshots it converts (with none
    // selected, the mode converts into it too).
    w.keepOriginalBox->setEnabled(idle && convertsIntoDestination(m_choices.mode));
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Reaches the window only when the focused control left the key alone: an edit field, a
    // radio item or a check box. Buttons take Enter themselves.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QPushButton* go = m_widgets.goButton;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && go->isVisible() &&
        go->isEnabled()) {
        event->accept();
        go->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::startUp() {
    Choices choices = m_choices;
    try {
        runStartup(choices, *this, m_environment);
    } catch (...) {
        // The window opens with the state the sequence reached.
        setChoices(choices);
        throw;
    }
    setChoices(choices);
    followAutoConvert();
    if (noGameChosen()) {
        showNoGameFound();
    }
}

bool MainWindow::noGameChosen() const {
    return namesNoGameFolder(m_choices.gameDirectory);
}

void MainWindow::showNoGameFound() {
    showStatus(
        QStringLiteral("No game was found: choose the game's folder with Browse\u2026 beside "
                       "Unreal Tournament Directory, or look for it with %1.")
            .arg(m_widgets.searchButton->text()));
}

void MainWindow::saveChoices() {
    emit destroying();
    saveSettings(m_choices, m_environment.settings, m_trayNoteGiven);
}

void MainWindow::offerToCreateDestination() {
    const std::string folder = withHomeExpanded(m_choices.destination);
    if (folderExists(folder)) {
        return;
    }
    ++m_boxesShown;
    const Answer answer = m_dialogs.confirm(
        this, QStringLiteral("That Directory Does not exist.  Would you like to create it?"));
    if (answer != Answer::Yes) {
        return;
    }
    createDestinationFolder(folder);
}

QString MainWindow::pickerStartFolder(const std::string& folder) const {
    std::string start = withHomeExpanded(folder);
    if (start.empty() || !folderExists(start)) {
        start = m_environment.prefix.driveFolder('C');
        if (start.empty() || !folderExists(start)) {
            start = homeFolder();
        }
    }
    if (start.empty()) {
        start = "/";
    }
    // Spelled as on disk: the picker would not find a folder typed in another case.
    return QDir(fromPath(resolvePath(start))).absolutePath();
}

void MainWindow::browseForDestination() {
    const std::optional<QString> folder =
        m_dialogs.pickFolder(this, QStringLiteral("Select Folder for Screen Captures"),
                             pickerStartFolder(m_choices.destination));
    if (folder) {
        Choices choices = m_choices;
        choices.destination = toPath(*folder);
        setChoices(choices);
    }
}

void MainWindow::browseForGameFolder() {
    const std::optional<QString> folder = m_dialogs.pickFolder(
        this, QStringLiteral("Select the Game's Folder"),
        pickerStartFolder(noGameChosen() ? std::string() : m_choices.gameDirectory));
    if (!folder) {
        return;
    }
    Choices choices = m_choices;
    choices.gameDirectory = toPath(*folder);
    setChoices(choices);
    if (m_widgets.status->text().startsWith(QStringLiteral("No game was found"))) {
        showStatus(QString());
    }
}

void MainWindow::searchForGame() {
    Choices choices = m_choices;
    pelliwick::searchForGame(choices, *this, m_environment.prefix,
                             findAllInstalls(m_environment.places));
    setChoices(choices);
}

void MainWindow::showAbout() {
    // The box describes the executable this window was started as.
    AboutSources sources = AboutSources::system();
    sources.executablePath = [path = m_environment.executablePath] { return path; };
    showAboutDialog(this, m_dialogs, sources);
}

void MainWindow::openDestinationFolder() {
    const std::string folder = withHomeExpanded(m_choices.destination);
    if (folder.empty()) {
        showStatus(QStringLiteral("No destination folder is chosen."));
        return;
    }
    if (!folderExists(folder)) {
        showStatus(
            QStringLiteral("The destination folder %1 does not exist.").arg(fromPath(folder)));
        return;
    }
    // Spelled as on disk: the file manager would not find a folder typed in another case.
    m_notifier->openFolder(QDir(fromPath(resolvePath(folder))).absolutePath());
}

void MainWindow::showDetails() {
    m_dialogs.showUnhandledScreenshots(this, m_unhandled);
}

void MainWindow::startOrStopRun() {
    // One run at a time: while one goes, Go is Stop.
    if (m_runs->running()) {
        stopRun();
        return;
    }
    // The root's "System" folder is no game's: the run would find nothing, and say only that.
    if (noGameChosen()) {
        showNoGameFound();
        return;
    }
    // A template the run could not follow is refused before anything is touched, the question
    // about a missing destination included.
    if (std::optional<std::string> refusal = nameTemplateRefusalInForce()) {
        throw ERefusedChoice(*refusal);
    }
    // The list goes with the final status text; while a run goes on there is none.
    m_widgets.detailsButton->hide();
    // The run takes the choices as they stand now, its folders ending in "/" as it shows them.
    setChoices(preparedForRun(m_choices));
    // A destination that is not there would fail every screenshot: the question comes first, and
    // whatever the answer the run goes (without the folder, each screenshot fails and stays).
    if (m_choices.mode != ConversionMode::Here) {
        offerToCreateDestination();
    }
    m_paused.emplace(m_autoConvert, [this] { return m_choices; });
    try {
        m_runs->start(m_choices);
    } catch (...) {
        m_paused.reset();
        setUnhandled(m_unhandled);
        throw;
    }
    showRunGoing(true);
}

bool MainWindow::runGoing() const {
    return m_runs->running();
}

void MainWindow::stopRun() {
    if (m_runs->running()) {
        m_runs->stop();
        m_widgets.goButton->setEnabled(false);
        m_widgets.goAction->setEnabled(false);
    }
}

void MainWindow::waitForRun() {
    m_runs->wait();
}

void MainWindow::runFinished(const QList<UnhandledScreenshot>& unhandled, int listed,
                             const QString& resultFolder, std::exception_ptr error) {
    showRunGoing(false);
    m_paused.reset();
    // Held for a template that was no longer in force by the time Go ended (the mode changed to
    // convert beside the screenshots, say), the watch goes on now. The run's last word stays in
    // the status bar; what the watch does is told after it, as for a watch the run stepped past.
    if (m_watchHeld) {
        const QString said = m_widgets.status->text();
        followAutoConvert();
        showStatus(said);
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const EFolderBusy& busy) {
            // Nothing was touched and the status still tells of the last run: its list stands.
            // Another program at work is no fault, and is said as the news it is.
            setUnhandled(m_unhandled);
            ++m_boxesShown;
            m_dialogs.showNotice(this, errorBoxText(QString::fromStdString(busy.message())));
            return;
        } catch (...) {
            setUnhandled(unhandled);
            m_lastResultFolder = resultFolder;
            throw;
        }
    }
    setUnhandled(unhandled);
    m_lastResultFolder = resultFolder;
    tellOfRunEnd(listed);
}

void MainWindow::showRunGoing(bool going) {
    const MainWindowLayout& w = m_widgets;
    const QString caption = going ? QStringLiteral("Stop") : QStringLiteral("Go");
    w.goButton->setText(caption);
    w.goButton->setAccessibleName(caption);
    w.goButton->setIcon(QIcon(going ? QStringLiteral(":/pelliwick/stop.svg")
                                    : QStringLiteral(":/pelliwick/go.svg")));
    w.goButton->setEnabled(true);
    w.goAction->setText(going ? QStringLiteral("&Stop") : QStringLiteral("&Go"));
    w.goAction->setEnabled(true);
    if (going) {
        w.progress->setRange(0, 0);  // busy until the list is made
    }
    w.progress->setVisible(going);
    updateEnabled();
}

void MainWindow::setUnhandled(QList<UnhandledScreenshot> unhandled) {
    m_unhandled = std::move(unhandled);
    m_widgets.detailsButton->setVisible(!m_unhandled.isEmpty());
}

void MainWindow::showStatus(const QString& text) {
    m_widgets.status->setText(text);
    emit statusChanged(text);
}

Answer MainWindow::ask(const std::string& question) {
    ++m_boxesShown;
    return m_dialogs.confirm(this, QString::fromStdString(question));
}

void MainWindow::information(const std::string& text) {
    m_dialogs.showInformation(this, QString::fromStdString(text));
}

std::optional<std::size_t> MainWindow::chooseInstall(const std::vector<FoundInstall>& installs) {
    return m_dialogs.chooseInstall(this, installs);
}

void MainWindow::gameChoiceFixed(bool fixed) {
    m_gameFixed = fixed;
    m_widgets.searchButton->setVisible(!fixed);
    updateEnabled();
    // The game icon and the Search caption follow the game type from here on.
    showGameType(true);
}

}  // namespace pelliwick::gui
