#pragma once

#include "app/ModalWindowController.h"
#include "triggers/HotKeyManager.h"
#include "ui/settings/HotKeyRecorderView.h"

#include "fakes/HotKeyFakeService.h"
#include "fakes/IdleHotKeyManager.h"
#include "support/TestEnvironment.h"
#include "support/ViewTestEnvironment.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace wisp::test {

// The keyboard-shortcuts page's world: real managers on private folders, a
// hot-key manager of its own over a fake service, and no secondary window
// before or after the test.
class HotKeyPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModalWindowController::resetForTesting();
        hotKeys = makeIdleHotKeyManager(service);
        views.env.hotKeyManager = hotKeys.get();
    }
    void TearDown() override { ModalWindowController::resetForTesting(); }

    // The recorder window a row's set button opens; null when none shows.
    static QPointer<HotKeyRecorderView> openRecorderWith(QPushButton* setButton)
    {
        QTest::mouseClick(setButton, Qt::LeftButton);
        HotKeyRecorderView* recorder = nullptr;
        waitUntil([&] {
            QWidget* window = ModalWindowController::shared().window();
            recorder = window ? window->findChild<HotKeyRecorderView*>() : nullptr;
            return recorder && recorder->isVisible();
        });
        return recorder;
    }

    ViewTestEnvironment views;
    HotKeyFakeService* service = nullptr;
    std::unique_ptr<HotKeyManager> hotKeys;
};

} // namespace wisp::test
