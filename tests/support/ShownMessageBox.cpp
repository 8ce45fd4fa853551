/*
 * Polls the application's top-level widgets while the event loop runs; when several boxes are
 * visible, the last one listed is returned.
 */
#include "support/ShownMessageBox.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>

namespace wisp::test {

QMessageBox* waitForShownMessageBox()
{
    QMessageBox* shown = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                shown = box;
        return shown != nullptr;
    });
    return shown;
}

} // namespace wisp::test
