// label: dashboard_view
#include "store/LanguageManager.h"
#include "ui/common/RelativeTime.h"
#include "ui/dashboard/TodaysSessionModel.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include "support/TestEnvironment.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wisp;

namespace {

// Checks the logic behind the session card without building a widget. Static functions are run
// through tables of inputs and expected results, while the banner and the statistics are asked of
// a model that was first given projects, folder dates or a latest backup. The current time is
// mostly passed in, usually as this fixed noon in UTC, so results do not drift with the wall
// clock; the start time test sets the clock's time zone instead. The last test covers the texts of
// a project's card.
const QDateTime kNow(QDate(2025, 3, 7), QTime(12, 0), QTimeZone::utc());

// Each call draws a new random id, so two projects with equal name and path are still different
// ones. By default a project is active and was never backed up.
ProjectPtr project(const QString& name, const std::optional<QString>& path, bool active = true,
                   const std::optional<QDateTime>& lastBackup = std::nullopt)
{
    auto p = std::make_shared<Project>();
    p->id = QUuid::createUuid();
    p->name = name;
    p->path = path;
    p->isActive = active;
    p->lastBackupDate = lastBackup;
    return p;
}

// Builds the expected text from the same localized format as the model, so the cases hold in
// whatever language is loaded.
QString hoursMinutes(qint64 hours, qint64 minutes)
{
    return format(localized("time_h_m_format"), hours, minutes);
}

QStringList names(const QList<ProjectPtr>& projects)
{
    QStringList out;
    for (const ProjectPtr& p : projects)
        out.append(p->name.value_or("?"));
    return out;
}

} // namespace

TEST(TodaysSessionModel, GoalProgressAndPercentage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected values fit a divisor of at least one second: 0.5 of a 0.5 goal is 0.5 / 1, so
    // 50 percent and not 100. An unusable goal behaves the same way, as 50 / 1 is capped at a full
    // ring, while a negative or NaN activity counts as nothing done.
    const struct {
        double active, goal, progress;
        int percent;
    } cases[] = {
        {0, 21600, 0.0, 0},
        {10800, 21600, 0.5, 50},
        {7200, 21600, 1.0 / 3.0, 33},
        {30000, 21600, 1.0, 100}, // past the goal: full ring
        {1, 0, 1.0, 100},         // a goal under one second does not divide
        {0.5, 0.5, 0.5, 50},
        {-5, 100, 0.0, 0},
        {nan, 100, 0.0, 0},
        {50, nan, 1.0, 100},
    };
    for (const auto& c : cases) {
        const double p = TodaysSessionModel::goalProgress(c.active, c.goal);
        EXPECT_DOUBLE_EQ(p, c.progress) << c.active << " / " << c.goal;
        // Takes the computed progress, not the table's, so the two functions are checked as a
        // chain: 7200 / 21600 gives a third, shown as 33.
        EXPECT_EQ(TodaysSessionModel::percentage(p), c.percent) << c.active << " / " << c.goal;
    }
}

TEST(TodaysSessionModel, FormatDurationTruncatesAndClamps)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting a double outside the qint64 range is undefined in C++, so huge values must be
    // clamped first: 1e30 becomes the maximum, -1e30 the minimum. Infinities and NaN are not
    // clamped but give zero. Seconds are cut off, not rounded: 14399 is 3 h 59 min.
    const struct {
        double seconds;
        qint64 hours, minutes;
    } cases[] = {
        {0, 0, 0},
        {59.9, 0, 0},
        {3600, 1, 0},
        {3 * 3600 + 59 * 60 + 59, 3, 59},
        {21600, 6, 0},
        {1e30, max / 3600, (max % 3600) / 60},  // a hand-edited goal far past the range
        {-1e30, min / 3600, (min % 3600) / 60},
        {std::nan(""), 0, 0},
        {inf, 0, 0},
        {-inf, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodaysSessionModel::formatDuration(c.seconds), hoursMinutes(c.hours, c.minutes)) << c.seconds;
}

TEST(TodaysSessionModel, StartTimeIsInTheClocksTimeZone)
{
    ScopedTestClock clock(kNow);
    // Kolkata is 5:30 ahead of UTC, so 03:50 becomes 09:20. The half hour would expose a
    // conversion that handles whole hours only.
    Clock::setTimeZoneForTesting(QTimeZone("Asia/Kolkata"));
    EXPECT_EQ(TodaysSessionModel::formatStartTime(QDateTime(QDate(2025, 3, 7), QTime(3, 50), QTimeZone::utc())),
              "09:20");
    EXPECT_EQ(TodaysSessionModel::formatStartTime(std::nullopt), QString::fromUtf8("\u2014"));
}

