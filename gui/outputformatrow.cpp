/*
 * Fills a row with a format combo, a quality spin box and a check box, and moves their state to
 * and from a Choices. showChoices() and takeInto() are the two directions, and both rest on the
 * format, since it sets the quality's range and default. showQuality() keeps the spin box in step
 * with the format without a signal, while m_showing silences the row's own handlers during
 * showChoices(). A number typed out of range goes from QualityBox through a callback to
 * qualityRefused().
 */
#include "gui/outputformatrow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <functional>

namespace pelliwick::gui {

namespace {

QString text(std::string_view words) {
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

// A spin box that lets a number out of its range be typed whole, so that "150" is not quietly cut
// to "15", and refuses it once the box is left or Enter is pressed: it goes back to the value it
// had, and the row says why. Enter on a refused number goes no further (it starts no run).
class QualityBox : public QSpinBox {
public:
    QualityBox(QWidget* parent, std::function<void(const QString&, Qt::FocusReason)> refused)
        : QSpinBox(parent), m_refused(std::move(refused)) {
        // The quality is taken when the typing is done: the digits on the way to a number are no
        // choice, and a number refused goes back to the one before them.
        setKeyboardTracking(false);
        connect(lineEdit(), &QLineEdit::textChanged, this, [this] { markOutOfRange(); });
    }

    // QSpinBox calls a number above the maximum Invalid, and the line edit then drops the
    // keystroke. Calling it Intermediate keeps the text: with a maximum of 100, the last 0 of
    // "150" stays. Other invalid input, such as letters, is still turned away.
    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(input, pos);
        return state == QValidator::Invalid && typedOutOfRange(input) ? QValidator::Intermediate
                                                                      : state;
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        // Must come before the base handler, which puts the old value back and so loses the typed
        // text the message quotes.
        refuseOutOfRange(event->reason());
        QSpinBox::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Asked before the base handler runs, for the same reason as on leaving the box.
        const bool refused = enter && refuseOutOfRange(Qt::OtherFocusReason);
        QSpinBox::keyPressEvent(event);
        if (refused) {
            // QSpinBox leaves Enter ignored so that it reaches the parent, so the event can only
            // be accepted after the base call.
            event->accept();
        }
    }

private:
    // Digits only, naming a number the box does not take.
    bool typedOutOfRange(const QString& input) const {
        const QString typed = input.trimmed();
        // Nine digits at most, so that toInt() cannot overflow: 999999999 fits a 32-bit int. A
        // tenth digit makes this false, and validate() then lets the base verdict stand.
        if (typed.isEmpty() || typed.size() > 9 ||
            !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); })) {
            return false;
        }
        const int number = typed.toInt();
        return number < minimum() || number > maximum();
    }
    bool refuseOutOfRange(Qt::FocusReason reason) {
        const QString typed = cleanText();
        // A disabled box, as for a format that takes no quality, has nothing to refuse.
        if (!isEnabled() || !typedOutOfRange(typed)) {
            return false;
        }
        m_refused(QStringLiteral("The quality goes from %1 to %2: %3 was refused.")
                      .arg(minimum())
                      .arg(maximum())
                      .arg(typed),
                  reason);
        // Only reports: the value itself is put back by the base handler that the caller runs
        // next.
        return true;
    }
    void markOutOfRange() {
        const bool out = typedOutOfRange(cleanText());
        QPalette shown = palette();
        // The normal colour comes from the application's palette, and the red goes on the line
        // edit alone, not on the box's own palette.
        shown.setColor(QPalette::Text,
                       out ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
        lineEdit()->setPalette(shown);
        setToolTip(
            out ? QStringLiteral("The quality goes from %1 to %2").arg(minimum()).arg(maximum())
                : QString());
    }

    std::function<void(const QString&, Qt::FocusReason)> m_refused;
};

}  // namespace

