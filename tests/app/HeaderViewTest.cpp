// label: shell
// The popover's header in both looks.
#include "app/HeaderView.h"

#include "app/ThemeManager.h"
#include "platform/ColorScheme.h"

#include <QApplication>
#include <QImage>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// The largest brightness difference between the options button's glyph and
// the header behind it, as the header shows them.
int glyphContrast(HeaderView& header)
{
    const QImage image = header.grab().toImage();
    const QRect button = header.optionsButton()->geometry();
    const int background = qGray(image.pixel(button.left() - 2, button.center().y()));
    int contrast = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = button.left(); x <= button.right(); ++x)
            contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - background));
    }
    return contrast;
}

} // namespace

TEST(HeaderView, TheOptionsButtonStaysVisibleAcrossThemeSwitches)
{
    FixedColorScheme desktop{ColorSchemeSource::Scheme::Light};
    ThemeManager::resetForTesting(&desktop);
    HeaderView header(nullptr, nullptr, [] { return QStringLiteral("0 projects"); });
    header.show();
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark, ThemeMode::Light}) {
        ThemeManager::shared().setCurrentTheme(mode);
        QCoreApplication::processEvents();
        EXPECT_GT(glyphContrast(header), 80) << themeModeRawValue(mode).toStdString();
    }
    ThemeManager::resetForTesting();
}
