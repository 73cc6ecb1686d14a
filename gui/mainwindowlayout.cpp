#include "gui/mainwindowlayout.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "choices/choices.h"
#include "gui/labelededit.h"
#include "gui/nametemplaterow.h"
#include "gui/outputformatrow.h"
#include "gui/radiogroup.h"

namespace pelliwick::gui {

namespace {

// The program's own client area, above the status bar: the least the window takes, with the rows
// added since below it (the automatic conversion's, the output format's, the name template's with
// its example, and keeping the originals).
constexpr int kClientWidth = 479;
constexpr int kClientHeight = 220;
constexpr int kAutoConvertRowHeight = 22;
constexpr int kFormatRowHeight = 30;
constexpr int kNameRowHeight = 40;
constexpr int kKeepOriginalRowHeight = 22;
constexpr int kRowsHeight =
    kAutoConvertRowHeight + kFormatRowHeight + kNameRowHeight + kKeepOriginalRowHeight;
// The room between a field's label and the field.
constexpr int kLabelSpacing = 3;
// The room between the check box over the options group and the group's right edge.
constexpr int kRenameBoxRight = 8;

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent,
                        const QSize& least) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumSize(least);
    // Enter presses whichever button has the focus.
    button->setAutoDefault(true);
    return button;
}

// Keeps a widget over a radio group's right part, on the row of its first item (reaching up, not
// down into the next item, when it is the taller), whenever the group or that item is moved or
// resized. Owned by the widget.
class OverGroupPlacer : public QObject {
public:
    OverGroupPlacer(QWidget* widget, RadioGroup* group)
        : QObject(widget), m_widget(widget), m_group(group) {
        group->installEventFilter(this);
        group->item(0)->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            place();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void place() {
        const QWidget* first = m_group->item(0);
        const QSize size = m_widget->sizeHint();
        const QPoint row = first->mapTo(m_group->parentWidget(), QPoint(0, 0));
        m_widget->setGeometry(m_group->geometry().right() + 1 - kRenameBoxRight - size.width(),
                              row.y() + std::min(0, first->height() - size.height()), size.width(),
                              size.height());
    }

    QWidget* m_widget;
    RadioGroup* m_group;
};

// Names are listed by index, so item i of the radio group stands for gameTypeAt(i). fromUtf8 gets
// only a pointer here and reads up to a terminating zero, so each name must end in one.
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
    // The program's own size, or what the controls need when the fonts ask for more.
    const QSize own(kClientWidth, window->menuBar()->sizeHint().height() + kClientHeight +
                                      kRowsHeight + statusBar->sizeHint().height());
    window->resize(own.expandedTo(window->minimumSizeHint()));
    // Laid out at once, so that the controls have their places before the window is first shown.
    window->layout()->activate();
    client->layout()->activate();
}

void MainWindowLayout::buildControls(QMainWindow* window) {
    client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    window->setCentralWidget(client);

    gameIcons = {QIcon(QStringLiteral(":/pelliwick/ut2003.svg")),
                 QIcon(QStringLiteral(":/pelliwick/ut.svg"))};
    gameIcon = new QLabel(client);
    gameIcon->setObjectName(QStringLiteral("gameIcon"));
    gameIcon->setFixedSize(32, 32);
    gameIcon->setPixmap(gameIcons.at(0).pixmap(QSize(32, 32), window->devicePixelRatioF()));

    gameFolder = new LabeledEdit(QStringLiteral("Unreal Tournament Directory:"), client);
    gameFolder->setObjectName(QStringLiteral("gameFolder"));
    gameFolder->label()->setObjectName(QStringLiteral("gameFolderLabel"));

    destination = new LabeledEdit(QStringLiteral("Destination Directory"), client);
    destination->setObjectName(QStringLiteral("destination"));
    destination->label()->setObjectName(QStringLiteral("destinationLabel"));
    destination->setEnabled(false);

    modes = new RadioGroup(QStringLiteral("Conversion Options"),
                           conversionModeTexts(kDefaultOutputFormat), client);
    modes->setObjectName(QStringLiteral("modes"));
    modes->setItemIndex(0);
    // Whatever its words say, the move converts nothing.
    modes->item(2)->setToolTip(
        QStringLiteral("Each screenshot is moved as it is: a bitmap stays a bitmap, a PNG a PNG"));

    QFont bold = window->font();
    bold.setBold(true);
    closeButton =
        makeButton(QStringLiteral("closeButton"), QStringLiteral("&Close"), client, QSize(91, 25));
    closeButton->setFont(bold);
    closeButton->setIcon(QIcon(QStringLiteral(":/pelliwick/close.svg")));
    closeButton->setAccessibleName(QStringLiteral("Close"));

    goButton = makeButton(QStringLiteral("goButton"), QStringLiteral("Go"), client, QSize(89, 57));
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
    gameTypes->setMinimumWidth(185);
    gameTypes->setItemIndex(0);

    searchButton = makeButton(QStringLiteral("searchButton"), QStringLiteral("&Search For UT"),
                              client, QSize(141, 41));
    searchButton->setFont(bold);
    searchButton->setIcon(QIcon(QStringLiteral(":/pelliwick/search.svg")));
    searchButton->setIconSize(QSize(12, 12));
    searchButton->setAccessibleName(QStringLiteral("Search For UT"));
    // Hidden, it keeps its room: the controls beside it stay where they are when it shows.
    QSizePolicy keepRoom = searchButton->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    searchButton->setSizePolicy(keepRoom);
    searchButton->hide();

    renameBox = new QCheckBox(QStringLiteral("Rename using timestamp"), client);
    renameBox->setObjectName(QStringLiteral("renameBox"));

    browseButton = makeButton(QStringLiteral("browseButton"), QStringLiteral("&Browse"), client,
                              QSize(89, 25));
    browseButton->setEnabled(false);  // as the destination field it fills

    autoConvertBox = new QCheckBox(QStringLiteral("Convert new screenshots automatically"), client);
    autoConvertBox->setObjectName(QStringLiteral("autoConvertBox"));

    formatRow = new OutputFormatRow(client);
    // Both rest in the first mode, which converts beside the screenshots, as the destination does.
    nameRow = new NameTemplateRow(client);
    nameRow->setEnabled(false);

    keepOriginalBox = new QCheckBox(QStringLiteral("&Keep the original"), client);
    keepOriginalBox->setObjectName(QStringLiteral("keepOriginalBox"));
    keepOriginalBox->setToolTip(
        QStringLiteral("Each screenshot converted into the destination is moved beside its result "
                       "instead of being deleted"));
    keepOriginalBox->setEnabled(false);

    gameBrowseButton = makeButton(QStringLiteral("gameBrowseButton"),
                                  QStringLiteral("Bro&wse\u2026"), client, QSize(0, 25));
    gameBrowseButton->setAccessibleName(QStringLiteral("Browse for the game folder"));
    gameBrowseButton->setToolTip(QStringLiteral("Choose the game's folder"));

    layOut();
}

