// A captioned group of radio items in one column whose selected index can be read and set from
// code under the program's selection rule: the value is clamped to -1 .. count-1, and itemClicked()
// is emitted exactly when the clamped value differs from the current selection and is not -1, as
// when the user picks an item. The group is one tab stop: the selected item (else the first). Its
// minimum height gives each item room for its circle, clear of its neighbours and the frame.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace pelliwick::gui {

class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const { return m_index; }
    // Follows the selection rule; may emit itemClicked().
    void setItemIndex(int index);
    int count() const;
    QString itemText(int index) const;
    // Names an item anew (its accessible name follows); nothing for an index out of range.
    void setItemText(int index, const QString& text);
    QRadioButton* item(int index) const;

signals:
    // The group's click handler: a real change to an item, by the user or from code.
    void itemClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void onToggled(int id, bool checked);
    void updateTabStop();
    void updateItemRoom();

    QButtonGroup* m_buttons;
    QList<QRadioButton*> m_items;
    int m_index = -1;
    bool m_updating = false;
};

}  // namespace pelliwick::gui
