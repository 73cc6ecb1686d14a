/*
 * Builds modal dialogs in free make functions, while the ModalDialogs methods run them with exec()
 * and turn the outcome into a plain value. A make function returns its dialog unshown, so buttons
 * and texts can be inspected without an event loop. Results are read from the dialog after exec()
 * returns, so it has to outlive that call: the clicked button for a question, the selected files
 * for a folder, the picked row for an install. ModalDialogs itself keeps only the title between
 * calls.
 */
#include "gui/dialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/installpicker.h"
#include "gui/listdialogs.h"

namespace pelliwick::gui {

namespace {

// A question closed by its title bar must give neither answer; QMessageBox would turn that into a
// click on the Escape button, so the close is handled as a plain dialog close instead.
class ConfirmationBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // QDialog's handler rejects the dialog without clicking a button, so clickedButton() stays
    // null and confirmationAnswer() gives None. Escape does not come this way: it clicks the
    // escape button, which is No.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

// When a parent is given, both it and the unique_ptr own the box, so the box must be destroyed
// before its parent; its destructor takes it off the parent's list of children.
std::unique_ptr<QMessageBox> makeOkBox(QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::Icon icon) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(icon);
    // Messages can hold "<" or "&"; with automatic detection, text that looks like markup would be
    // rendered instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    return box;
}

}  // namespace

QString errorBoxText(const QString& message) {
    // The test compares character codes. A letter or digit sorts after ".", so "Disk full" becomes
    // "Disk full."; a closing ".", "!" or ")" does not, and the text stays as it is. The empty
    // check comes first because back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* parent, const QString& title,
                                          const QString& message) {
    return makeOkBox(parent, title, errorBoxText(message), QMessageBox::Critical);
}

std::unique_ptr<QMessageBox> makeInformationBox(QWidget* parent, const QString& title,
                                                const QString& text) {
    return makeOkBox(parent, title, text, QMessageBox::NoIcon);
}

std::unique_ptr<QMessageBox> makeNoticeBox(QWidget* parent, const QString& title,
                                           const QString& text) {
    return makeOkBox(parent, title, text, QMessageBox::Information);
}

std::unique_ptr<QMessageBox> makeConfirmationBox(QWidget* parent, const QString& question) {
    auto box = std::make_unique<ConfirmationBox>(parent);
    box->setWindowTitle(QStringLiteral("Confirm"));
    box->setText(question);
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    // confirmationAnswer() tells the buttons apart by these roles, not by their captions, so
    // changing a role changes the answer.
    QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    return box;
}

std::unique_ptr<QDialog> makeUnhandledScreenshotsDialog(QWidget* parent, const QString& title,
                                                        const QList<UnhandledScreenshot>& bitmaps) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setObjectName(QStringLiteral("UnhandledBitmaps"));
    dialog->setWindowTitle(title);
    // The widgets made with new below belong to the dialog through their parent and are deleted
    // with it.
    auto* layout = new QVBoxLayout(dialog.get());

    auto* heading =
        new QLabel(QStringLiteral("These screenshots were left where they are:"), dialog.get());
    layout->addWidget(heading);

    auto* list = new QTreeWidget(dialog.get());
    list->setObjectName(QStringLiteral("BitmapList"));
    list->setAccessibleName(heading->text());
    heading->setBuddy(list);
    list->setHeaderLabels(
        {QStringLiteral("Screenshot"), QStringLiteral("Result"), QStringLiteral("Reason")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const UnhandledScreenshot& bitmap : bitmaps) {
        auto* row = new QTreeWidgetItem(
            list, {bitmap.path, bitmap.failed ? QStringLiteral("Failed") : QStringLiteral("Kept"),
                   bitmap.reason});
        // Where the screen is too narrow, a path loses its middle; the whole text is a hover away.
        row->setToolTip(0, bitmap.path);
        row->setToolTip(2, bitmap.reason);
    }
    // With no bitmaps topLevelItem(0) is null, which leaves no row current.
    list->setCurrentItem(list->topLevelItem(0));
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    // Close has the reject role, so the button box reports it through rejected().
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);

    fitListDialog(*dialog, *list);
    return dialog;
}

Answer confirmationAnswer(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    // Null means that no button ended the box, as after a close by the title bar.
    if (clicked == nullptr) {
        return Answer::None;
    }
    switch (box.buttonRole(clicked)) {
        case QMessageBox::YesRole:
            return Answer::Yes;
        case QMessageBox::NoRole:
            return Answer::No;
        default:
            return Answer::None;
    }
}

void ModalDialogs::showError(QWidget* parent, const QString& message) {
    makeErrorBox(parent, m_title, message)->exec();
}

Answer ModalDialogs::confirm(QWidget* parent, const QString& question) {
    // Held in a variable because the clicked button belongs to the box and is read after exec().
    auto box = makeConfirmationBox(parent, question);
    box->exec();
    return confirmationAnswer(*box);
}

void ModalDialogs::showInformation(QWidget* parent, const QString& text) {
    makeInformationBox(parent, m_title, text)->exec();
}

void ModalDialogs::showNotice(QWidget* parent, const QString& text) {
    makeNoticeBox(parent, m_title, text)->exec();
}

std::unique_ptr<QFileDialog> makeFolderPicker(QWidget* parent, const QString& prompt,
                                              const QString& start) {
    auto picker = std::make_unique<QFileDialog>(parent, prompt, start);
    picker->setFileMode(QFileDialog::Directory);
    // Wine keeps its drives under ~/.wine; a picker that hid dot-folders could not reach them. The
    // desktop's own picker does not take the filter, so Qt's is used.
    picker->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                       QFileDialog::DontUseNativeDialog);
    // Adds to the current filter instead of replacing it, so the flags already set stay.
    picker->setFilter(picker->filter() | QDir::Hidden);
    return picker;
}

std::optional<QString> ModalDialogs::pickFolder(QWidget* parent, const QString& prompt,
                                                const QString& start) {
    const auto picker = makeFolderPicker(parent, prompt, start);
    // The second test guards constFirst(), which needs a non-empty list.
    if (picker->exec() != QDialog::Accepted || picker->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return picker->selectedFiles().constFirst();
}

void ModalDialogs::showUnhandledScreenshots(QWidget* parent,
                                            const QList<UnhandledScreenshot>& bitmaps) {
    makeUnhandledScreenshotsDialog(parent, m_title, bitmaps)->exec();
}

std::optional<std::size_t> ModalDialogs::chooseInstall(QWidget* parent,
                                                       const std::vector<FoundInstall>& installs) {
    const auto picker = makeInstallPicker(parent, m_title, installs);
    // The result of exec() is not needed, since pickedInstall() itself tells a cancelled dialog
    // from a picked row.
    picker->exec();
    return pickedInstall(*picker);
}

}  // namespace pelliwick::gui
