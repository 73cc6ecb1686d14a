/*
 * Keeps a line edit and its separate label widget in step by passing enabled and visible changes
 * on, and filters focus losses into one signal.
 */
#include "gui/labelededit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>

namespace pelliwick::gui {

LabeledEdit::LabeledEdit(const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent)) {
    m_label->setBuddy(this);
    setAccessibleName(labelText);
}

void LabeledEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_label->setEnabled(isEnabled());
    }
    QLineEdit::changeEvent(event);
}

void LabeledEdit::focusOutEvent(QFocusEvent* event) {
    // The base class goes first, so a editingFinished() it emits comes before exited().
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        emit exited(reason);
    }
}

void LabeledEdit::setVisible(bool visible) {
    QLineEdit::setVisible(visible);
    m_label->setVisible(visible);
}

}  // namespace pelliwick::gui
