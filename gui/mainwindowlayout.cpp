#include "gui/mainwindowlayout.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <algorithm>

#include "choices/choices.h"
#include "gui/labelededit.h"
#include "gui/outputformatrow.h"
#include "gui/radiogroup.h"

namespace pelliwick::gui {

namespace {

constexpr int kClientWidth = 479;
constexpr int kClientHeight = 220;  // above the status bar
// The automatic conversion's row, below everything else, so that the rest keeps its places.
constexpr int kAutoConvertRowHeight = 22;
// The output format's row, below that.
constexpr int kFormatRowHeight = 30;
constexpr int kRowsHeight = kAutoConvertRowHeight + kFormatRowHeight;

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent,
                        const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Enter presses whichever button has the focus.
    button->setAutoDefault(true);
    return button;
}

QStringList gameTypeNames() {
    QStringList names;
    for (int i = 0; i < kGameTypeCount; ++i) {
        names.append(QString::fromUtf8(gameTypeName(gameTypeAt(i)).data()));
    }
    return names;
}

}  // namespace

QStringList conversionModeTexts(OutputFormat format) {
    if (format == OutputFormat::Jpeg) {
        return {QStringLiteral("Convert to jpg and leave in system folder"),
                QStringLiteral("Convert to jpg and move to Destination Directory"),
                QStringLiteral("Leave as bmp and move to Destination Directory")};
    }
    const std::string_view extension = formatExtension(format).substr(1);
    const QString word =
        QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    return {QStringLiteral("Convert to %1 and leave in system folder").arg(word),
            QStringLiteral("Convert to %1 and move to Destination Directory").arg(word),
            QStringLiteral("Leave as bmp or png and move to Destination Directory")};
}

void MainWindowLayout::showFormat(OutputFormat format) {
    const QStringList texts = conversionModeTexts(format);
    for (int i = 0; i < texts.size(); ++i) {
        modes->setItemText(i, texts.at(i));
    }
}

void MainWindowLayout::setUp(QMainWindow* window) {
    buildControls(window);
    buildStatusBar(window);
    buildMenu(window);
    setTabOrder();
    window->resize(kClientWidth, window->menuBar()->sizeHint().height() + kClientHeight +
                                     kRowsHeight + statusBar->sizeHint().height());
}

void MainWindowLayout::buildControls(QMainWindow* window) {
    client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    client->setMinimumSize(kClientWidth, kClientHeight + kRowsHeight);
    window->setCentralWidget(client);

    gameIcons = {QIcon(QStringLiteral(":/pelliwick/ut2003.svg")),
                 QIcon(QStringLiteral(":/pelliwick/ut.svg"))};
    gameIcon = new QLabel(client);
    gameIcon->setObjectName(QStringLiteral("gameIcon"));
    gameIcon->setGeometry(8, 8, 32, 32);
    gameIcon->setPixmap(gameIcons.at(0).pixmap(QSize(32, 32), window->devicePixelRatioF()));

    gameFolder = new LabeledEdit(QStringLiteral("Unreal Tournament Directory:"), client);
    gameFolder->setObjectName(QStringLiteral("gameFolder"));
    gameFolder->label()->setObjectName(QStringLiteral("gameFolderLabel"));
    gameFolder->place(8, 72, 353, 21);

    destination = new LabeledEdit(QStringLiteral("Destination Directory"), client);
    destination->setObjectName(QStringLiteral("destination"));
    destination->label()->setObjectName(QStringLiteral("destinationLabel"));
    destination->place(8, 112, 353, 21);
    destination->setEnabled(false);

    modes = new RadioGroup(QStringLiteral("Conversion Options"),
                           conversionModeTexts(kDefaultOutputFormat), client);
    modes->setObjectName(QStringLiteral("modes"));
    modes->setGeometry(8, 144, 465, 73);
    modes->setItemIndex(0);

    QFont bold = window->font();
    bold.setBold(true);
    closeButton = makeButton(QStringLiteral("closeButton"), QStringLiteral("&Close"), client,
                             QRect(384, 0, 91, 25));
    closeButton->setFont(bold);
    closeButton->setIcon(QIcon(QStringLiteral(":/pelliwick/close.svg")));
    closeButton->setAccessibleName(QStringLiteral("Close"));

    goButton = makeButton(QStringLiteral("goButton"), QStringLiteral("Go"), client,
                          QRect(384, 40, 89, 57));
    QFont heavy(QStringLiteral("Arial Black"));
    heavy.setPixelSize(19);
    heavy.setWeight(QFont::Black);
    goButton->setFont(heavy);
    goButton->setIcon(QIcon(QStringLiteral(":/pelliwick/go.svg")));
    goButton->setIconSize(QSize(24, 24));
    goButton->setDefault(true);
    goButton->setAccessibleName(QStringLiteral("Go"));

    gameTypes = new RadioGroup(QStringLiteral("UT Version"), gameTypeNames(), client);
    gameTypes->setObjectName(QStringLiteral("gameTypes"));
    // The style draws the caption above the frame, which leaves too little of the design height for
    // two items; the group grows down into the gap above the game directory's label, no further
    // than its items need.
    gameTypes->setGeometry(48, 0, 185, std::max(49, gameTypes->minimumSizeHint().height()));
    gameTypes->setItemIndex(0);

    searchButton = makeButton(QStringLiteral("searchButton"), QStringLiteral("&Search For UT"),
                              client, QRect(236, 8, 141, 41));
    searchButton->setFont(bold);
    searchButton->setIcon(QIcon(QStringLiteral(":/pelliwick/search.svg")));
    searchButton->setIconSize(QSize(12, 12));
    searchButton->setAccessibleName(QStringLiteral("Search For UT"));
    searchButton->hide();

    renameBox = new QCheckBox(QStringLiteral("Rename using timestamp"), client);
    renameBox->setObjectName(QStringLiteral("renameBox"));
    // The caption is wider than its design width in most fonts other than the original's; the box
    // grows to show it whole, leftwards if needed, and stays over the options group's right part.
    const QRect groupArea = modes->geometry().adjusted(0, 0, -8, 0);
    const int boxWidth = std::max(145, renameBox->sizeHint().width());
    renameBox->setGeometry(std::min(312, groupArea.right() + 1 - boxWidth), 160, boxWidth, 17);

    browseButton = makeButton(QStringLiteral("browseButton"), QStringLiteral("&Browse"), client,
                              QRect(384, 112, 89, 25));
    browseButton->setEnabled(false);  // as the destination field it fills

    autoConvertBox = new QCheckBox(QStringLiteral("Convert new screenshots automatically"), client);
    autoConvertBox->setObjectName(QStringLiteral("autoConvertBox"));
    // A row of its own under the options group, lined up with the group's choices.
    autoConvertBox->setGeometry(modes->geometry().left() + 8, kClientHeight + 1,
                                autoConvertBox->sizeHint().width(), renameBox->height());

    formatRow = new OutputFormatRow(client);
    const int rowHeight = std::min(kFormatRowHeight - 2, formatRow->sizeHint().height());
    formatRow->setGeometry(
        autoConvertBox->x(),
        kClientHeight + kAutoConvertRowHeight + (kFormatRowHeight - rowHeight) / 2,
        kClientWidth - 2 * autoConvertBox->x(), rowHeight);
}

