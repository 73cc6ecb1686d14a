// Small files for the window tests: a 24-bit Windows bitmap written where Qt names it, and a check
// for a JPEG's signature.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "support/bitmapbuilder.h"

inline void writeBitmap(const QString& path, int width, int height) {
    const std::string bmp = pelliwick::test::tinyBitmap(static_cast<std::uint32_t>(width),
                                                        static_cast<std::uint32_t>(height));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bmp.data(), static_cast<qint64>(bmp.size())),
              static_cast<qint64>(bmp.size()));
}

inline bool isJpeg(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}
