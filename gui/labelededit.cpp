/*
 * Keeps a caption in step with its edit field, though the two are sibling widgets: placing,
 * enabling, showing or hiding the field does the same to the label.
 */
#include "gui/labelededit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>

namespace pelliwick::gui {

namespace {
constexpr int kLabelSpacing = 3;
}

LabeledEdit::LabeledEdit(const QString& labelText, QWidget* parent)
    : QLineEdit(parent), m_label(new QLabel(labelText, parent)) {
    m_label->setBuddy(this);
    setAccessibleName(labelText);
}

void LabeledEdit::place(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    const int labelHeight = m_label->sizeHint().height();
    // With top 50 and a label 13 high, the label starts at 50 - 3 - 13 = 34. Its width is its own,
    // so a caption longer than the field is not cut.
    m_label->setGeometry(left, top - kLabelSpacing - labelHeight, m_label->sizeHint().width(),
                         labelHeight);
}

void LabeledEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        m_label->setEnabled(isEnabled());
    }
    QLineEdit::changeEvent(event);
}

void LabeledEdit::focusOutEvent(QFocusEvent* event) {
    // The field finishes its own handling first, since a slot on exited() may open a modal box.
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
