// The application title, derived from the executable's file name: the name after the last "/",
// cut at its first ".", every character but the first in lower case.
// TODO: replace with the settings' application title function once it lands in settings/.
#pragma once

#include <QString>

namespace pelliwick::gui {

QString provisionalApplicationTitle();

}  // namespace pelliwick::gui
