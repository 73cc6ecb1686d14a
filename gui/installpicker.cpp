/*
 * Builds the dialog that lets the user choose among several installs, and reads the choice back
 * after it has closed. The two functions share no state but the dialog itself: the reader finds
 * the list inside it by object name and returns the current row's number. That number serves as an
 * index into the caller's vector, so the rows must stay in the vector's order.
 */
#include "gui/installpicker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/listdialogs.h"

namespace pelliwick::gui {

namespace {

// Set on the list by makeInstallPicker() and searched for by pickedInstall(); both must use the
// same name.
const QString kListName = QStringLiteral("InstallList");

}  // namespace

std::unique_ptr<QDialog> makeInstallPicker(QWidget* parent, const QString& title,
                                           const std::vector<FoundInstall>& installs) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("InstallPicker"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog.get());

    auto* heading = new QLabel(QStringLiteral("The game is installed in more than one folder. "
                                              "&Choose the one to use:"),
                               dialog.get());
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* list = new QTreeWidget(dialog.get());
    list->setObjectName(kListName);
    list->setAccessibleName(QStringLiteral("Installs found"));
    // Makes the "&Choose" mnemonic work: Alt+C moves the focus to the list.
    heading->setBuddy(list);
    list->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Found by")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One row for each install, appended in order: row 1 is installs[1]. Sorting the list or
    // skipping an entry would break that match.
    for (const FoundInstall& install : installs) {
        const QString folder = QString::fromStdString(install.folder);
        auto* row = new QTreeWidgetItem(list, {folder, QString::fromStdString(install.source)});
        row->setToolTip(0, folder);
    }
    // A current row from the start lets OK give an answer at once, without a click in the list.
    list->setCurrentItem(list->topLevelItem(0));
    layout->addWidget(list);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog.get());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemActivated, dialog.get(), &QDialog::accept);
    layout->addWidget(buttons);
    fitListDialog(*dialog, *list);
    return dialog;
}

std::optional<std::size_t> pickedInstall(const QDialog& picker) {
    const auto* list = picker.findChild<QTreeWidget*>(kListName);
    // The result is tested first because a cancelled dialog still has a current row, which must
    // not count as a choice.
    if (picker.result() != QDialog::Accepted || !list || !list->currentItem()) {
        return std::nullopt;
    }
    // indexOfTopLevelItem() gives -1 for an item it does not find; that becomes no choice rather
    // than a huge unsigned index.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

}  // namespace pelliwick::gui
