#include "gui/uformmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "base/exceptions.h"
#include "convert/conversionrun.h"
#include "discovery/gameplaces.h"
#include "discovery/installdiscovery.h"
#include "gui/application.h"
#include "gui/autoconvert.h"
#include "gui/dialogs.h"
#include "gui/fabout.h"
#include "gui/labelededit.h"
#include "gui/radiogroup.h"
#include "os/filesystem.h"
#include "os/userfolders.h"
#include "settings/settings.h"

// Resources of a static library must be registered by hand, and only from the global namespace.
static void initPelliwickResources() {
    Q_INIT_RESOURCE(pelliwick);
}

using pelliwick::gui::Answer;
using pelliwick::gui::LabeledEdit;
using pelliwick::gui::RadioGroup;

namespace {

constexpr int kClientWidth = 479;
constexpr int kClientHeight = 220;  // above the status bar
// The automatic conversion's row, below everything else, so that the rest keeps its places.
constexpr int kAutoConvertRowHeight = 22;

QString fromPath(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string toPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// Swallows the mouse press now being delivered to a widget, the one whose focus change is under
// way; it goes at the first mouse event after, or once control is back in the event loop.
class PressDropper : public QObject {
public:
    explicit PressDropper(QObject* parent) : QObject(parent) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, &PressDropper::finish);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType() ||
            (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
             type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)) {
            return false;
        }
        finish();
        return type == QEvent::MouseButtonPress;
    }

private:
    void finish() {
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }
};

// Keeps the bitmaps a run leaves, named as they stand on disk.
class UnhandledCollector : public pelliwick::RunObserver {
public:
    void bitmapHandled(const pelliwick::BitmapOutcome& outcome) override {
        if (outcome.result != pelliwick::BitmapResult::Failed &&
            outcome.result != pelliwick::BitmapResult::Kept) {
            return;
        }
        bitmaps.append({fromPath(pelliwick::resolvePath(outcome.source)),
                        outcome.result == pelliwick::BitmapResult::Failed,
                        fromPath(outcome.error)});
    }

    QList<pelliwick::gui::UnhandledBitmap> bitmaps;
};

// Runs `call` on the window's thread, once control is back in its event loop; dropped if the
// window is gone by then.
template <typename Call>
void onWindowThread(TFormMain* form, Call call) {
    QMetaObject::invokeMethod(form, std::move(call), Qt::QueuedConnection);
}

// The window's choices as Go found them, for the run's thread, which never touches a control; what
// the run says goes to the window's thread in the order said.
class SnapshotHost : public pelliwick::FixedChoicesHost {
public:
    explicit SnapshotHost(TFormMain& form) : FixedChoicesHost(form.runChoices()), m_form(&form) {}

    void setGameDirectoryText(const std::string& text) override {
        FixedChoicesHost::setGameDirectoryText(text);
        onWindowThread(m_form, [form = m_form, text] { form->setGameDirectoryText(text); });
    }
    void setDestinationDirectoryText(const std::string& text) override {
        FixedChoicesHost::setDestinationDirectoryText(text);
        onWindowThread(m_form, [form = m_form, text] { form->setDestinationDirectoryText(text); });
    }
    // Repainting and pumping stay undone: the window's own event loop runs beside the run.
    void setStatusText(const std::string& text) override {
        onWindowThread(m_form, [form = m_form, text] { form->setStatusText(text); });
    }

private:
    TFormMain* m_form;
};

// Moves the progress bar on the window's thread and keeps what the run left.
class RunReport : public pelliwick::RunObserver {
public:
    explicit RunReport(TFormMain& form) : m_form(&form) {}

    void runStarted(std::size_t listed) override {
        const int count = static_cast<int>(std::min<std::size_t>(listed, INT_MAX));
        onWindowThread(m_form, [form = m_form, count] {
            form->ProgressBar->setRange(0, count);
            form->ProgressBar->setValue(0);
        });
    }
    void bitmapHandled(const pelliwick::BitmapOutcome& outcome) override {
        unhandled.bitmapHandled(outcome);
        const int done = ++m_handled;
        onWindowThread(m_form, [form = m_form, done] { form->ProgressBar->setValue(done); });
    }

