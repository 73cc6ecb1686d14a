// The list the Search button offers when it finds more than one install of the selected game:
// each folder with where it was found; OK (or a double click, or Enter) takes the selected row.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "discovery/foundinstall.h"

class QDialog;
class QString;
class QWidget;

namespace pelliwick::gui {

// The dialog, built but not yet shown: a row for each install (folder, source), the first one
// selected, OK and Cancel.
std::unique_ptr<QDialog> makeInstallPicker(QWidget* parent, const QString& title,
                                           const std::vector<FoundInstall>& installs);

// The row the user took once the dialog has closed; nothing when it was cancelled.
std::optional<std::size_t> pickedInstall(const QDialog& picker);

}  // namespace pelliwick::gui
