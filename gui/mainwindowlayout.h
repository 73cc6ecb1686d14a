// The main window's widgets, laid out as the program's window has always had them (the program's
// own size is the least the window takes, and the path fields widen with it), with nothing
// connected: what a form designer's output would be. MainWindow gives them their behaviour.
#pragma once

#include <QIcon>
#include <QList>
#include <QStringList>

#include "choices/outputformat.h"

class QAction;
class QCheckBox;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

namespace pelliwick::gui {

class LabeledEdit;
class NameTemplateRow;
class OutputFormatRow;
class RadioGroup;

// The conversion options' items for the format chosen: the program's own texts for JPEG, the
// format's extension word in place of "jpg" for any other, and for the move, which converts
// nothing, both kinds of screenshot it leaves as they are.
QStringList conversionModeTexts(OutputFormat format);

struct MainWindowLayout {
    // Builds every widget into `window`: the client area with the controls, the menu and the
    // status bar. The window gets its size for them.
    void setUp(QMainWindow* window);
    // The conversion options name the format converted results get.
    void showFormat(OutputFormat format);

    QWidget* client = nullptr;  // holds the controls in their layout
    QLabel* gameIcon = nullptr;
    QList<QIcon> gameIcons;  // one for each game type
    LabeledEdit* gameFolder = nullptr;
    LabeledEdit* destination = nullptr;
    RadioGroup* modes = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* goButton = nullptr;
    RadioGroup* gameTypes = nullptr;
    QPushButton* searchButton = nullptr;
    QCheckBox* renameBox = nullptr;
    QPushButton* browseButton = nullptr;
    QCheckBox* autoConvertBox = nullptr;
    OutputFormatRow* formatRow = nullptr;     // below the automatic conversion's row
    NameTemplateRow* nameRow = nullptr;       // below the format row, with its example
    QCheckBox* keepOriginalBox = nullptr;     // below the name row
    QPushButton* gameBrowseButton = nullptr;  // picks the game folder, at its field's right

    QStatusBar* statusBar = nullptr;
    QLabel* status = nullptr;
    QPushButton* detailsButton = nullptr;  // shown only while the last run left screenshots
    QProgressBar* progress = nullptr;      // shown only while a run goes

    QMenu* fileMenu = nullptr;
    QAction* openDestinationAction = nullptr;  // above Exit
    QAction* exitAction = nullptr;
    QMenu* convertMenu = nullptr;
    QAction* goAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* aboutAction = nullptr;

private:
    void buildControls(QMainWindow* window);
    void layOut();
    void buildStatusBar(QMainWindow* window);
    void buildMenu(QMainWindow* window);
    void setTabOrder();
};

}  // namespace pelliwick::gui
