// label: polish
// The restore window at its own size with everything it can show (a
// description and the password field): the buttons and the warning above
// them stay in view, in every language of the screenshots.
#include "ui/timeline/RestoreConfirmationView.h"

#include "fakes/FakeNotificationCenter.h"
#include "restore/RestoreTestSupport.h"
#include "store/LanguageManager.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// One manager serves three views in turn, one per language; no button is clicked, so the test
// checks layout alone and starts no restore.
TEST(RestoreWindowLayout, ButtonsAndWarningShowWithADescriptionAndThePassword)
{
    FakeRestoreEnvironment env;
    FakeNotificationCenter notifications;
    RollbackManager::Dependencies deps;
    deps.environment = &env;
    deps.notifications = &notifications;
    deps.historyDirectory = env.directory;
    RollbackManager manager(deps);
    const QString folder = TestEnvironment::makeTempDir("restore-layout") + "/App";
    // The name carries a description: four detail lines.
    const ProjectSnapshot snapshot =
        snapshotOf("App", folder, folder + "/../App v1.3_2026-03-16_0900_before the big login refactor.zip");
    // Without a description the window would have less to fit, and the checks below could pass
    // without testing the full case.
    ASSERT_TRUE(snapshot.description.has_value());

    for (const char* language : {"English", "Deutsch", "中文 (简体)"}) {
        // Set before the view is built, so that its texts are created in this language.
        LanguageManager::shared().setLanguage(QString::fromUtf8(language));
        RestoreConfirmationView view(manager, snapshot, /*encrypted=*/true);
        view.resize(RestoreConfirmationView::windowWidth, RestoreConfirmationView::windowHeight);
        view.show();
        // Positions are read only after the show and layout events have run; earlier geometry
        // could be stale.
        processPendingEvents();

        for (const char* name : {"cancelButton", "restoreButton"}) {
            auto* button = view.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(view.rect().contains(QRect(button->mapTo(&view, QPoint()), button->size())))
                << language << ": " << name << " cut off";
        }
        auto* scroll = view.findChild<QScrollArea*>();
        const auto labels = view.findChildren<QLabel*>();
        // Found by its translated text, so the lookup must run while the view's language is still
        // set.
        const auto warning = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text() == localized(QStringLiteral("rollback_confirm_warning"));
        });
        ASSERT_NE(warning, labels.end());
        // Measured against the viewport, not the scrolled content: in a viewport 300 pixels high,
        // a label 40 high at y 290 would end at 330 and fail.
        const QRect shown((*warning)->mapTo(scroll->viewport(), QPoint()), (*warning)->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << language << ": the warning is below the fold";
    }
    // The language manager is shared, so the last language would otherwise carry over into later
    // tests in this process.
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
}

} // namespace