    UnhandledCollector unhandled;

private:
    TFormMain* m_form;
    int m_handled = 0;
};

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent,
                        const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Enter presses whichever button has the focus.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

// A run and the thread it goes on. Only the run's thread touches it until the thread has ended.
struct TFormMain::Run {
    explicit Run(TFormMain& form) : host(form), report(form) {}
    // First, so that it goes last: the automatic conversion starts again only after the run.
    std::optional<pelliwick::gui::AutoConvert::Pause> pause;
    SnapshotHost host;
    RunReport report;
    pelliwick::RunStop stop;
    std::exception_ptr error;
    std::thread thread;
};

TFormMain::TFormMain(pelliwick::gui::Dialogs& dialogs, QWidget* parent, Lifecycle lifecycle)
    : TFormMain(dialogs, pelliwick::processStartupEnvironment(), parent, lifecycle) {}

TFormMain::TFormMain(pelliwick::gui::Dialogs& dialogs, pelliwick::StartupEnvironment environment,
                     QWidget* parent, Lifecycle lifecycle)
    : QMainWindow(parent),
      m_dialogs(dialogs),
      m_environment(std::move(environment)),
      m_lifecycle(lifecycle) {
    initPelliwickResources();
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Pelliwick"));
    setWindowIcon(QIcon(QStringLiteral(":/pelliwick/pelliwick.svg")));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    buildControls();
    buildMenu();
    buildAutoConvert();

    move(53, 139);
    resize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight + kAutoConvertRowHeight +
                             MainStatusBar->sizeHint().height());

    if (m_lifecycle == Lifecycle::Full) {
        guarded([this] { FormCreate(); });
    }
}

TFormMain::~TFormMain() {
    // A window destroyed without being closed still lets its run finish what it started.
    if (m_run) {
        m_run->stop.request();
        m_run->thread.join();
        if (m_run->pause) {
            m_run->pause->dismiss();  // the window goes, and its automatic conversion with it
        }
        m_run.reset();
    }
    if (m_lifecycle == Lifecycle::Full) {
        guarded([this] { FormDestroy(); });
    }
}

