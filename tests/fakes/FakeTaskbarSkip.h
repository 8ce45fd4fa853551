#pragma once

#include "platform/TaskbarSkip.h"

#include <QList>
#include <QWindow>

namespace wisp::test {

// Records each window asked to be left out of the taskbar and the pager, and
// whether it was on screen (exposed) by then.
class FakeTaskbarSkip final : public TaskbarSkip {
public:
    struct Ask {
        QWindow* window;
        bool exposed;
    };
    QList<Ask> asks;

    void skipTaskbarAndPager(QWindow* window) override { asks << Ask{window, window->isExposed()}; }
};

} // namespace wisp::test
