/*
 * Derives a display title from the path that executablePath() returns, editing raw bytes and
 * decoding them to a QString only at the end.
 */
#include "app/provisionaltitle.h"

#include <QFile>

#include "platform/executable.h"

namespace pelliwick::gui {

QString provisionalApplicationTitle() {
    std::string name = executablePath();
    // Without a "/", npos + 1 wraps to 0 and the whole text is kept.
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') {
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
        }
    }
    return QFile::decodeName(QByteArray::fromStdString(name));
}

}  // namespace pelliwick::gui
