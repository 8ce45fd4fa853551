#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/dashboard/TodaysSessionModel.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QProgressBar;

namespace wisp {

class BackUpNow;
class BackupStarter;
class Card;
class FolderDateReader;
class SessionGoalRing;
class SessionRiskBanner;
class TodayProjectMiniCard;

// The dashboard's "today" card: coding time against the daily goal and when
// it started, four statistics, the way to the activity history, a running
// batch's progress, the banner for projects changed since their last backup,
// and up to three recently active projects. Ticks every second while shown,
// changing its texts in place.
class TodaysSessionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kTopProjects = 3;

    // `starter` replaces the engine's single backup (tests).
    explicit TodaysSessionView(const ViewEnvironment& env, QWidget* parent = nullptr,
                               BackupStarter* starter = nullptr);
    ~TodaysSessionView() override;

    const TodaysSessionModel& model() const { return m_model; }
    // One tick: re-reads the published state and the folder times.
    void tick();

    // The card's actions.
    void openActivity();
    void dismissRiskBanner();
    void backUpRiskyNow();
    void backUpNow(const ProjectPtr& project);
    void showInFolder(const ProjectPtr& project);

    QList<TodayProjectMiniCard*> miniCards() const { return m_miniCards; }
    SessionRiskBanner* riskBanner() const { return m_banner; }

private:
    void buildHeader(QVBoxLayout* column);
    void buildSessionRow(QVBoxLayout* column);
    void buildProgressRow(QVBoxLayout* column);
    void buildTopProjects(QVBoxLayout* column);
    void readState();
    void render();
    void renderProgress();
    void renderTopProjects();
    void refreshMiniCardAges(); // the cards' ages against now, after a project changed

    ViewEnvironment m_env;
    BackupStarter* m_starter;
    TodaysSessionModel m_model;
    FolderDateReader* m_folders;
    BackUpNow* m_miniCardBackUp;
    QDateTime m_now;

    SessionGoalRing* m_ring = nullptr;
    QList<QLabel*> m_statValues;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progressProject = nullptr;
    QLabel* m_progressPercent = nullptr;
    QProgressBar* m_progressBar = nullptr;
    SessionRiskBanner* m_banner = nullptr;
    QHBoxLayout* m_topRow = nullptr;
    QLabel* m_topEmpty = nullptr;
    QList<TodayProjectMiniCard*> m_miniCards;
};

} // namespace wisp
