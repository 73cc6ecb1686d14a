// NameTemplateRow: the window's row for the name template of results: the field the user writes it
// in (empty for none) and, under it, what the template makes of an example screenshot of the game
// and format chosen (a move keeps its extension), as the user types:
// "Shot00001.bmp → Unreal Tournament 2003/2005/06/2005-06-07_080910.jpg". A template that is
// refused, or that cannot name the example (a {game} with no game chosen), shows why in the
// example's place, in red. It shows the template of a Choices and reads it back; `changed` says
// only what the user did, never what showChoices set.
#pragma once

#include <QWidget>

#include "choices/choices.h"

class QLabel;
class QLineEdit;

namespace pelliwick::gui {

class NameTemplateRow : public QWidget {
    Q_OBJECT

public:
    explicit NameTemplateRow(QWidget* parent = nullptr);

    // The template as the field, the game and the format as the example.
    void showChoices(const Choices& choices);
    void takeInto(Choices& choices) const;

    QLineEdit* edit() const { return m_edit; }
    QLabel* example() const { return m_example; }

signals:
    void changed();

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_example = nullptr;
    bool m_showing = false;
};

}  // namespace pelliwick::gui