OutputFormatRow::OutputFormatRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("formatRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("formatBox"));
    for (const OutputFormat format : kOutputFormats) {
        // The enum value travels as the item's data, so shownFormat() and findData() depend on
        // neither the order nor the wording of the items.
        m_format->addItem(text(formatName(format)), static_cast<int>(format));
    }
    m_formatLabel = new QLabel(QStringLiteral("F&ormat:"), this);
    m_formatLabel->setBuddy(m_format);

    // QualityBox has no Q_OBJECT and so no signals of its own; the callback turns its refusal into
    // the row's signal.
    m_quality = new QualityBox(this, [this](const QString& message, Qt::FocusReason reason) {
        emit qualityRefused(message, reason);
    });
    m_quality->setObjectName(QStringLiteral("qualityBox"));
    // Shown at the lowest value only while the format takes none.
    m_quality->setSpecialValueText(QStringLiteral("lossless"));
    m_qualityLabel = new QLabel(QStringLiteral("&Quality:"), this);
    m_qualityLabel->setBuddy(m_quality);

    m_time = new QCheckBox(QStringLiteral("&Time in picture"), this);
    m_time->setObjectName(QStringLiteral("timeInPictureBox"));
    m_time->setToolTip(
        QStringLiteral("Write each screenshot's time inside its result too, not only as its file "
                       "time"));

    row->addWidget(m_formatLabel);
    row->addWidget(m_format);
    row->addSpacing(12);
    row->addWidget(m_qualityLabel);
    row->addWidget(m_quality);
    row->addSpacing(12);
    row->addWidget(m_time);
    row->addStretch(1);
    // Without this the box would start with QSpinBox's own range of 0 to 99.
    showQuality(kDefaultOutputFormat, std::nullopt);

    connect(m_format, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_showing) {
            // Another format starts from its own default quality.
            showQuality(shownFormat(), std::nullopt);
            emit changed();
        }
    });
    connect(m_quality, &QSpinBox::valueChanged, this, [this] {
        if (!m_showing) {
            emit changed();
        }
    });
    connect(m_time, &QCheckBox::toggled, this, [this] {
        if (!m_showing) {
            emit changed();
        }
    });
}

void OutputFormatRow::showChoices(const Choices& choices) {
    m_showing = true;
    m_format->setCurrentIndex(m_format->findData(static_cast<int>(choices.format)));
    // Called directly because the combo's handler does nothing while m_showing is set, and does
    // not run at all when the index stays the same.
    showQuality(choices.format, choices.quality);
    m_time->setChecked(choices.timeInPicture);
    m_showing = false;
}

void OutputFormatRow::takeInto(Choices& choices) const {
    const OutputFormat format = shownFormat();
    choices.format = format;
    const int quality = m_quality->value();
    // None stands for "the format's default", and showQuality() turns it back into that number. If
    // the default were 90, a box at 90 would give none and one at 85 would give 85.
    choices.quality = takesQuality(format) && !isDefaultQuality(format, quality)
                          ? std::optional<int>(quality)
                          : std::nullopt;
    choices.timeInPicture = m_time->isChecked();
}

OutputFormat OutputFormatRow::shownFormat() const {
    return static_cast<OutputFormat>(m_format->currentData().toInt());
}

void OutputFormatRow::showQuality(OutputFormat format, std::optional<int> quality) {
    // Both setRange() and setValue() can change the value, which would otherwise emit changed()
    // for something the user did not do.
    const QSignalBlocker quiet(m_quality);
    const std::optional<QualityRange> range = qualityRange(format);
    if (!range) {
        // The range 0 to 0 forces the value to 0, which is also the minimum, so the box shows its
        // special text "lossless".
        m_quality->setRange(0, 0);
        m_quality->setEnabled(false);
        m_qualityLabel->setEnabled(false);
        return;
    }
    // The range has to come before the value, because setValue() clamps to the current range:
    // coming from 0 to 0, a quality of 85 would end as 0. A quality outside the new range gives
    // way to the format's default.
    m_quality->setRange(range->lowest, range->highest);
    m_quality->setValue(quality && range->contains(*quality) ? *quality
                                                             : defaultQuality(format).value_or(0));
    m_quality->setEnabled(true);
    m_qualityLabel->setEnabled(true);
}

}  // namespace pelliwick::gui
