// Paths between Qt's strings and the file system's bytes: names are bytes on Linux, and a name
// that is not UTF-8 must come back as the same bytes it went out as.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace pelliwick::gui {

inline QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string toPath(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

}  // namespace pelliwick::gui
