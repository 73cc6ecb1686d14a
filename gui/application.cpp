/*
 * Catches what event handlers throw at the point where Qt delivers events, turns it into a message
 * and hands that to the error box or, without one, to stderr.
 */
#include "gui/application.h"

#include <cstdio>
#include <exception>
#include <new>

#include "base/exceptions.h"
#include "gui/dialogs.h"

namespace pelliwick::gui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showEscapedError(m_dialogs, activeWindow());
        return false;
    }
}

void showEscapedError(Dialogs* dialogs, QWidget* parent) {
    QString message;
    try {
        // Rethrows the current exception to sort it by type; with none in flight this would end
        // the program. The std::exception handler comes after bad_alloc, which it would otherwise
        // take.
        throw;
    } catch (const Exception& error) {
        message = QString::fromStdString(error.message());
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (dialogs == nullptr) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(errorBoxText(message)));
        return;
    }
    dialogs->showError(parent, message);
}

}  // namespace pelliwick::gui
