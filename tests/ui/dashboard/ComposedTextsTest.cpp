// label: polish
// Texts put together from pieces read as one phrase in every language: a
// batch's finished state on its own, a relative time after a label, and a
// goal ring that draws no progress it does not show.
#include "ui/dashboard/SessionGoalRing.h"
#include "ui/dashboard/TodaysSessionModel.h"

#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

#include "support/TestEnvironment.h"

#include <QImage>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

class ComposedTextsTest : public ::testing::Test {
protected:
    void TearDown() override { LanguageManager::shared().setLanguage(QStringLiteral("English")); }
};

TEST_F(ComposedTextsTest, ReadAsOnePhraseInEachLanguage)
{
    const QDateTime now(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());
    Project project;
    project.name = QStringLiteral("Shop");
    const struct {
        const char* language;
        const char* backingUp;    // a batch on the project "Shop"
        const char* finished;     // the batch's end
        const char* lastActivity; // changed 30 s ago
    } cases[] = {
        {"English", "Backing up Shop", "Completed", "Changed: Just now"},
        {"Deutsch", "Shop wird gesichert", "Abgeschlossen", "Geändert: Gerade eben"},
        {"中文 (简体)", "正在备份 Shop", "已完成", "改动：刚刚"},
    };
    for (const auto& c : cases) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(c.language));
        EXPECT_EQ(TodaysSessionModel::backupProgressLine(QStringLiteral("Shop")), QString::fromUtf8(c.backingUp));
        // The manager reports the finished state in place of a project: it
        // is shown alone, not as "Backing up Completed".
        EXPECT_EQ(TodaysSessionModel::backupProgressLine(localized(QStringLiteral("completed_status"))),
                  QString::fromUtf8(c.finished));
        const TodayProjectTexts texts = TodayProjectTexts::of(project, now.addSecs(-30), now);
        EXPECT_EQ(texts.lastActivity.value_or(QString()), QString::fromUtf8(c.lastActivity)) << c.language;
    }
}

TEST(SessionGoalRingLook, DrawsNoArcBelowOnePercent)
{
    const auto picture = [](double progress) {
        SessionGoalRing ring;
        ring.setProgress(progress);
        ring.setTexts(QStringLiteral("0h 0m"), QString(), QString());
        return ring.grab().toImage();
    };
    const QImage empty = picture(0.0);
    // 10 s of a 6 h goal shows "0 %": no dot of arc at the top either.
    EXPECT_EQ(picture(10.0 / 21600.0), empty);
    EXPECT_EQ(picture(0.0099), empty);
    EXPECT_NE(picture(0.01), empty);
}

} // namespace
