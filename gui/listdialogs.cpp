/*
 * Sizes a list dialog from the content of its columns, caps it to the screen, then lets a size
 * remembered from an earlier dialog of the same object name take over.
 */
#include "gui/listdialogs.h"

#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

namespace pelliwick::gui {

namespace {

// Sizes by dialog object name, kept in memory until the program ends.
QHash<QString, QSize>& rememberedSizes() {
    static QHash<QString, QSize> sizes;
    return sizes;
}

}  // namespace

void fitListDialog(QDialog& dialog, QTreeWidget& list) {
    dialog.setSizeGripEnabled(true);
    list.setTextElideMode(Qt::ElideMiddle);
    list.header()->setStretchLastSection(true);
    int columns = 0;
    for (int column = 0; column < list.columnCount(); ++column) {
        list.resizeColumnToContents(column);
        columns += list.columnWidth(column);
    }
    // What lies around the columns: the list's frame and scroll bar, the dialog's margins.
    const int around = 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width() +
                       dialog.sizeHint().width() - list.sizeHint().width() + 8;
    // Nine tenths of the usable width: 1728 on a screen 1920 wide.
    const QScreen* screen = dialog.screen();
    const int most = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1200;
    const int width = std::min(std::max(columns + around, dialog.sizeHint().width()), most);
    // Too narrow a screen: the first column, the path, gives way; the others keep their text.
    const int others = columns - list.columnWidth(0);
    // With a cap of 900, 60 around and columns of 800 and 400, 1260 does not fit, so the first
    // column shrinks to 900 - 60 - 400 = 440. It never goes below 160.
    if (columns + around > width) {
        list.setColumnWidth(0, std::max(width - around - others, 160));
    }
    dialog.resize(width, std::max(dialog.sizeHint().height(), 280));

    const QString kind = dialog.objectName();
    if (const auto remembered = rememberedSizes().constFind(kind);
        remembered != rememberedSizes().constEnd()) {
        dialog.resize(*remembered);
    }
    // `kind` is captured by value because it outlives this call; the dialog is the connection's
    // context, so the reference cannot outlast it.
    QObject::connect(&dialog, &QDialog::finished, &dialog,
                     [&dialog, kind] { rememberedSizes().insert(kind, dialog.size()); });
}

}  // namespace pelliwick::gui
