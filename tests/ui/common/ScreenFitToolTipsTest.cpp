// label: windows_stay
// A tooltip is whole on the screen: a long name breaks into lines of a
// readable width, or of the screen's width where that would be too tall, a
// text taller than the screen gives way in its middle, and the tooltip lies
// inside the screen wherever the pointer is; its text shows as written.
#include "ui/common/ScreenFitToolTips.h"

#include "ui/common/SelectableText.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"
#include "ui/common/Fonts.h"

#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

struct ShownTip {
    // The frame in global coordinates, so it can be compared with the screen's rectangle directly.
    QRect geometry;
    QString text; // as the reader sees it, lines joined by '\n'
};

// The tooltip on screen, once shown.
std::optional<ShownTip> shownTip()
{
    // Qt's tooltip label is a private class, so it can only be found by its class name among the
    // top-level windows. A hidden label may still exist, hence the visibility check.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The tooltip may hold rich text; reading it as HTML and back to plain text turns its line
        // breaks and escaped characters into what is seen.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return ShownTip{widget->frameGeometry(), QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText()};
    }
    return std::nullopt;
}

// What `widget` shows when the pointer rests at `at` (its own coordinates).
std::optional<ShownTip> hover(QWidget* widget, QPoint at)
{
    QToolTip::hideText();
    // The event is sent by hand, so no real pointer has to rest over the widget. It carries the
    // same point twice, in the widget's coordinates and in global ones.
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    std::optional<ShownTip> tip;
    // The condition stores each look in tip, so the tip that ended the wait is the one returned;
    // if time runs out, tip is empty.
    waitUntil([&] { return (tip = shownTip()).has_value(); }, 2000);
    return tip;
}

QString withoutSpaces(QString text)
{
    // Wrapping may change the white space, so both sides are stripped of it and only the
    // characters that must survive are compared.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

int widestLine(const QString& text)
{
    int widest = 0;
    // Measured in pixels of the tooltip's own font, as a count of characters would say little
    // about width when "W" and a Chinese character differ.
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, QFontMetrics(QToolTip::font()).horizontalAdvance(line));
    return widest;
}

struct ScreenFitToolTipsTest : ::testing::Test {
    // Installed once for the whole suite, since it acts on the application and not on one widget.
    static void SetUpTestSuite() { ScreenFitToolTips::installForApplication(); }
    // The tooltip is shared by the application, so one left open could be taken for the next
    // test's.
    void TearDown() override { QToolTip::hideText(); }

    QRect screen = QGuiApplication::primaryScreen()->geometry();
};

// 435 characters without a space, in runs of 300 and 120, so wrapping at spaces alone could not
// make it fit.
const QString kDeepName = QStringLiteral("src/") + QString(300, QLatin1Char('W')) + QStringLiteral("/") +
                          QString(120, QChar(0x6F22)) + QStringLiteral("/notes.txt");

} // namespace

TEST_F(ScreenFitToolTipsTest, ALongTextBreaksIntoLinesInsideTheScreenWhereverThePointerIs)
{
    struct Case {
        const char* what;
        QString text;
        bool shortened; // taller than the screen: its middle gives way
    };
    QString tall;
    for (int i = 0; i < 400; ++i)
        tall += QStringLiteral("line %1 of a very long list of files that were left behind\n").arg(i);
    const Case cases[] = {
        {"a reason naming a deep entry", QStringLiteral("Could not restore \"%1\": the disk is full.").arg(kDeepName),
         false},
        {"one name with no space in it", QString(900, QLatin1Char('m')), false},
        {"a text taller than the screen", tall.trimmed(), true},
    };
    QWidget widget;
    // The widget is given the screen's rectangle so that the points below can reach its edges.
    widget.setGeometry(screen);
    widget.show();
    for (const Case& c : cases) {
        widget.setToolTip(c.text);
        // Near the top left corner, the right edge and the bottom edge: at the last two, a tooltip
        // placed below and to the right of the pointer would run off the screen.
        for (const QPoint at : {QPoint(4, 4), QPoint(screen.width() - 4, screen.height() / 2),
                                QPoint(screen.width() / 2, screen.height() - 4)}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
            const auto tip = hover(&widget, at);
            ASSERT_TRUE(tip);
            EXPECT_TRUE(screen.contains(tip->geometry))
                << tip->geometry.x() << "," << tip->geometry.y() << " " << tip->geometry.width() << "x"
                << tip->geometry.height();
            // More than one break means at least three lines.
            EXPECT_GT(tip->text.count(QLatin1Char('\n')), 1);
            EXPECT_LE(widestLine(tip->text), c.shortened ? screen.width() : ScreenFitToolTips::kReadableWidth);
            if (c.shortened) {
                // The ellipsis stands on a line of its own, and the two checks after it require
                // the first and the last line to be kept whole.
                EXPECT_TRUE(tip->text.contains(QStringLiteral("\n…\n")));
                EXPECT_TRUE(tip->text.startsWith(QStringLiteral("line 0 ")));
                EXPECT_TRUE(tip->text.endsWith(QStringLiteral("line 399 of a very long list of files that were left behind")));
            } else {
                EXPECT_EQ(withoutSpaces(tip->text), withoutSpaces(c.text)); // every character, in order
            }
        }
    }
}

