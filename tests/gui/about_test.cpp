// The About box with real widgets over executables made here: the version line (numbers, date,
// separator, missing date), its controls and layout, how it opens and closes, an error while it is
// created, and a picture of it for review.
#include <gtest/gtest.h>
#include <utime.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/exceptions.h"
#include "executables/versioninfo.h"
#include "fakedialogs.h"
#include "gui/aboutdialog.h"
#include "gui/mainwindow.h"
#include "modalguard.h"
#include "os/clock.h"
#include "support/clocks.h"
#include "support/versionblocks.h"
#include "tools/versionblockwriter.h"

using pelliwick::gui::AboutDialog;
using pelliwick::gui::AboutSources;
using pelliwick::gui::MainWindow;
using pelliwick::test::FixedOffsetClock;

// Failures show texts as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

namespace fx = pelliwick::testing;

// A moment in UTC, with month and day counted from 1. The default of noon keeps the date the same
// under the one-hour offsets used here; a case near midnight gives its own hour and minute.
struct Day {
    int year;
    int month;
    int day;
    int hour = 12;
    int minute = 0;
};

// Sets access and modification time together. The assertion needs a void function, and a failure
// leaves this function alone: the calling test goes on with the old time.
void setModified(const std::string& path, const Day& when) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 5 March 2003 is stored as 103, 2, 5.
    tm.tm_year = when.year - 1900;
    tm.tm_mon = when.month - 1;
    tm.tm_mday = when.day;
    tm.tm_hour = when.hour;
    tm.tm_min = when.minute;
    // timegm reads the fields as UTC where mktime would apply the machine's zone, so the expected
    // dates don't depend on where the tests run.
    const std::time_t utc = timegm(&tm);
    const utimbuf times{utc, utc};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The offset is in seconds, positive where local time is ahead of UTC. The path is captured by
// value, as the returned function is called after this argument may be gone.
AboutSources sourcesFor(const std::string& path, const QString& separator = "/",
                        std::int64_t offset = 0) {
    return {[path] { return path; }, std::make_shared<FixedOffsetClock>(offset), separator};
}

// The main window is a member, so it outlives the boxes that tests create on the stack as its
// children. Such a box takes itself off its parent when destroyed and is not deleted a second
// time.
class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        // The box takes its product name from this caption.
        mainWindow.setWindowTitle("Pelliwick");
        mainWindow.setGeometry(100, 80, 500, 400);
    }

    // An executable whose version block is made the way the build makes ours, carrying
    // `fileVersion`; with nothing, an ELF file without any block.
    std::string executable(const std::optional<std::string>& fileVersion, const Day& when) {
        // The same path each time: a second call in one test replaces the file that the first one
        // made.
        const std::string path = temp / "pelliwick";
        // A block is built even when no version is given, from an empty text. It then goes to
        // elfObject under the name .data.other, and the version line is expected to read 0.0.0.
        const fx::Bytes block =
            pelliwick::buildVersionBlock(fx::blockLayout(fileVersion.value_or("")));
        const fx::Bytes elf = fileVersion
                                  ? fx::elfObject(temp, block, "elf64-x86-64")
                                  : fx::elfObject(temp, block, "elf64-x86-64", ".data.other");
        fx::writeBytes(path, elf);
        // Comes after the write, which would set the modification time to now.
        setModified(path, when);
        return path;
    }

    // Opens the box as Help > About does; `whileOpen` sees it shown and must close it.
    void openAbout(const AboutSources& sources,
                   const std::function<void(AboutDialog&)>& whileOpen) {
        // Tells a box that was examined from a callback that never ran; without it a test whose
        // checks were all skipped would pass.
        bool seen = false;
        // Queued before the box opens because showAboutDialog doesn't return until the box is
        // closed. The timer fires inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            // Null both when no modal widget is open and when the open one is something other than
            // the About box.
            auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
            if (about == nullptr) {
                ADD_FAILURE() << "no About box is open";
                return;
            }
            seen = true;
            whileOpen(*about);
        });
        // Never leave a test hanging on a box that stayed open.
        const ModalGuard guard("the About box did not close");
        // Blocks until whileOpen has closed the box, so the locals captured by reference above are
        // still alive when the callback uses them.
        pelliwick::gui::showAboutDialog(&mainWindow, dialogs, sources);
        EXPECT_TRUE(seen);
    }

    fx::TempDir temp;
    FakeDialogs dialogs;
    QWidget mainWindow;
};