void MainWindowLayout::buildStatusBar(QMainWindow* window) {
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    status = new QLabel(statusBar);
    status->setObjectName(QStringLiteral("status"));
    status->setTextFormat(Qt::PlainText);
    statusBar->addWidget(status, 1);
    window->setStatusBar(statusBar);

    detailsButton = new QPushButton(QStringLiteral("&Details\u2026"), statusBar);
    detailsButton->setObjectName(QStringLiteral("detailsButton"));
    detailsButton->setAccessibleName(QStringLiteral("Screenshots left by the last run"));
    detailsButton->setToolTip(QStringLiteral("Which screenshots the last run left, and why"));
    detailsButton->setFlat(true);
    detailsButton->setAutoDefault(true);
    // No taller than the status text: the window keeps its height when it appears.
    detailsButton->setMaximumHeight(status->sizeHint().height() + 4);
    statusBar->addPermanentWidget(detailsButton);
    detailsButton->hide();

    progress = new QProgressBar(statusBar);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(QStringLiteral("Screenshots converted"));
    progress->setMaximumHeight(status->sizeHint().height() + 4);
    progress->setMaximumWidth(160);
    statusBar->addPermanentWidget(progress);
    progress->hide();
}

void MainWindowLayout::setTabOrder() {
    QList<QWidget*> chain{gameFolder, destination};
    for (int i = 0; i < modes->count(); ++i) {
        chain.append(modes->item(i));
    }
    chain.append({closeButton, goButton});
    for (int i = 0; i < gameTypes->count(); ++i) {
        chain.append(gameTypes->item(i));
    }
    chain.append({searchButton, renameBox, autoConvertBox, browseButton, detailsButton,
                  formatRow->formatBox(), formatRow->qualityBox(), formatRow->timeBox()});
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
    }
}

void MainWindowLayout::buildMenu(QMainWindow* window) {
    QMenuBar* menus = window->menuBar();
    menus->setObjectName(QStringLiteral("menus"));
    fileMenu = menus->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    openDestinationAction = fileMenu->addAction(QStringLiteral("&Open destination folder"));
    openDestinationAction->setObjectName(QStringLiteral("openDestinationAction"));
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(QStringLiteral("&Exit"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    convertMenu = menus->addMenu(QStringLiteral("Con&vert"));
    convertMenu->setObjectName(QStringLiteral("convertMenu"));
    goAction = convertMenu->addAction(QStringLiteral("&Go"));
    goAction->setObjectName(QStringLiteral("goAction"));
    helpMenu = menus->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    aboutAction = helpMenu->addAction(QStringLiteral("&About"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
}

}  // namespace pelliwick::gui
