/*
 * Builds the About box with fixed pixel geometry, fills in what is only known at run time and runs
 * the box modally. The constructor first makes the controls with placeholder texts, then
 * showFacts() reads the executable's path, date and version through the AboutSources and replaces
 * those texts. Both steps end in stackTextColumn(), because the height of each text decides where
 * the next one goes. The dialog is a child of the main window and is also held by a unique_ptr
 * while it runs, so showAboutDialog() has to settle which of the two destroys it.
 */
#include "gui/aboutdialog.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "gui/application.h"
#include "gui/dialogs.h"
#include "os/clock.h"
#include "os/executable.h"
#include "os/filesystem.h"
#include "version/versionreader.h"

// Resources of a static library must be registered by hand, and only from the global namespace.
static void initAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace pelliwick::gui {

// The path is looked up each time the function is called, while the separator is read once, here.
AboutSources AboutSources::system() {
    return {[] { return pelliwick::executablePath(); }, std::make_shared<SystemClock>(),
            dateSeparatorOf(QLocale::system())};
}

// Walks the format and returns the first character that survives the filters: "dd.MM.yy" skips
// both letters d and gives ".", "yyyy-MM-dd" gives "-". Quotes toggle a flag, so punctuation
// inside a literal is not taken for the separator, and a doubled quote leaves the flag as it was.
QString dateSeparatorOf(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetter() || c.isSpace() || c.category() == QChar::Other_Format) {
            continue;
        }
        return QString(c);
    }
    return QStringLiteral("/");
}

void showAboutDialog(QWidget* mainWindow, Dialogs& dialogs, const AboutSources& sources) {
    auto dialog = std::make_unique<AboutDialog>(mainWindow, dialogs, sources);
    // The main window owns the dialog; should it go first, it has taken the dialog with it.
    const QPointer<AboutDialog> alive(dialog.get());
    // Declared after the unique_ptr, so it runs before it on every way out, an exception included.
    // A null QPointer means the dialog is already destroyed, and releasing the unique_ptr then
    // prevents a second delete.
    const auto forgetDestroyed = qScopeGuard([&] {
        if (alive.isNull()) {
            static_cast<void>(dialog.release());
        }
    });
    dialog->exec();
}

namespace {

constexpr int kClientWidth = 326;
constexpr int kClientHeight = 219;
// The least room left between a moved label and the panel's right bevel.
constexpr int kTextMargin = 4;
// Where the name, the version and the lines about the project start: right of the logo.
constexpr int kTextColumn = 120;
// The room between the name, the version and the copyright.
constexpr int kLineGap = 8;

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps a caption holding "<" or "&lt;" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* makeWrappingLabel(const QString& name, const QString& text, QWidget* parent,
                          const QRect& geometry) {
    QLabel* label = makeLabel(name, text, parent);
    label->setWordWrap(true);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* mainWindow, Dialogs& dialogs,
                         pelliwick::gui::AboutSources sources)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_sources(std::move(sources)) {
    // Has to come before buildControls(), which loads the logo from these resources.
    initAboutResources();
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);

    buildControls();
    // Only the gathering of facts is guarded. If it raises, the placeholder texts and their layout
    // from buildControls() stay wherever showFacts() had not yet replaced them, and construction
    // still completes.
    try {
        showFacts();
    } catch (...) {
        pelliwick::gui::showEscapedError(&dialogs, mainWindow);
    }
}

// Creates the controls in an order that matters: stackTextColumn() uses the panel and the four
// labels of the column, so all five must exist before it is called.
void AboutDialog::buildControls() {
    panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 313, 177);
    // A shaded box: lowered outside, raised inside.
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);

    programIcon = new QLabel(panel);
    programIcon->setObjectName(QStringLiteral("programIcon"));
    programIcon->setGeometry(2, 8, 111, 116);
    programIcon->setScaledContents(true);
    programIcon->setPixmap(QPixmap(QStringLiteral(":/about/logo.jpg")));

    productName = makeWrappingLabel(QStringLiteral("productName"), QStringLiteral("Pelliwick"),
                                    panel, QRect(kTextColumn, 16, 193, 33));
    QFont bold = font();
    bold.setBold(true);
    productName->setFont(bold);

    // Does not wrap, unlike its neighbours: placeFollowingText() gives it the width of its text
    // and shifts it left if need be.
    version = makeLabel(QStringLiteral("version"), QStringLiteral("Version 0.0.0"), panel);

    // The lines about the project stand in the column of the name and the version, beside the
    // logo, wrapping where the column ends.
    copyright = makeWrappingLabel(QStringLiteral("copyright"),
                                  QStringLiteral("Copyright \u00A9 2026 The Pelliwick developers"),
                                  panel, QRect());
    comments = makeWrappingLabel(QStringLiteral("comments"),
                                 QStringLiteral("Under the MIT licence"), panel, QRect());
    stackTextColumn();

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(143, 188, 75, 25);
    okButton->setDefault(true);
    okButton->setFocus();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    madeForLine = makeWrappingLabel(QStringLiteral("Label1"),
                                    QStringLiteral("Made for players of Unreal Tournament on Wine"),
                                    panel, QRect(8, 152, 277, 13));
}