void MainWindowLayout::layOut() {
    // Two columns as the program has always had them: the game, its folders and the options on
    // the left, the buttons that act on them on the right. Only the left column widens.
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(8, 0, 4, 2);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);

    // The icon and the Search button sit a little lower than the version group's top, as they
    // always have.
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(gameIcon, 0, Qt::AlignVCenter);
    top->addSpacing(8);
    top->addWidget(gameTypes, 0, Qt::AlignTop);
    top->addSpacing(3);
    top->addWidget(searchButton, 0, Qt::AlignVCenter);
    top->addStretch(1);
    grid->addLayout(top, 0, 0);
    grid->addWidget(closeButton, 0, 1, Qt::AlignTop);

    // Each field with its label three pixels above it.
    const auto labeled = [](LabeledEdit* field, QLayout* fieldRow) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(kLabelSpacing);
        pair->addWidget(field->label());
        if (fieldRow != nullptr) {
            pair->addLayout(fieldRow);
        } else {
            pair->addWidget(field);
        }
        return pair;
    };
    auto* gameRow = new QHBoxLayout;
    gameRow->setSpacing(6);
    // The button no taller than its field, so that the field lines up under its label as the
    // destination's does.
    gameBrowseButton->setMinimumHeight(0);
    gameBrowseButton->setFixedHeight(gameFolder->sizeHint().height());
    gameRow->addWidget(gameFolder, 1);
    gameRow->addWidget(gameBrowseButton);
    grid->addLayout(labeled(gameFolder, gameRow), 1, 0, Qt::AlignBottom);
    grid->addWidget(goButton, 1, 1, Qt::AlignBottom);

    grid->addLayout(labeled(destination, nullptr), 2, 0, Qt::AlignBottom);
    grid->addWidget(browseButton, 2, 1, Qt::AlignBottom);

    grid->addWidget(modes, 3, 0, 1, 2);
    // The check box lies over the options group's right part, beside its first item, wherever the
    // layout puts them.
    new OverGroupPlacer(renameBox, modes);

    // The rows added since, under everything else, lined up with the group's items.
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(2);
    rows->addWidget(autoConvertBox, 0, Qt::AlignLeft);
    rows->addWidget(formatRow);
    rows->addWidget(nameRow);
    rows->addWidget(keepOriginalBox, 0, Qt::AlignLeft);
    grid->addLayout(rows, 4, 0, 1, 2);
    // A taller window leaves its room below the controls, every row keeping its height.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0, 1, 2);
    grid->setRowStretch(5, 1);
    // The program's own size is the least the window takes, unless the controls need more.
    client->setMinimumSize(
        QSize(kClientWidth, kClientHeight + kRowsHeight).expandedTo(grid->minimumSize()));
}

void MainWindowLayout::buildStatusBar(QMainWindow* window) {
    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    status = new QLabel(statusBar);
    status->setObjectName(QStringLiteral("status"));
    // Messages can contain paths and error texts; as plain text, characters such as < are shown
    // and not taken for markup.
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
    // An explicit hide outlasts the showing of the window, so the button stays away until it is
    // itself shown. The same holds for the progress bar and the Search button.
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
                  formatRow->formatBox(), formatRow->qualityBox(), formatRow->timeBox(),
                  nameRow->edit(), keepOriginalBox, gameBrowseButton});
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
