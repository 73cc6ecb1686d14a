// A single-line edit field with its label, which the parent's layout places above it. The label is
// the field's buddy (so screen readers name the field by it) and follows the field's enabled and
// visible states. exited() reports that the focus moved from the field to another control of the
// same window, and why (a mouse press on that control, Tab, ...); switching to another window or
// opening a menu is not leaving the field.
#pragma once

#include <QLineEdit>

class QLabel;

namespace pelliwick::gui {

class LabeledEdit : public QLineEdit {
    Q_OBJECT

public:
    // The label is created beside the field, in the same parent.
    LabeledEdit(const QString& labelText, QWidget* parent);

    QLabel* label() const { return m_label; }
    void setVisible(bool visible) override;

signals:
    void exited(Qt::FocusReason reason);

protected:
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QLabel* m_label;
};

}  // namespace pelliwick::gui
