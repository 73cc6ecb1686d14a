// Runs the window tests inside the program's own application object, on the offscreen platform
// unless the environment names another, in a private home as every test program is
// (support/main.cpp): the application object is made after it, so Qt's folders lie there too.
#include <gtest/gtest.h>

#include "gui/application.h"
#include "support/privatehome.h"

int main(int argc, char** argv) {
    const pelliwick::test::PrivateHome home(PELLIWICK_TEST_HOMES);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    pelliwick::gui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