void TFormMain::buildControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setMinimumSize(kClientWidth, kClientHeight + kAutoConvertRowHeight);
    setCentralWidget(m_client);

    ImageListIcons = {QIcon(QStringLiteral(":/pelliwick/ut2003.svg")),
                      QIcon(QStringLiteral(":/pelliwick/ut.svg"))};

    ImageIcon = new QLabel(m_client);
    ImageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ImageIcon->setGeometry(8, 8, 32, 32);
    ImageIcon->setPixmap(ImageListIcons.at(0).pixmap(QSize(32, 32), devicePixelRatioF()));

    EditUTDir = new LabeledEdit(QStringLiteral("Unreal Tournament Directory:"), m_client);
    EditUTDir->setObjectName(QStringLiteral("EditUTDir"));
    EditUTDir->label()->setObjectName(QStringLiteral("EditUTDirLabel"));
    EditUTDir->place(8, 72, 353, 21);

    EditDropDirectory = new LabeledEdit(QStringLiteral("Destination Directory"), m_client);
    EditDropDirectory->setObjectName(QStringLiteral("EditDropDirectory"));
    EditDropDirectory->label()->setObjectName(QStringLiteral("EditDropDirectoryLabel"));
    EditDropDirectory->place(8, 112, 353, 21);
    EditDropDirectory->setEnabled(false);

    RadioGroupOption =
        new RadioGroup(QStringLiteral("Conversion Options"),
                       {QStringLiteral("Convert to jpg and leave in system folder"),
                        QStringLiteral("Convert to jpg and move to Destination Directory"),
                        QStringLiteral("Leave as bmp and move to Destination Directory")},
                       m_client);
    RadioGroupOption->setObjectName(QStringLiteral("RadioGroupOption"));
    RadioGroupOption->setGeometry(8, 144, 465, 73);
    // Built before the handlers are connected: no handler runs for the initial state.
    RadioGroupOption->setItemIndex(0);

    ButtonClose = makeButton(QStringLiteral("ButtonClose"), QStringLiteral("&Close"), m_client,
                             QRect(384, 0, 91, 25));
    QFont bold = font();
    bold.setBold(true);
    ButtonClose->setFont(bold);
    ButtonClose->setIcon(QIcon(QStringLiteral(":/pelliwick/close.svg")));
    ButtonClose->setAccessibleName(QStringLiteral("Close"));

    ButtonConvert = makeButton(QStringLiteral("ButtonConvert"), QStringLiteral("Go"), m_client,
                               QRect(384, 40, 89, 57));
    QFont heavy(QStringLiteral("Arial Black"));
    heavy.setPixelSize(19);
    heavy.setWeight(QFont::Black);
    ButtonConvert->setFont(heavy);
    ButtonConvert->setIcon(QIcon(QStringLiteral(":/pelliwick/go.svg")));
    ButtonConvert->setIconSize(QSize(24, 24));
    ButtonConvert->setDefault(true);
    ButtonConvert->setAccessibleName(QStringLiteral("Go"));

    RadioGroupVersion = new RadioGroup(
        QStringLiteral("UT Version"),
        {QStringLiteral("Unreal Tournament 2003"), QStringLiteral("Unreal Tournament")}, m_client);
    RadioGroupVersion->setObjectName(QStringLiteral("RadioGroupVersion"));
    // The style draws the caption above the frame, which leaves too little of the design height for
    // two items; the group grows down into the gap above the game directory's label, no further
    // than its items need.
    RadioGroupVersion->setGeometry(48, 0, 185,
                                   std::max(49, RadioGroupVersion->minimumSizeHint().height()));
    RadioGroupVersion->setItemIndex(0);

    MainStatusBar = new QStatusBar(this);
    MainStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new QLabel(MainStatusBar);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setTextFormat(Qt::PlainText);
    MainStatusBar->addWidget(StatusPanel, 1);
    setStatusBar(MainStatusBar);

    ButtonSearch = makeButton(QStringLiteral("ButtonSearch"), QStringLiteral("&Search For UT"),
                              m_client, QRect(236, 8, 141, 41));
    ButtonSearch->setFont(bold);
    ButtonSearch->setIcon(QIcon(QStringLiteral(":/pelliwick/search.svg")));
    ButtonSearch->setIconSize(QSize(12, 12));
    ButtonSearch->setAccessibleName(QStringLiteral("Search For UT"));
    ButtonSearch->hide();

    CheckBoxRename = new QCheckBox(QStringLiteral("Rename using timestamp"), m_client);
    CheckBoxRename->setObjectName(QStringLiteral("CheckBoxRename"));
    // The caption is wider than its design width in most fonts other than the original's; the box
    // grows to show it whole, leftwards if needed, and stays over the options group's right part.
    const QRect groupArea = RadioGroupOption->geometry().adjusted(0, 0, -8, 0);
    const int boxWidth = std::max(145, CheckBoxRename->sizeHint().width());
    CheckBoxRename->setGeometry(std::min(312, groupArea.right() + 1 - boxWidth), 160, boxWidth, 17);

    ButtonBrowse = makeButton(QStringLiteral("ButtonBrowse"), QStringLiteral("&Browse"), m_client,
                              QRect(384, 112, 89, 25));

    ButtonDetails = new QPushButton(QStringLiteral("&Details\u2026"), MainStatusBar);
    ButtonDetails->setObjectName(QStringLiteral("ButtonDetails"));
    ButtonDetails->setAccessibleName(QStringLiteral("Screenshots left by the last run"));
    ButtonDetails->setToolTip(QStringLiteral("Which screenshots the last run left, and why"));
    ButtonDetails->setFlat(true);
    ButtonDetails->setAutoDefault(true);
    // No taller than the status text: the window keeps its height when it appears.
    ButtonDetails->setMaximumHeight(StatusPanel->sizeHint().height() + 4);
    MainStatusBar->addPermanentWidget(ButtonDetails);
    ButtonDetails->hide();

    ProgressBar = new QProgressBar(MainStatusBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setAccessibleName(QStringLiteral("Screenshots converted"));
    ProgressBar->setMaximumHeight(StatusPanel->sizeHint().height() + 4);
    ProgressBar->setMaximumWidth(160);
    MainStatusBar->addPermanentWidget(ProgressBar);
    ProgressBar->hide();

    QList<QWidget*> chain{EditUTDir, EditDropDirectory};
    for (int i = 0; i < RadioGroupOption->count(); ++i) {
        chain.append(RadioGroupOption->item(i));
    }
    chain.append({ButtonClose, ButtonConvert});
    for (int i = 0; i < RadioGroupVersion->count(); ++i) {
        chain.append(RadioGroupVersion->item(i));
    }
    chain.append({ButtonSearch, CheckBoxRename, ButtonBrowse, ButtonDetails});
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain.at(i - 1), chain.at(i));
    }

    connect(RadioGroupOption, &RadioGroup::itemClicked, this,
            [this] { guarded([this] { RadioGroupOptionClick(); }); });
    connect(RadioGroupVersion, &RadioGroup::itemClicked, this,
            [this] { guarded([this] { RadioGroupVersionClick(); }); });
    connect(EditDropDirectory, &LabeledEdit::exited, this, [this](Qt::FocusReason reason) {
        const int boxesBefore = m_boxesShown;
        guarded([this] { EditDropDirectoryExit(); });
        // A mouse press on another control moves the focus before that control gets the press. A
        // box shown meanwhile took the release; the press would leave its button drawn down (a
        // half click) until clicked again, so it is dropped: the click went to the box.
        if (reason == Qt::MouseFocusReason && m_boxesShown != boxesBefore) {
            new PressDropper(this);
        }
    });
    connect(ButtonBrowse, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonBrowseClick(); }); });
    connect(ButtonConvert, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonConvertClick(); }); });
    connect(ButtonSearch, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonSearchClick(); }); });
    connect(ButtonDetails, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonDetailsClick(); }); });
    // A button of the closing kind closes its window rather than running its click handler.
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);

    // Escape stops a run wherever the focus is in the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("StopShortcut"));
    connect(escape, &QShortcut::activated, this, [this] { stopRun(); });
}

