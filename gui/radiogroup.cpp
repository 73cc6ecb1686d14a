#include "gui/radiogroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "choices/radioselection.h"

namespace pelliwick::gui {

namespace {
// Clear space above and below each item's circle, so that neighbouring circles and the frame never
// touch.
constexpr int kItemGap = 1;
}  // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_buttons(new QButtonGroup(this)) {
    setAccessibleName(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 1);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
        m_items.append(button);
    }
    m_buttons->setExclusive(true);
    connect(m_buttons, &QButtonGroup::idToggled, this, &RadioGroup::onToggled);
    updateTabStop();
    updateItemRoom();
}

void RadioGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateItemRoom();
    }
    QGroupBox::changeEvent(event);
}

int RadioGroup::count() const {
    return static_cast<int>(m_items.size());
}

QString RadioGroup::itemText(int index) const {
    return index >= 0 && index < count() ? m_items.at(index)->text() : QString();
}

void RadioGroup::setItemText(int index, const QString& text) {
    if (QRadioButton* button = item(index)) {
        button->setText(text);
    }
}

QRadioButton* RadioGroup::item(int index) const {
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

void RadioGroup::setItemIndex(int index) {
    const RadioSelectionChange change = selectRadioItem(m_index, count(), index);
    if (!change.changed) {
        return;
    }
    m_updating = true;
    // An exclusive group refuses to clear its last checked item.
    m_buttons->setExclusive(false);
    if (QRadioButton* old = item(m_index)) {
        old->setChecked(false);
    }
    if (QRadioButton* now = item(change.newIndex)) {
        now->setChecked(true);
    }
    m_buttons->setExclusive(true);
    m_updating = false;
    m_index = change.newIndex;
    updateTabStop();
    if (change.runHandler) {
        emit itemClicked();
    }
}

void RadioGroup::onToggled(int id, bool checked) {
    if (m_updating || !checked || id == m_index) {
        return;
    }
    m_index = id;
    updateTabStop();
    emit itemClicked();
}

void RadioGroup::updateItemRoom() {
    // An item squeezed below this (a group given less height than its items ask for) would draw
    // its circle over its neighbour's; the group's minimum height then tells how much it needs.
    for (QRadioButton* button : m_items) {
        const int circle =
            button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, button);
        button->setMinimumHeight(std::max(circle, button->fontMetrics().height()) + 2 * kItemGap);
    }
}

void RadioGroup::updateTabStop() {
    const int stop = m_index >= 0 ? m_index : 0;
    for (int i = 0; i < count(); ++i) {
        m_items.at(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

}  // namespace pelliwick::gui
