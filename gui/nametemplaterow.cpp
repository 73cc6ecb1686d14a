#include "gui/nametemplaterow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "convert/nametemplate.h"
#include "gui/dialogs.h"
#include "gui/paths.h"

namespace pelliwick::gui {

namespace {

// The screenshot the example names, as the games name their first one, last written on 7 June
// 2005 at 08:09:10.
const char* const kExampleStem = "Shot00001";
const char* const kExampleExtension = ".bmp";

std::chrono::sys_seconds exampleLastWrite() {
    using namespace std::chrono;
    return sys_days{year{2005} / June / 7} + hours{8} + minutes{9} + seconds{10};
}

// The example's time is its local time wherever the user is: it is read with no offset from UTC.
class ExampleClock : public Clock {
public:
    std::int64_t utcOffsetSecondsNow() const override { return 0; }
};

// A line that asks for no width of its own: a text longer than its room ends in "…", and is shown
// whole as its tooltip. A refusal is drawn in red (grey still while the row rests); its "refused"
// property says so.
class ExampleLabel : public QLabel {
public:
    explicit ExampleLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    void showText(const QString& text, bool refused) {
        setText(text);
        setToolTip(text);
        setProperty("refused", refused);
        update();
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        const QMargins margins = contentsMargins();
        return {0, fontMetrics().height() + margins.top() + margins.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect room = contentsRect();
        QPalette colors = palette();
        if (property("refused").toBool()) {
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                colors.setColor(group, QPalette::WindowText, Qt::red);
            }
        }
        style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, colors, isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }
};

// The example screenshot and what the template makes of it, or why it makes nothing (refused);
// nothing without a template.
struct Example {
    QString text;
    bool refused = false;
};

Example exampleOf(const Choices& choices) {
    if (choices.nameTemplate.empty()) {
        return {};
    }
    std::variant<NameTemplate, std::string> parsed = NameTemplate::parse(choices.nameTemplate);
    if (const std::string* refusal = std::get_if<std::string>(&parsed)) {
        return {errorBoxText(QString::fromStdString(*refusal)), true};
    }
    const TemplateFacts facts{choices.gameType, kExampleStem, exampleLastWrite()};
    const auto made = std::get<NameTemplate>(parsed).expand(facts, ExampleClock());
    if (const std::string* reason = std::get_if<std::string>(&made)) {
        return {errorBoxText(QString::fromStdString(*reason)), true};
    }
    std::string path;
    for (const std::string& name : std::get<std::vector<std::string>>(made)) {
        path += (path.empty() ? "" : "/") + name;
    }
    // A move converts nothing: the screenshot keeps its own extension.
    path += choices.mode == ConversionMode::Move ? std::string_view(kExampleExtension)
                                                 : formatExtension(choices.format);
    return {QStringLiteral("%1%2 \u2192 %3")
                .arg(QString::fromLatin1(kExampleStem), QString::fromLatin1(kExampleExtension),
                     fromPath(path))};
}

}  // namespace

NameTemplateRow::NameTemplateRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nameTemplateRow"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->setColumnStretch(1, 1);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("nameTemplateEdit"));
    m_edit->setPlaceholderText(QStringLiteral("such as {game}/%Y/%m/%Y-%m-%d_%H%M%S"));
    m_edit->setToolTip(
        QStringLiteral("Where each result goes under the destination and what it is called, "
                       "without its extension: / separates folders; %Y %m %d %H %M %S are the "
                       "screenshot's last-write time, {game} the game's name, {name} the "
                       "screenshot's own name, %% a percent sign"));
    m_label = new QLabel(QStringLiteral("&Name:"), this);
    m_label->setObjectName(QStringLiteral("nameTemplateLabel"));
    m_label->setBuddy(m_edit);

    m_example = new ExampleLabel(this);
    m_example->setObjectName(QStringLiteral("nameTemplateExample"));

    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_edit, 0, 1);
    // Across the whole row, the label's room too: the example is wider than the field.
    grid->addWidget(m_example, 1, 0, 1, 2);

    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (!m_showing) {
            emit changed();
        }
    });
}

void NameTemplateRow::showChoices(const Choices& choices) {
    m_showing = true;
    // Set only when it differs, so that the cursor stays where the user is typing.
    if (const QString text = fromPath(choices.nameTemplate); m_edit->text() != text) {
        m_edit->setText(text);
    }
    m_showing = false;
    const Example shown = exampleOf(choices);
    static_cast<ExampleLabel*>(m_example)->showText(shown.text, shown.refused);
}

void NameTemplateRow::takeInto(Choices& choices) const {
    choices.nameTemplate = toPath(m_edit->text());
}

}  // namespace pelliwick::gui
