// OutputFormatRow: the window's row for the format of converted results, its quality and whether
// the capture time goes inside: a combo box of the formats by their names, a spin box of the
// quality (showing the format's default until another is chosen, resting for PNG, which takes
// none) and a check box. It shows the output part of a Choices and reads it back; `changed` says
// only what the user did, never what show() set. A quality typed out of range stays in the box, in
// red, until the box is left or Enter pressed, when it is refused aloud (qualityRefused) rather
// than cut to fit.
#pragma once

#include <QWidget>

#include "choices/choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace pelliwick::gui {

class OutputFormatRow : public QWidget {
    Q_OBJECT

public:
    explicit OutputFormatRow(QWidget* parent = nullptr);

    void showChoices(const Choices& choices);
    // Sets the format, quality and time in the picture of `choices` as the row shows them; a
    // quality that is the format's default is kept as none.
    void takeInto(Choices& choices) const;

    QComboBox* formatBox() const { return m_format; }
    QSpinBox* qualityBox() const { return m_quality; }
    QCheckBox* timeBox() const { return m_time; }

signals:
    void changed();
    // A quality out of the format's range was typed and refused (the box went back to the quality
    // it had); `message` says so and gives the range, `reason` is why the box was left (Enter is
    // Qt::OtherFocusReason).
    void qualityRefused(const QString& message, Qt::FocusReason reason);

private:
    OutputFormat shownFormat() const;
    // The quality box for `format`: its range and `quality`, or its default; resting for PNG.
    void showQuality(OutputFormat format, std::optional<int> quality);

    QLabel* m_formatLabel = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QSpinBox* m_quality = nullptr;
    QCheckBox* m_time = nullptr;
    bool m_showing = false;
};

}  // namespace pelliwick::gui
