// The application object of the window: an error that escapes any event handler is shown in the
// error box and the event loop goes on.
#pragma once

#include <QApplication>

namespace pelliwick::gui {

class Dialogs;

class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // The boxes that show escaped errors; without them an escaped error is only written to stderr.
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* m_dialogs = nullptr;
};

// Shows the message of the exception in flight (call from a catch block) in the error box.
void showEscapedError(Dialogs* dialogs, QWidget* parent);

}  // namespace pelliwick::gui
