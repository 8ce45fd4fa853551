#pragma once

#include "store/Entities.h"
#include "triggers/ScheduleManager.h"
#include "fakes/FakeTimerSource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <tuple>

namespace wisp::test {

// Collects what the scheduler writes to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    // Every line written so far (the capture goes on).
    QStringList lines();
    int count(const QString& line) { return int(lines().count(line)); }
    bool contains(const QString& prefix);

private:
    int m_savedFd = -1;
    QString m_path;
};

// The scheduler's collaborators as recording fakes.
struct ScheduleFakes {
    struct Batch {
        QList<ProjectPtr> projects;
        std::optional<QString> description;
    };
    struct Notification {
        QString title;
        QString body;
        bool isSuccess = false;
    };

    FakeTimerSource timers;
    QList<ProjectPtr> activeProjects;
    QList<Batch> batches;
    bool batchSucceeds = true;
    QList<Notification> notifications;
    ActivityLevel level = ActivityLevel::Burst;
    int monitoringStarts = 0;
    GitRunner* git = nullptr;
    int commitSettleMs = 0;

    ScheduleManager::Dependencies dependencies();
    std::unique_ptr<ScheduleManager> makeManager() { return std::make_unique<ScheduleManager>(dependencies()); }
};

// Stores `config` as the saved schedule.
void storeScheduleConfiguration(const ScheduleConfiguration& config);

ProjectPtr makeProject(const QString& name, const std::optional<QString>& path = std::nullopt);

// A local date and time in `zone`.
QDateTime localTime(int y, int mo, int d, int h, int mi = 0, int s = 0,
                    const QTimeZone& zone = QTimeZone::utc());

// Runs git synchronously in `dir` (identity and default branch preset);
// returns standard output, or nothing when it failed.
std::optional<QString> runGitSync(const QString& dir, const QStringList& arguments);
// A repository in a new temporary folder; with `commits` commits made.
QString makeGitRepository(int commits, const QString& hint = QStringLiteral("repo"));
// Writes a file and commits it with `message`; returns the new HEAD hash.
QString commitFile(const QString& repo, const QString& file, const QString& message);

// An executable shell script standing in for git.
QString writeFakeGit(const QString& scriptBody);

} // namespace wisp::test