TEST_F(ScreenFitToolTipsTest, AShortTextShowsAsWrittenEvenWhereItLooksLikeMarkup)
{
    QWidget widget;
    widget.resize(200, 100);
    widget.show();
    // The tags and "&amp;" must appear letter by letter, neither rendered nor decoded, and the
    // line break in the last text must stay.
    for (const QString& text : {QStringLiteral("Edit project"), QStringLiteral("<b>draft</b> & R&D &amp; more"),
                                QStringLiteral("Shortcut\nRefused: another program holds it")}) {
        SCOPED_TRACE(text.toStdString());
        widget.setToolTip(text);
        const auto tip = hover(&widget, QPoint(10, 10));
        ASSERT_TRUE(tip);
        // Compared exactly, white space included, because a short text has no need to wrap.
        EXPECT_EQ(tip->text, text);
        EXPECT_EQ(widget.toolTip(), text); // what assistive technology reads stays whole
    }
}

TEST_F(ScreenFitToolTipsTest, ARowsTooltipAndATextViewsTooltipFitToo)
{
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("notes.txt"));
    item->setToolTip(QStringLiteral("/home/user/") + kDeepName);
    model.appendRow(item);
    model.appendRow(new QStandardItem(QStringLiteral("no tooltip")));
    QListView list;
    list.setModel(&model);
    list.resize(300, 200);
    // Flush with the right edge of the screen, where a long tooltip has the least room.
    list.move(screen.width() - 300, 0);
    list.show();
    // Lets the list lay itself out before the row's rectangle is read.
    QApplication::processEvents();
    const QRect row = list.visualRect(model.index(0, 0));
    // An item view receives its help events on the viewport, and visualRect is in the viewport's
    // coordinates too.
    const auto tip = hover(list.viewport(), row.center());
    ASSERT_TRUE(tip);
    EXPECT_TRUE(screen.contains(tip->geometry));
    EXPECT_EQ(withoutSpaces(tip->text), withoutSpaces(item->toolTip()));

    // A row without one shows none.
    QToolTip::hideText();
    // Not sent through hover(), which waits for a tooltip to appear and would use up its whole
    // timeout here.
    QHelpEvent help(QEvent::ToolTip, list.visualRect(model.index(1, 0)).center(),
                    list.viewport()->mapToGlobal(list.visualRect(model.index(1, 0)).center()));
    QApplication::sendEvent(list.viewport(), &help);
    EXPECT_TRUE(waitUntil([] { return !shownTip(); }, 2000));

    // A selectable text shortened to its room shows its whole text, the help
    // asked of the view it draws in.
    SelectableText text;
    // Room is made for a short sentence only, so the long one set next has to be shortened.
    text.setRoomFor({QStringLiteral("Could not restore \"x\".")});
    // The part starts at 19, just after the 18 characters of "Could not restore " and the opening
    // quote, and covers exactly the name.
    text.setText(QStringLiteral("Could not restore \"%1\".").arg(kDeepName), SelectableText::Part{19, kDeepName.size()});
    text.resize(300, text.heightForWidth(300));
    text.show();
    // Without this the check below could pass on a text that was never cut.
    ASSERT_TRUE(text.isShortened());
    const auto whole = hover(text.viewport(), QPoint(5, 5));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(screen.contains(whole->geometry));
    EXPECT_EQ(withoutSpaces(whole->text), withoutSpaces(text.text()));
}

TEST_F(ScreenFitToolTipsTest, ItsTextIsReadableInBothThemesAndInChinese)
{
    FixedColorScheme desktop(ColorSchemeSource::Scheme::Light);
    ThemeManager::resetForTesting(&desktop);
    Fonts::applyApplicationFont(QStringLiteral("zh-Hans"));
    QWidget widget;
    widget.resize(300, 100);
    widget.show();
    widget.setToolTip(QStringLiteral("无法恢复“%1”：磁盘已满。").arg(kDeepName));
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeManager::shared().setCurrentTheme(mode);
        QToolTip::hideText();
        // The tooltip from the previous round must be gone first, or hover() could accept one
        // drawn in the other theme.
        ASSERT_TRUE(waitUntil([] { return !shownTip(); }, 2000));
        ASSERT_TRUE(hover(&widget, QPoint(10, 10)));
        // The label itself is needed here, for its colours and its picture; shownTip() hands back
        // only its frame and text.
        QWidget* label = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                label = w;
        ASSERT_NE(label, nullptr);
        expectReadableContrast(label, QStringLiteral("tooltip ") + themeModeRawValue(mode));
        // The theme's name is part of the file name, so the two rounds don't overwrite each
        // other's picture.
        EXPECT_TRUE(label->grab().save(screenshotDir() + QStringLiteral("/tooltip-long-name-zh-") + themeModeRawValue(mode) + ".png"));
    }
    Fonts::applyApplicationFont(QStringLiteral("en"));
    // The font and the theme manager are shared by the application, so both are set back; desktop,
    // passed above by address, ends with this test.
    ThemeManager::resetForTesting();
}
