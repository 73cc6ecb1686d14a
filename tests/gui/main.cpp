// Runs the window tests inside the program's own application object, on the offscreen platform
// unless the environment names another.
#include <gtest/gtest.h>

#include "gui/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    pelliwick::gui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
