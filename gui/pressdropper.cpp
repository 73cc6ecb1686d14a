/*
 * An application-wide event filter is armed together with a zero timer, and the first of a widget
 * mouse event or that timer ends it through finish().
 */
#include "gui/pressdropper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace pelliwick::gui {

PressDropper::PressDropper(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(0, this, &PressDropper::finish);
}

bool PressDropper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Events for objects that are not widgets pass without using up the filter.
    if (!watched->isWidgetType() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove)) {
        return false;
    }
    finish();
    return type == QEvent::MouseButtonPress;
}

void PressDropper::finish() {
    QCoreApplication::instance()->removeEventFilter(this);
    deleteLater();
}

}  // namespace pelliwick::gui