// Lays the column out from top to bottom, each label starting from the bottom edge of the one
// before, so the order of the calls is fixed. It can be run again after any text changes, since
// nothing is carried over from the last layout.
void AboutDialog::stackTextColumn() {
    // The name takes the lines its text needs, and each line after it follows with the same gap.
    const auto fitHeight = [](QLabel* label) {
        // The floor of one font line keeps a label with little or no text from collapsing and
        // pulling up those below.
        label->resize(label->width(), std::max(label->heightForWidth(label->width()),
                                               label->fontMetrics().height()));
    };
    // QRect::right() is the last pixel inside, hence the + 1. With the panel 313 wide and a frame
    // of 2 on each side, right() is 310, so the column is 311 - 4 - 120 = 187 wide.
    const int columnWidth = panel->contentsRect().right() + 1 - kTextMargin - kTextColumn;
    productName->setGeometry(kTextColumn, 16, columnWidth, 0);
    fitHeight(productName);
    placeFollowingText(version, kTextColumn, productName->geometry().bottom() + 1 + kLineGap);
    copyright->setGeometry(kTextColumn, version->geometry().bottom() + 1 + kLineGap, columnWidth,
                           0);
    fitHeight(copyright);
    comments->setGeometry(kTextColumn, copyright->geometry().bottom() + 1, columnWidth, 0);
    fitHeight(comments);
}

void AboutDialog::placeFollowingText(QLabel* label, int x, int y) {
    label->adjustSize();
    const int roomRight = panel->contentsRect().right() + 1 - kTextMargin;
    // With room up to 307, a label 150 wide stays at 120, and one 200 wide moves to 307 - 200 =
    // 107. One of 320 would land at -13, so it is held at the panel's left edge, 2, and its end is
    // cut instead.
    const int left =
        std::max(panel->contentsRect().left(), std::min(x, roomRight - label->width()));
    label->move(left, y);
}

// Gathers the path, date and version before it touches a label, so an error raised by one of them
// leaves the shown texts unchanged.
void AboutDialog::showFacts() {
    const std::string path =
        m_sources.executablePath ? m_sources.executablePath() : pelliwick::executablePath();

    // Stays empty when the file has no date; the version line then ends in its four blanks.
    QString dateText;
    const pelliwick::SystemClock systemClock;
    // A source without a clock falls back to the local one, which must outlive this reference.
    const pelliwick::Clock& clock = m_sources.clock ? *m_sources.clock : systemClock;
    if (const auto date = pelliwick::fileDate(path, clock)) {
        // Only the separator follows the locale, the order does not: 7 March 2026 with "." reads
        // "3.7.2026".
        const QString& separator = m_sources.dateSeparator;
        dateText = QString::number(date->month) + separator + QString::number(date->day) +
                   separator + QString::number(date->year);
    }

    const pelliwick::FileVersionNumbers numbers = pelliwick::readFileVersion(path).numbers;
    version->setText(QStringLiteral("Version ") + QString::number(numbers.major) +
                     QLatin1Char('.') + QString::number(numbers.minor) + QLatin1Char('.') +
                     QString::number(numbers.release) + QStringLiteral("    ") + dateText);
    // Without a parent the name set in buildControls() stays.
    if (parentWidget() != nullptr) {
        productName->setText(parentWidget()->window()->windowTitle());
    }
    // The new texts may wrap to other heights or be wider, so the column is stacked again.
    stackTextColumn();
}

}  // namespace pelliwick::gui
