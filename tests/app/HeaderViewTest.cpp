// label: shell
// The popover's header: its options menu within a screen reader's reach, in both looks.
#include "app/HeaderView.h"

#include "app/HeaderMenu.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// The largest brightness difference between the options button's glyph and
// the header behind it, as the header shows them.
int glyphContrast(HeaderView& header)
{
    // The button's geometry is in its parent's coordinates and is used here as image coordinates,
    // which holds while the header is that parent and the grab has one image pixel per widget
    // pixel.
    const QImage image = header.grab().toImage();
    const QRect button = header.optionsButton()->geometry();
    // Sampled two pixels left of the button at mid height, so that spot must show plain header and
    // no other drawing.
    const int background = qGray(image.pixel(button.left() - 2, button.center().y()));
    int contrast = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        // The absolute difference serves both looks: a glyph of 60 on 240 gives 180, one of 220 on
        // 30 gives 190.
        for (int x = button.left(); x <= button.right(); ++x)
            contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - background));
    }
    return contrast;
}

} // namespace

TEST(HeaderView, TheOptionsButtonStaysVisibleAcrossThemeSwitches)
{
    FixedColorScheme desktop{ColorSchemeSource::Scheme::Light};
    // The manager is handed a pointer to this local, so the last line resets it again while
    // `desktop` still exists.
    ThemeManager::resetForTesting(&desktop);
    HeaderView header(nullptr, nullptr, [] { return QStringLiteral("0 projects"); });
    header.show();
    // One header lives through all three switches, and the return to light catches a glyph that
    // adapts only once.
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark, ThemeMode::Light}) {
        ThemeManager::shared().setCurrentTheme(mode);
        QCoreApplication::processEvents();
        EXPECT_GT(glyphContrast(header), 80) << themeModeRawValue(mode).toStdString();
    }
    ThemeManager::resetForTesting();
}

TEST(HeaderView, AScreenReaderOpensTheOptionsMenuAndPressesQuit)
{
    int quits = 0;
    // Declared before the header, which gets its address, so it is destroyed after it.
    HeaderMenu entries({.quit = [&] { ++quits; }});
    HeaderView header(nullptr, &entries, [] { return QStringLiteral("0 projects"); });
    header.show();
    QAccessibleActionInterface* button =
        QAccessible::queryAccessibleInterface(header.optionsButton())->actionInterface();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press has to return with the menu still open, since the steps below run while it shows.
    button->doAction(QAccessibleActionInterface::pressAction());
    QMenu* menu = header.optionsMenu();
    ASSERT_TRUE(menu->isVisible());

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
    QAccessibleInterface* quit = nullptr;
    // The entry is found by its accessible name, so this relies on the English text.
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->text(QAccessible::Name) == "Quit")
            quit = list->child(i);
    }
    ASSERT_NE(quit, nullptr);
    quit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(menu->isVisible()); // not left open over the popover, holding the keyboard
}