void TFormMain::buildMenu() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    MenuFile = menuBar()->addMenu(QStringLiteral("&File"));
    MenuFile->setObjectName(QStringLiteral("File1"));
    ActionExit = MenuFile->addAction(QStringLiteral("&Exit"));
    ActionExit->setObjectName(QStringLiteral("Exit1"));
    MenuConvert = menuBar()->addMenu(QStringLiteral("&Convert"));
    MenuConvert->setObjectName(QStringLiteral("Convert1"));
    ActionGo = MenuConvert->addAction(QStringLiteral("&Go"));
    ActionGo->setObjectName(QStringLiteral("Go1"));
    MenuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    MenuHelp->setObjectName(QStringLiteral("Help1"));
    ActionAbout = MenuHelp->addAction(QStringLiteral("&About"));
    ActionAbout->setObjectName(QStringLiteral("About1"));

    connect(ActionExit, &QAction::triggered, this, [this] { guarded([this] { Exit1Click(); }); });
    connect(ActionGo, &QAction::triggered, this, [this] { guarded([this] { Go1Click(); }); });
    connect(ActionAbout, &QAction::triggered, this, [this] { guarded([this] { About1Click(); }); });
}

void TFormMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ++m_boxesShown;
        pelliwick::gui::showEscapedError(&m_dialogs, this);
    }
}

