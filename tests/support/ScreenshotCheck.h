#pragma once

#include <QString>

class QWidget;

namespace wisp::test {

// Where screenshots go: $WISP_SCREENSHOT_DIR, else a folder under the test's root.
QString screenshotDir();
// Fails the test on a visible text that is a raw key, is cut off, or has a
// character the font cannot draw.
void expectNoRawKeysOrClipping(QWidget* root, const QString& where);

} // namespace wisp::test
