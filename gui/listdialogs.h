// Sizing of the dialogs that show a list (the screenshots a run left, the installs found): wide
// enough that every column shows its whole text, within the screen the dialog opens on; where the
// screen is too narrow for a long path, the path loses its middle, never its file name, and the
// whole text is a hover away. The dialogs are resizable, and each remembers for the rest of the
// session the size the user left it at.
#pragma once

class QDialog;
class QTreeWidget;

namespace pelliwick::gui {

// Sizes `dialog` around `list`, whose rows are already in. Call before the dialog is shown; the
// dialog's object name tells one kind of dialog from another.
void fitListDialog(QDialog& dialog, QTreeWidget& list);

}  // namespace pelliwick::gui
