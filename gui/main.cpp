// Program entry of the window: --help and --version print and end before anything else; a start
// while the user's window runs shows that one and ends. Otherwise create the main window (which
// runs the start-up sequence before it is shown), show it, run the event loop, then destroy it,
// which saves the choices. File > Exit,
// the Close button and the tray's Quit end the loop; so does the title bar's close unless the
// window goes into the tray (see MainWindow).
#include <QIcon>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/mainwindow.h"
#include "gui/singleinstance.h"
#include "gui/startoptions.h"
#include "startup/startup.h"
#include "version/versionreader.h"

int main(int argc, char** argv) {
    using pelliwick::gui::StartOptions;
    const StartOptions options =
        pelliwick::gui::parseStartOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    switch (options.action) {
        case StartOptions::Action::Help:
            std::fputs(pelliwick::gui::startHelpText().c_str(), stdout);
            return 0;
        case StartOptions::Action::Version:
            std::printf("pelliwick %s\n", pelliwick::ownFileVersion().c_str());
            return 0;
        case StartOptions::Action::OpenWindow:
            break;
    }
    // Without a display Qt would abort with a core dump; say what is missing instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs(
            "pelliwick: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it from a desktop session.\n",
            stderr);
        return 1;
    }
    pelliwick::gui::Application app(argc, argv);
    // One window per user: a second start shows the first one's window and ends.
    pelliwick::gui::SingleInstance instance;
    if (!instance.claim()) {
        if (options.minimized) {
            return 0;  // started at login, say, while it runs already: there is nothing to show
        }
        if (instance.askToShow()) {
            return 0;
        }
        std::fputs("pelliwick: Pelliwick runs already but its window does not answer.\n", stderr);
        return 1;
    }
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pelliwick.Pelliwick"));
    pelliwick::StartupEnvironment environment =
        pelliwick::processStartupEnvironment(argc > 0 ? argv[0] : "");
    // The boxes bear the program's name, whatever its executable is called.
    pelliwick::gui::ModalDialogs dialogs(QStringLiteral("Pelliwick"));
    app.setDialogs(&dialogs);

    int result = 0;
    {
        auto window = std::make_unique<pelliwick::gui::MainWindow>(dialogs, std::move(environment));
        QApplication::setWindowIcon(window->windowIcon());
        QObject::connect(&instance, &pelliwick::gui::SingleInstance::showRequested, window.get(),
                         &pelliwick::gui::MainWindow::bringToFront);
        if (options.minimized) {
            window->showPutAway();
        } else {
            window->show();
        }
        result = QApplication::exec();
    }
    app.setDialogs(nullptr);
    return result;
}
