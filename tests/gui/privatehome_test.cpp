// The window tests run in the private home their main made, as every test program does: where Qt
// would save, cache or talk to the desktop lies inside it.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

#include "support/privatehome.h"

namespace {

TEST(GuiPrivateHome, QtFindsItsFoldersThere) {
    const pelliwick::test::PrivateHome* home = pelliwick::test::PrivateHome::current();
    ASSERT_NE(home, nullptr) << "the window tests' main made no private home";
    const QString folder = QString::fromStdString(home->path());
    for (const auto location :
         {QStandardPaths::HomeLocation, QStandardPaths::GenericConfigLocation,
          QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
          QStandardPaths::RuntimeLocation}) {
        const QString path = QStandardPaths::writableLocation(location) + "/";
        EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
    }
}

}  // namespace