// One row of the version line table. The expected text is the whole label, including the four
// spaces before the date, which stay when there is no date to show.
struct VersionLineCase {
    const char* name;
    std::optional<std::string> fileVersion;
    Day written;
    const char* separator;
    std::int64_t utcOffset;
    const char* expected;
};

// The first three numbers of the version are shown, and the date as month, day and year without
// leading zeros, whatever the separator.
TEST_F(AboutTest, VersionLineShowsNumbersAndLocalFileDate) {
    // DOS dates keep the year in seven bits counted from 1980, so they end at 1980 + 127 = 2107,
    // and a year outside that range leaves the date empty. The range applies to local time: 1
    // January 1980 0:30 UTC less 3600 seconds is 31 December 1979 23:30, so no date. Likewise 5
    // March 23:30 plus 3600 seconds is 6 March 0:30.
    const VersionLineCase cases[] = {
        {"our release", "1.0.1.9", {2003, 3, 5}, "/", 0, "Version 1.0.1    3/5/2003"},
        {"dot separator", "1.0.1.9", {2003, 3, 5}, ".", 0, "Version 1.0.1    3.5.2003"},
        {"two-digit month and day",
         "1.0.1.9",
         {2026, 12, 28},
         "-",
         0,
         "Version 1.0.1    12-28-2026"},
        {"no version information", std::nullopt, {2003, 3, 5}, "/", 0, "Version 0.0.0    3/5/2003"},
        {"short version text", "2.5", {2003, 3, 5}, "/", 0, "Version 2.0.0    3/5/2003"},
        {"five parts", "1.2.3.4.5", {2003, 3, 5}, "/", 0, "Version 1.2.3    3/5/2003"},
        {"not numbers", "1, 0, 1, 9", {2003, 3, 5}, "/", 0, "Version 0.0.0    3/5/2003"},
        {"negative number", "-1.2.3.4", {2003, 3, 5}, "/", 0, "Version -1.2.3    3/5/2003"},
        {"written before 1980", "1.0.1.9", {1975, 6, 1}, "/", 0, "Version 1.0.1    "},
        {"last day of the DOS years",
         "1.0.1.9",
         {2107, 12, 31},
         "/",
         0,
         "Version 1.0.1    12/31/2107"},
        {"after the DOS years", "1.0.1.9", {2108, 1, 1}, "/", 0, "Version 1.0.1    "},
        {"local date is the next day",
         "1.0.1.9",
         {2003, 3, 5, 23, 30},
         "/",
         3600,
         "Version 1.0.1    3/6/2003"},
        {"local date is the day before",
         "1.0.1.9",
         {2003, 3, 5, 0, 30},
         "/",
         -3600,
         "Version 1.0.1    3/4/2003"},
        {"local time before 1980 though UTC is not",
         "1.0.1.9",
         {1980, 1, 1, 0, 30},
         "/",
         -3600,
         "Version 1.0.1    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = executable(c.fileVersion, c.written);
        AboutDialog about(&mainWindow, dialogs, sourcesFor(path, c.separator, c.utcOffset));
        EXPECT_EQ(about.version->text(), c.expected);
        // The label is resized to its text, whose length differs from case to case.
        EXPECT_EQ(about.version->size(), about.version->sizeHint());
    }
    // Unreadable versions and dates out of range are ordinary results here, not errors to report.
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// A file that isn't there gives the same line as one with neither version nor usable date, and no
// error message. A path that cannot be determined at all is different: see
// ErrorWhileCreatingIsShownAndTheBoxStillOpens.
TEST_F(AboutTest, MissingExecutableShowsZerosAndNoDate) {
    AboutDialog about(&mainWindow, dialogs, sourcesFor(temp / "gone"));
    EXPECT_EQ(about.version->text(), "Version 0.0.0    ");
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(AboutTest, RunningProgramIsShownByDefault) {
    // The test program carries no version block; its own date is shown with the system's separator.
    const AboutSources system = AboutSources::system();
    EXPECT_EQ(system.dateSeparator, pelliwick::gui::dateSeparatorOf(QLocale::system()));
    const auto date = pelliwick::fileDate(system.executablePath());
    // Must hold before the date is dereferenced below.
    ASSERT_TRUE(date.has_value());
    const QString& sep = system.dateSeparator;
    // No sources are passed, so the constructor's default is what is tested.
    AboutDialog about(&mainWindow, dialogs);
    EXPECT_EQ(about.version->text(), "Version 0.0.0    " + QString::number(date->month) + sep +
                                         QString::number(date->day) + sep +
                                         QString::number(date->year));
}

// One punctuation character is expected even where the format has more around it: "yyyy. MM. dd."
// gives "." without the space. A format without punctuation between its parts falls back to "/".
TEST(AboutDateSeparator, TakenFromTheLocaleShortDateFormat) {
    const struct {
        const char* locale;
        const char* separator;
    } cases[] = {
        {"en_US", "/"},  // M/d/yy
        {"de_DE", "."},  // dd.MM.yy
        {"sv_SE", "-"},  // yyyy-MM-dd
        {"hu_HU", "."},  // yyyy. MM. dd.
        {"bg_BG", "."},  // d.MM.yy 'г'.
        {"ar_EG", "/"},  // right-to-left marks around the slashes
        {"C", "/"},      // d MMM yyyy: the month in words, no separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pelliwick::gui::dateSeparatorOf(QLocale(c.locale)), c.separator) << c.locale;
    }
}

// The caption is read when the box is created, so a box made after a change of title shows the new
// one.
TEST_F(AboutTest, ProductNameIsTheMainWindowCaptionWhenCreated) {
    // A real main window, where the fixture has a plain widget: its own caption is part of what is
    // checked. Declared before both boxes, it is destroyed after them.
    MainWindow form(dialogs, nullptr, MainWindow::Lifecycle::WidgetsOnly);
    const std::string path = executable("1.0.1.9", {2003, 3, 5});
    AboutDialog first(&form, dialogs, sourcesFor(path));
    EXPECT_EQ(first.productName->text(), "Pelliwick");
    EXPECT_EQ(first.parentWidget(), &form);

    // A caption that looks like markup. With QLabel's automatic format detection it would be drawn
    // as bold text and "&amp;" as "&", hence the check for plain text below.
    form.setWindowTitle("Pelliwick <b>&amp;</b>");
    AboutDialog second(&form, dialogs, sourcesFor(path));
    EXPECT_EQ(second.productName->text(), "Pelliwick <b>&amp;</b>");
    EXPECT_EQ(second.productName->textFormat(), Qt::PlainText);
}

TEST_F(AboutTest, ControlsAndLayout) {
    AboutDialog about(&mainWindow, dialogs, sourcesFor(executable("1.0.1.9", {2003, 3, 5})));
    EXPECT_EQ(about.windowTitle(), "About");
    // Equal minimum and maximum sizes mean the user cannot resize the box.
    EXPECT_EQ(about.minimumSize(), QSize(326, 219));
    EXPECT_EQ(about.maximumSize(), QSize(326, 219));
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    // QFont returns the family that was asked for, not the one found, so this passes on a system
    // without that font.
    EXPECT_EQ(about.font().family(), "MS Sans Serif");
    // Set in pixels, so that the fixed positions below suit the text at any screen resolution; a
    // font set in points would return -1 here.
    EXPECT_EQ(about.font().pixelSize(), 11);

    // Positions are relative to the parent. The panel ends at 8 + 177 = 185, three pixels above
    // the button at 188.
    const struct {
        QWidget* control;
        const char* name;
        QWidget* parent;
        QRect geometry;
    } fixedPlaces[] = {
        {about.panel, "Panel1", &about, {8, 8, 313, 177}},
        {about.programIcon, "programIcon", about.panel, {2, 8, 111, 116}},
        {about.okButton, "okButton", &about, {143, 188, 75, 25}},
        {about.madeForLine, "Label1", about.panel, {8, 152, 277, 13}},
    };
    for (const auto& c : fixedPlaces) {
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->parentWidget(), c.parent) << c.name;
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.name;
    }

    // The name, the version line and the two lines about the project stand in one column right of
    // the logo, one under the other with even gaps (none left under a name of one line), each
    // whole within the panel, all above the line at the bottom.
    const QRect room = about.panel->contentsRect().adjusted(0, 0, -4, 0);
    const QList<QLabel*> column{about.productName, about.version, about.copyright, about.comments};
    // Entry i - 1 is the gap between label i - 1 and label i, so there is one entry fewer than
    // labels.
    const QList<int> gaps{8, 8, 0};
    EXPECT_EQ(about.productName->y(), 16);
    for (int i = 0; i < column.size(); ++i) {
        QLabel* label = column.at(i);
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->parentWidget(), about.panel);
        EXPECT_EQ(label->x(), 120);
        EXPECT_GT(label->x(), about.programIcon->geometry().right());
        EXPECT_LE(label->geometry().right(), room.right());
        EXPECT_LT(label->geometry().bottom(), about.madeForLine->y());
        if (i > 0) {
            // QRect's bottom is the last row inside the label, hence the 1. A name at 16 that is
            // 13 high ends at row 28, and with a gap of 8 the version line starts at 37.
            EXPECT_EQ(label->y(), column.at(i - 1)->geometry().bottom() + 1 + gaps.at(i - 1));
        }
    }
    EXPECT_EQ(about.version->size(), about.version->sizeHint());
    // The name's height follows from how its text wraps, so a long caption pushes the lines below
    // it down.
    EXPECT_EQ(about.productName->height(),
              about.productName->heightForWidth(about.productName->width()));
    EXPECT_EQ(about.comments->objectName(), "comments");

    // The fixed texts fit their boxes whole in the font they get here.
    for (QLabel* label : {about.productName, about.copyright, about.comments, about.madeForLine}) {
        EXPECT_TRUE(label->wordWrap()) << label->objectName().toStdString();
        // The height that the wrapped text needs at the label's width must not exceed the label's
        // own height, or the last line would be cut off. The version line is checked by its size
        // hint instead.
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    EXPECT_TRUE(about.productName->font().bold());
    EXPECT_EQ(about.copyright->text(), "Copyright \u00A9 2026 The Pelliwick developers");
    EXPECT_FALSE(about.comments->text().contains("://"));
    EXPECT_FALSE(about.madeForLine->text().contains("://"));

    EXPECT_EQ(about.panel->frameShape(), QFrame::Box);
    EXPECT_EQ(about.panel->frameShadow(), QFrame::Sunken);
    // A sunken box is drawn with two lines, so a line width of 1 makes a frame of 2.
    EXPECT_EQ(about.panel->frameWidth(), 2);
    EXPECT_TRUE(about.programIcon->hasScaledContents());
    // A picture that cannot be loaded gives a null pixmap without any error.
    EXPECT_FALSE(about.programIcon->pixmap().isNull()) << "the logo did not load";

    EXPECT_EQ(about.okButton->text(), "OK");
    EXPECT_TRUE(about.okButton->isDefault());
}

TEST_F(AboutTest, EachOpeningIsAFreshModalBoxCentredOverTheMainWindow) {
    mainWindow.show();
    const std::string path = executable("1.0.1.9", {2003, 3, 5});
    // Becomes null when the box is destroyed, which shows that closing deletes it and does not
    // merely hide it.
    QPointer<AboutDialog> first;
    openAbout(sourcesFor(path), [&](AboutDialog& about) {
        first = &about;
        EXPECT_TRUE(about.isVisible());
        EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(about.parentWidget(), &mainWindow);
        // Centres are whole pixels, so halving odd sizes can put them off by one in each
        // direction; a distance of 2 allows for that.
        const QPoint offset = about.frameGeometry().center() - mainWindow.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
        EXPECT_EQ(about.version->text(), "Version 1.0.1    3/5/2003");
        about.okButton->click();
    });
    EXPECT_TRUE(first.isNull()) << "the box outlived its closing";

    // The next opening reads the file again.
    setModified(path, {2004, 7, 14});
    openAbout(sourcesFor(path), [&](AboutDialog& about) {
        EXPECT_EQ(about.version->text(), "Version 1.0.1    7/14/2004");
        about.okButton->click();
    });
    // Boxes are children of the main window: one that was hidden but not deleted would still be
    // found here.
    EXPECT_TRUE(mainWindow.findChildren<AboutDialog*>().isEmpty());
}

// Enter is sent to the box itself, not to the button, so it works through the default button.
TEST_F(AboutTest, OkEnterAndTheCloseBoxAllCloseAndDestroyIt) {
    const std::string path = executable("1.0.1.9", {2003, 3, 5});
    const struct {
        const char* name;
        std::function<void(AboutDialog&)> close;
    } ways[] = {
        {"OK", [](AboutDialog& about) { QTest::mouseClick(about.okButton, Qt::LeftButton); }},
        {"Enter", [](AboutDialog& about) { QTest::keyClick(&about, Qt::Key_Return); }},
        {"close box", [](AboutDialog& about) { about.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QPointer<AboutDialog> opened;
        openAbout(sourcesFor(path), [&](AboutDialog& about) {
            opened = &about;
            way.close(about);
        });
        EXPECT_TRUE(opened.isNull());
    }
}

TEST_F(AboutTest, ErrorWhileCreatingIsShownAndTheBoxStillOpens) {
    AboutSources failing = sourcesFor(temp / "unused");
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and would not fit a function returning a string.
    failing.executablePath = []() -> std::string {
        throw pelliwick::EFOpenError("Cannot open file /proc/self/exe");
    };
    bool shown = false;
    openAbout(failing, [&](AboutDialog& about) {
        shown = true;
        // The error has been shown by the time the box is open, not after it closes.
        EXPECT_EQ(dialogs.errors, QStringList{"Cannot open file /proc/self/exe"});
        // The four spaces that follow the numbers for a missing file are absent here.
        EXPECT_EQ(about.version->text(), "Version 0.0.0");
        about.okButton->click();
    });
    EXPECT_TRUE(shown);
    // Closing the box adds no second message.
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(AboutTest, RenderedForReview) {
    const std::string path = executable("1.0.1.9", {2003, 3, 5});
    AboutDialog about(&mainWindow, dialogs, sourcesFor(path));
    about.show();
    // Waits until the window system has shown the window, so that the picture is taken of a box in
    // its final state.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QPixmap picture = about.grab();
    // The picture is in device pixels: on a screen with a ratio of 2 it is 652 by 438, which
    // divides back to 326 by 219.
    ASSERT_EQ(picture.size() / picture.devicePixelRatio(), QSize(326, 219));
    // Goes to the build folder under a fixed name, so each run replaces the last picture.
    const QString file = QStringLiteral(PELLIWICK_BINARY_DIR "/about-dialog.png");
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    about.close();
}

}  // namespace