Answer TFormMain::confirmBox(const QString& question) {
    ++m_boxesShown;
    return m_dialogs.confirm(this, question);
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    // Reaches the window only when the focused control left the key alone: an edit field, a
    // radio item or the check box. Buttons take Enter themselves.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        ButtonConvert->isVisible() && ButtonConvert->isEnabled()) {
        event->accept();
        ButtonConvert->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormMain::FormCreate() {
    pelliwick::runStartup(*this, m_environment);
    CheckBoxAutoConvertClick();
}

void TFormMain::FormDestroy() {
    emit formDestroying();
    pelliwick::saveSettings(*this, m_environment.settings);
}

void TFormMain::RadioGroupOptionClick() {
    EditDropDirectory->setEnabled(RadioGroupOption->itemIndex() > 0);
}

void TFormMain::RadioGroupVersionClick() {
    const int index = RadioGroupVersion->itemIndex();
    if (index >= 0 && index < ImageListIcons.size()) {
        ImageIcon->setPixmap(ImageListIcons.at(index).pixmap(QSize(32, 32), devicePixelRatioF()));
    } else {
        ImageIcon->clear();
    }
    QString caption;
    if (index == 0) {
        caption = QStringLiteral("Search For UT2003");
    } else if (index == 1) {
        caption = QStringLiteral("Search For UT");
    }
    if (!caption.isEmpty()) {
        ButtonSearch->setText(caption);
        ButtonSearch->setAccessibleName(caption);
    }
}

void TFormMain::EditDropDirectoryExit() {
    const std::string folder = destinationDirectoryText();
    if (pelliwick::folderExists(folder)) {
        return;
    }
    const Answer answer =
        confirmBox(QStringLiteral("That Directory Does not exist.  Would you like to create it?"));
    if (answer != Answer::Yes) {
        return;
    }
    // Only an empty text is reported (it raises); any other failure is not looked at.
    pelliwick::forceDirectories(folder);
}

QString TFormMain::pickerStartFolder() const {
    std::string start = destinationDirectoryText();
    if (start.empty() || !pelliwick::folderExists(start)) {
        start = m_environment.prefix.driveFolder('C');
        if (start.empty() || !pelliwick::folderExists(start)) {
            start = pelliwick::homeFolder();
        }
    }
    if (start.empty()) {
        start = "/";
    }
    // Spelled as on disk: the picker would not find a folder typed in another case.
    return QDir(fromPath(pelliwick::resolvePath(start))).absolutePath();
}

void TFormMain::ButtonBrowseClick() {
    const std::optional<QString> folder = m_dialogs.pickFolder(
        this, QStringLiteral("Select Folder for Screen Captures"), pickerStartFolder());
    if (folder) {
        EditDropDirectory->setText(*folder);
    }
}

void TFormMain::ButtonConvertClick() {
    ConvertScreenShots();
}

void TFormMain::Go1Click() {
    ButtonConvertClick();
}

void TFormMain::ButtonCloseClick() {
    // Ends the event loop the same way as the Close button and the close box.
    close();
}

void TFormMain::Exit1Click() {
    ButtonCloseClick();
}

void TFormMain::ButtonSearchClick() {
    pelliwick::searchForGame(*this, m_environment.prefix,
                             pelliwick::findAllInstalls(m_environment.places));
}

void TFormMain::About1Click() {
    // The box describes the executable this window was started as.
    pelliwick::gui::AboutSources sources = pelliwick::gui::AboutSources::system();
    sources.executablePath = [path = m_environment.executablePath] { return path; };
    pelliwick::gui::showAboutDialog(this, m_dialogs, sources);
}

void TFormMain::ButtonDetailsClick() {
    m_dialogs.showUnhandledBitmaps(this, m_unhandled);
}

void TFormMain::ConvertScreenShots() {
    // One run at a time: while one goes, Go is Stop.
    if (m_run) {
        stopRun();
        return;
    }
    // The list goes with the final status text; while a run goes on there is none.
    ButtonDetails->hide();
    m_run = std::make_unique<Run>(*this);
    Run& run = *m_run;
    // The automatic conversion steps aside while Go works, then goes on with Go's choices.
    run.pause.emplace(AutoConverter, [this] { return runChoices(); });
    try {
        run.thread = std::thread([this, &run] {
            try {
                pelliwick::RunOptions options;
                options.jobs = pelliwick::defaultJobs();
                options.stop = &run.stop;
                pelliwick::convertScreenshots(run.host, &run.report, options);
            } catch (...) {
                run.error = std::current_exception();
            }
            onWindowThread(this, [this] { guarded([this] { finishRun(); }); });
        });
    } catch (...) {
        m_run.reset();
        setUnhandled(m_unhandled);
        throw;
    }
    showRunGoing(true);
}

void TFormMain::stopRun() {
    if (m_run) {
        m_run->stop.request();
        ButtonConvert->setEnabled(false);
        ActionGo->setEnabled(false);
    }
}

void TFormMain::waitForRun() {
    if (!m_run) {
        return;
    }
    m_run->thread.join();
    // What the run said, its last status text and its end included, is shown in order.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    finishRun();
}

void TFormMain::finishRun() {
    if (!m_run) {
        return;
    }
    if (m_run->thread.joinable()) {
        m_run->thread.join();
    }
    const std::unique_ptr<Run> run = std::move(m_run);
    showRunGoing(false);
    if (run->error) {
        try {
            std::rethrow_exception(run->error);
        } catch (const pelliwick::EFolderBusy&) {
            // Nothing was touched and the status still tells of the last run: its list stands.
            setUnhandled(m_unhandled);
            throw;
        } catch (...) {
            setUnhandled(std::move(run->report.unhandled.bitmaps));
            throw;
        }
    }
    setUnhandled(std::move(run->report.unhandled.bitmaps));
}

void TFormMain::showRunGoing(bool going) {
    const QString caption = going ? QStringLiteral("Stop") : QStringLiteral("Go");
    ButtonConvert->setText(caption);
    ButtonConvert->setAccessibleName(caption);
    ButtonConvert->setEnabled(true);
    ActionGo->setText(going ? QStringLiteral("&Stop") : QStringLiteral("&Go"));
    ActionGo->setEnabled(true);
    if (going) {
        ProgressBar->setRange(0, 0);  // busy until the list is made
    }
    ProgressBar->setVisible(going);
}

void TFormMain::setUnhandled(QList<pelliwick::gui::UnhandledBitmap> bitmaps) {
    m_unhandled = std::move(bitmaps);
    ButtonDetails->setVisible(!m_unhandled.isEmpty());
}

std::string TFormMain::gameDirectoryText() const {
    return toPath(EditUTDir->text());
}

void TFormMain::setGameDirectoryText(const std::string& text) {
    EditUTDir->setText(fromPath(text));
}

std::string TFormMain::destinationDirectoryText() const {
    return toPath(EditDropDirectory->text());
}

void TFormMain::setDestinationDirectoryText(const std::string& text) {
    EditDropDirectory->setText(fromPath(text));
}

pelliwick::ConversionMode TFormMain::conversionMode() const {
    return pelliwick::conversionModeAt(RadioGroupOption->itemIndex());
}

void TFormMain::selectConversionMode(int index) {
    RadioGroupOption->setItemIndex(index);
}

pelliwick::GameType TFormMain::gameType() const {
    return pelliwick::gameTypeAt(RadioGroupVersion->itemIndex());
}

void TFormMain::selectGameType(int index) {
    RadioGroupVersion->setItemIndex(index);
}

bool TFormMain::renameChecked() const {
    return CheckBoxRename->isChecked();
}

void TFormMain::setRenameChecked(bool checked) {
    CheckBoxRename->setChecked(checked);
}

bool TFormMain::autoConvertChecked() const {
    return CheckBoxAutoConvert->isChecked();
}

void TFormMain::setAutoConvertChecked(bool checked) {
    CheckBoxAutoConvert->setChecked(checked);
}

void TFormMain::buildAutoConvert() {
    CheckBoxAutoConvert =
        new QCheckBox(QStringLiteral("Convert new screenshots automatically"), m_client);
    CheckBoxAutoConvert->setObjectName(QStringLiteral("CheckBoxAutoConvert"));
    // A row of its own under the options group, lined up with the group's choices.
    const QRect options = RadioGroupOption->geometry();
    CheckBoxAutoConvert->setGeometry(options.left() + 8, kClientHeight + 1,
                                     CheckBoxAutoConvert->sizeHint().width(),
                                     CheckBoxRename->height());
    setTabOrder(CheckBoxRename, CheckBoxAutoConvert);
    connect(CheckBoxAutoConvert, &QCheckBox::clicked, this,
            [this] { guarded([this] { CheckBoxAutoConvertClick(); }); });

    AutoConverter = new pelliwick::gui::AutoConvert(windowIcon(), this);
    connect(AutoConverter, &pelliwick::gui::AutoConvert::openRequested, this, [this] {
        showNormal();
        raise();
        activateWindow();
        AutoConverter->setWindowOutOfSight(false);
    });
    connect(AutoConverter, &pelliwick::gui::AutoConvert::convertNowRequested, this,
            [this] { guarded([this] { Go1Click(); }); });
    connect(AutoConverter, &pelliwick::gui::AutoConvert::quitRequested, this, [this] {
        m_quitting = true;
        close();
        QCoreApplication::quit();
    });
    connect(AutoConverter, &pelliwick::gui::AutoConvert::failed, this, [this](const QString& why) {
        CheckBoxAutoConvert->setChecked(false);
        AutoConverter->stop();
        StatusPanel->setText(QStringLiteral("Automatic conversion stopped: ") + why);
    });
}

pelliwick::RunChoices TFormMain::runChoices() const {
    return {gameDirectoryText(), destinationDirectoryText(), conversionMode(), renameChecked()};
}

void TFormMain::CheckBoxAutoConvertClick() {
    if (CheckBoxAutoConvert->isChecked()) {
        AutoConverter->start(runChoices());
    } else {
        AutoConverter->stop();
    }
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // A run under way is stopped the same way as by Stop, and waited for.
    if (m_run) {
        stopRun();
        waitForRun();
    }
    if (!m_quitting && AutoConverter->running() && QSystemTrayIcon::isSystemTrayAvailable()) {
        // The choices as the window showed them last go on working.
        AutoConverter->start(runChoices());
        QApplication::setQuitOnLastWindowClosed(false);
        AutoConverter->setWindowOutOfSight(true);
        hide();
        event->ignore();
        return;
    }
    AutoConverter->stop();
    QApplication::setQuitOnLastWindowClosed(true);
    QMainWindow::closeEvent(event);
}

void TFormMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        AutoConverter->setWindowOutOfSight(isMinimized());
    }
    QMainWindow::changeEvent(event);
}

void TFormMain::setStatusText(const std::string& text) {
    StatusPanel->setText(QString::fromStdString(text));
}

Answer TFormMain::ask(const std::string& question) {
    return confirmBox(QString::fromStdString(question));
}

void TFormMain::setGameChoiceEnabled(bool enabled) {
    RadioGroupVersion->setEnabled(enabled);
    EditUTDir->setEnabled(enabled);
}

void TFormMain::setSearchButtonVisible(bool visible) {
    ButtonSearch->setVisible(visible);
}

void TFormMain::information(const std::string& text) {
    m_dialogs.showInformation(this, QString::fromStdString(text));
}

std::optional<std::size_t> TFormMain::chooseInstall(
    const std::vector<pelliwick::FoundInstall>& installs) {
    return m_dialogs.chooseInstall(this, installs);
}

int TFormMain::gameTypeCount() const {
    return RadioGroupVersion->count();
}

std::string TFormMain::gameTypeItemText(int index) const {
    return RadioGroupVersion->itemText(index).toStdString();
}
