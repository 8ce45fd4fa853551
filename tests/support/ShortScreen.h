#pragma once

#include <QSize>
#include <QString>

namespace wisp::test {

// The height of the panel a laptop's desktop keeps: the windows are placed
// in the screen less it.
constexpr int kPanelHeight = 34;

// Runs the tests `filter` names of the test program `program` (beside this
// one) on an offscreen screen of `screen`'s width and its height less the
// panel (the platform's screens have no panels, so the screen is the work
// area), with WISP_SCREEN_AREA naming that area ("<w>x<h>"); pictures go to
// "<screenshotDir>/<w>x<h>". A test failure when they fail or do not end
// within four minutes (budgetMs of them).
void runOnScreen(const QString& program, const QString& filter, const QSize& screen);

} // namespace wisp::test