TEST(TodaysSessionModel, RiskTest)
{
    const QDateTime backedUp(QDate(2025, 3, 6), QTime(10, 0), QTimeZone::utc());
    const QDateTime changed = backedUp.addSecs(5 * 60);
    // Stands in for a finished folder read. "/p/missing" has no entry, which is how an unreadable
    // folder looks to the rule.
    const FolderDateReader::Dates dates{{"/p/changed", changed}, {"/p/same", backedUp}};
    // A project is at risk when it is active, its folder changed strictly after its last backup,
    // and fewer than 86400 seconds have passed since the change: 86399 still counts, 86400 does
    // not. A change dated in the future counts too. The inactive and pathless cases were never
    // backed up, so a missing backup alone is not enough.
    const struct {
        const char* what;
        ProjectPtr project;
        QDateTime now;
        bool risky;
    } cases[] = {
        {"changed after its backup", project("A", "/p/changed", true, backedUp), changed.addSecs(60), true},
        {"just inside a day", project("A", "/p/changed", true, backedUp), changed.addSecs(86399), true},
        {"a day after the change", project("A", "/p/changed", true, backedUp), changed.addSecs(86400), false},
        {"never backed up", project("A", "/p/changed", true), changed.addSecs(3600), true},
        {"folder time in the future", project("A", "/p/changed", true), changed.addSecs(-3600), true},
        {"unchanged since its backup", project("A", "/p/same", true, backedUp), changed, false},
        {"inactive", project("A", "/p/changed", false), changed, false},
        {"no path", project("A", std::nullopt, true), changed, false},
        {"unreadable folder", project("A", "/p/missing", true), changed, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodaysSessionModel::isRiskyProject(*c.project, dates, c.now), c.risky) << c.what;
}

TEST(TodaysSessionModel, BannerFollowsTheSetOfProjectsAtRisk)
{
    const QDateTime changed = kNow.addSecs(-600);
    TodaysSessionModel model;
    // Store order is not key order.
    const ProjectPtr b = project("B", "/z/b");
    const ProjectPtr a = project("A", "/a/a");
    const ProjectPtr c = project("C", "/m/c");
    const ProjectPtr quiet = project("Quiet", "/q");
    model.setProjects({b, quiet, a, c});
    // "C" and "Quiet" get no folder date and so are not at risk yet, although they were never
    // backed up.
    model.setFolderDates({{"/z/b", changed}, {"/a/a", changed}});

    // The list keeps the store's order, B before A, whereas the key is sorted by path and starts
    // with "/a/a|A". Reordering the store therefore does not look like a new set.
    EXPECT_EQ(names(model.riskyProjects(kNow)), QStringList({"B", "A"}));
    EXPECT_EQ(TodaysSessionModel::riskyProjectsKey(model.riskyProjects(kNow)), "/a/a|A,/z/b|B");
    EXPECT_EQ(TodaysSessionModel::riskyProjectsKey({}), "");
    EXPECT_TRUE(model.showsRiskBanner(kNow));

    // Dismissing remembers the set at risk at that moment. The banner returns when the set differs
    // from it, whether it grew or shrank.
    model.dismissRiskBanner(kNow);
    EXPECT_FALSE(model.showsRiskBanner(kNow));

    model.setFolderDates({{"/z/b", changed}, {"/a/a", changed}, {"/m/c", changed}});
    EXPECT_TRUE(model.showsRiskBanner(kNow)) << "C joined";
    model.dismissRiskBanner(kNow);
    // The set dismissed last was A, B and C; with A gone it no longer matches.
    model.setFolderDates({{"/z/b", changed}, {"/m/c", changed}});
    EXPECT_TRUE(model.showsRiskBanner(kNow)) << "A dropped out";

    model.setFolderDates({});
    EXPECT_FALSE(model.showsRiskBanner(kNow)) << "nothing at risk";

    TodaysSessionModel rebuilt;
    rebuilt.setProjects({b, quiet, a, c});
    rebuilt.setFolderDates({{"/z/b", changed}, {"/m/c", changed}});
    EXPECT_TRUE(rebuilt.showsRiskBanner(kNow)) << "a new card forgets the dismissal";
}

TEST(TodaysSessionModel, ListedRiskyComparesIds)
{
    const ProjectPtr a = project("A", "/a");
    // Same name and path as a, but with its own id, so it must not be taken for a.
    const ProjectPtr twin = project("A", "/a");
    auto noId = project("N", "/n");
    noId->id = QUuid();
    auto otherNoId = project("M", "/m");
    otherNoId->id = QUuid();
    EXPECT_TRUE(TodaysSessionModel::isListedRisky(*a, {twin, a}));
    EXPECT_FALSE(TodaysSessionModel::isListedRisky(*twin, {a}));
    // Two null ids compare equal, so a project without an id matches another one without an id,
    // even though name and path differ.
    EXPECT_TRUE(TodaysSessionModel::isListedRisky(*noId, {a, otherNoId}));
    EXPECT_FALSE(TodaysSessionModel::isListedRisky(*noId, {a}));
}

TEST(TodaysSessionModel, StatisticTints)
{
    TodaysSessionModel model;
    model.setProjects({project("A", "/a"), project("B", "/b"), project("Off", "/off", false)});
    // The statistics come in a fixed order that the indexes rely on: 0 is the count of active
    // projects, 2 the number at risk and 3 the last backup. The inactive project is left out of
    // the count, which gives 2.
    auto stats = model.statistics(kNow);
    ASSERT_EQ(stats.size(), 4);
    EXPECT_EQ(stats[0].titleKey, "stats_projects_active");
    EXPECT_EQ(stats[0].value, "2");
    EXPECT_FALSE(stats[0].tintsValue());
    EXPECT_EQ(stats[2].value, "0");
    EXPECT_EQ(stats[2].tint, Tint::Green);
    EXPECT_TRUE(stats[2].tintsValue());
    EXPECT_FALSE(stats[1].tintsValue());
    EXPECT_FALSE(stats[3].tintsValue());

    // One never backed up project changed a minute ago, which lifts the count at risk to 1 and
    // turns its tint from green to orange.
    model.setFolderDates({{"/a", kNow.addSecs(-60)}});
    stats = model.statistics(kNow);
    EXPECT_EQ(stats[2].value, "1");
    EXPECT_EQ(stats[2].tint, Tint::Orange);
}

TEST(TodaysSessionModel, NextBackupText)
{
    const QDateTime in2h = kNow.addSecs(2 * 3600);
    const QString dash = QString::fromUtf8("\u2014");
    const auto time = ScheduleType::timeBased;
    const auto activity = ScheduleType::activityBased;
    // The two flags are "enabled" and "within work hours". The hours matter only to an enabled
    // time-based schedule, where they win over a known time. Otherwise a known time is shown, even
    // one 45 seconds past; without one, an activity-based schedule names the commit and a
    // time-based one shows a dash.
    const struct {
        const char* what;
        ScheduleSnapshot schedule;
        QString text;
    } cases[] = {
        {"outside work hours beats a known time", {time, true, false, in2h}, localized("time_outside_work_hours")},
        {"within work hours", {time, true, true, in2h}, RelativeTime::relativeText(in2h, kNow)},
        {"disabled: the hours do not matter", {time, false, false, in2h}, RelativeTime::relativeText(in2h, kNow)},
        {"disabled, no time", {time, false, true, std::nullopt}, dash},
        {"activity based", {activity, true, false, std::nullopt}, localized("time_git_commit")},
        {"activity based with a time", {activity, true, true, kNow.addSecs(-45)}, RelativeTime::relativeText(kNow.addSecs(-45), kNow)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TodaysSessionModel::nextBackupText(c.schedule, kNow), c.text) << c.what;
}

TEST(TodaysSessionModel, LastBackupStatistic)
{
    TodaysSessionModel model;
    EXPECT_EQ(model.statistics(kNow)[3].value, localized("time_never"));
    model.setLatestBackup(kNow.addSecs(-2 * 3600));
    EXPECT_EQ(model.statistics(kNow)[3].value, RelativeTime::pastText(kNow.addSecs(-2 * 3600), kNow));
}

TEST(TodayProjectTexts, NameVersionHotKeyAndAges)
{
    const QDateTime ten(QDate(2025, 3, 7), QTime(10, 0), QTimeZone::utc());
    Project p;
    // Thirty seconds old reads as just now. Asking again 30 seconds later makes it 60, where the
    // minute text begins.
    p.lastBackupDate = ten.addSecs(-30);
    auto texts = TodayProjectTexts::of(p, std::nullopt, ten);
    EXPECT_EQ(texts.name, QString::fromUtf8("\u2014"));
    EXPECT_EQ(texts.version, std::nullopt);
    EXPECT_EQ(texts.hotKey, std::nullopt);
    EXPECT_EQ(texts.lastBackup, localized("time_just_now"));
    EXPECT_EQ(texts.lastActivity, std::nullopt) << "no change known: no line";
    EXPECT_EQ(TodayProjectTexts::of(p, std::nullopt, ten.addSecs(30)).lastBackup,
              RelativeTime::pastText(p.lastBackupDate, ten.addSecs(30)))
        << "the first tick moves it to a minute";

    p.name = "Atlas";
    // The spaces and the leading "v" are stripped before the localized format is applied, leaving
    // "2.1".
    p.version = " v2.1 ";
    BackupConfiguration config;
    config.hotKeyEnabled = true; // but no combination: no badge
    setBackupConfiguration(p, config);
    texts = TodayProjectTexts::of(p, ten.addSecs(-300), ten);
    EXPECT_EQ(texts.name, "Atlas");
    EXPECT_EQ(texts.version, format(localized("project_version"), QString("2.1")));
    EXPECT_EQ(texts.hotKey, std::nullopt);
    EXPECT_EQ(texts.lastActivity,
              format(localized("dashboard_last_activity"), RelativeTime::pastText(ten.addSecs(-300), ten)));

    // With a key and modifiers set, the enabled flag now yields a badge. Its presence is checked,
    // not its wording.
    config.hotKeyKeyCode = 11; // B
    config.hotKeyModifiers = 0x100 | 0x200;
    setBackupConfiguration(p, config);
    EXPECT_TRUE(TodayProjectTexts::of(p, std::nullopt, ten).hotKey.has_value());
    // Overwrites the stored bytes directly, since setBackupConfiguration would write a readable
    // configuration. The texts must still be built, just without a badge.
    p.backupConfigData = QByteArray("{not json");
    EXPECT_EQ(TodayProjectTexts::of(p, std::nullopt, ten).hotKey, std::nullopt) << "unreadable configuration";
}
