/*
 * Builds the session card once and then keeps it current by changing the existing widgets. Signals
 * and a one-second tick lead to readState(), which copies the managers' state into the model and
 * asks for new folder times, and then to render(), which writes the model's results to the ring,
 * tiles, banner and mini cards. Folder times arrive later through their own signal and cause
 * another render(). Batch progress and the row of top projects have separate render functions,
 * driven by their own signals and not by the tick.
 */
#include "ui/dashboard/TodaysSessionView.h"

#include "app/AppState.h"
#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "store/FolderDateReader.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/Ticker.h"
#include "ui/common/Tints.h"
#include "ui/dashboard/SessionActivityButton.h"
#include "ui/dashboard/RiskyBackupChain.h"
#include "ui/dashboard/SessionGoalRing.h"
#include "ui/dashboard/SessionRiskBanner.h"
#include "ui/dashboard/TodayProjectMiniCard.h"
#include "util/Clock.h"
#include "util/SafeFormatter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Used both to read the goal and to filter the settings' change signal, so the two cannot drift
// apart.
const QString kGoalKey = QStringLiteral("todayGoalSeconds");

QLabel* label(const QString& text, const QFont& font, bool secondary, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // A palette role and not a fixed colour, so secondary text follows the palette when it
    // changes.
    if (secondary)
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

} // namespace

// Builds all widgets before connecting the sources and rendering, because the render functions use
// the widget pointers without checking them.
TodaysSessionView::TodaysSessionView(const ViewEnvironment& env, QWidget* parent, BackupStarter* starter)
    : QWidget(parent), m_env(env), m_starter(starter), m_folders(new FolderDateReader(this)), m_now(Clock::now())
{
    setObjectName(QStringLiteral("todaysSessionView"));
    // One instance serves all mini cards. It belongs to the view and so outlives the cards, which
    // renderTopProjects() may replace.
    m_miniCardBackUp = new BackUpNow(m_env, BackUpNow::Caller::MiniCard, starter, this);
    connect(m_miniCardBackUp, &BackUpNow::finished, this, &TodaysSessionView::refreshMiniCardAges);

    auto* card = new Card(this);
    card->setObjectName(QStringLiteral("dashboard-header"));
    card->setRadius(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8); // 20 with the card's own 12
    column->setSpacing(16);
    buildHeader(column);
    buildSessionRow(column);
    buildProgressRow(column);
    m_banner = new SessionRiskBanner(card);
    // Stays hidden until render() finds a set of risky projects that was not dismissed.
    m_banner->hide();
    column->addWidget(m_banner);
    connect(m_banner, &SessionRiskBanner::backUpRequested, this, &TodaysSessionView::backUpRiskyNow);
    connect(m_banner, &SessionRiskBanner::dismissRequested, this, &TodaysSessionView::dismissRiskBanner);
    buildTopProjects(column);

    // Reading comes before rendering, as render() takes its projects, times and schedule from the
    // model. The lambda holds only `this`, so each connection can keep its own copy.
    auto refresh = [this] {
        readState();
        render();
    };
    if (DataManager* data = m_env.dataManager) {
        // The order matters: refresh() gives the model the new projects, renderTopProjects() then
        // tests those for risk when it builds cards, and the ages are refreshed last, on the cards
        // that are in the row by then.
        connect(data, &DataManager::projectsChanged, this, [this, refresh] {
            refresh();
            renderTopProjects();
            refreshMiniCardAges();
        });
        // Affects only which projects are in the row and their last activity, so the model is not
        // read again.
        connect(data, &DataManager::projectActivityCacheChanged, this, &TodaysSessionView::renderTopProjects);
        connect(data, &DataManager::todayActivityChanged, this, [this, refresh] {
            refresh();
            refreshMiniCardAges();
        });
        connect(data, &DataManager::todayFirstActivityAtChanged, this, refresh);
        connect(data, &DataManager::recentBackupSessionsChanged, this, refresh);
    }
    if (BackupManager* backups = m_env.backupManager) {
        connect(backups, &BackupManager::isBackingUpChanged, this, &TodaysSessionView::renderProgress);
        connect(backups, &BackupManager::backupProgressChanged, this, &TodaysSessionView::renderProgress);
        connect(backups, &BackupManager::currentBackupProjectChanged, this, &TodaysSessionView::renderProgress);
    }
    // Unlike the data and backup managers, the schedule manager must be present: readState()
    // dereferences it without a check.
    connect(&required(m_env.scheduleManager), &ScheduleManager::nextScheduledBackupChanged, this, refresh);
    connect(m_env.scheduleManager, &ScheduleManager::scheduleConfigChanged, this, refresh);
    // The signal reports changes of other settings too; only the goal matters here.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [refresh](const QString& key) {
        if (key == kGoalKey)
            refresh();
    });
    // Until the first read is done the model has no folder times, and no project counts as risky.
    // This only renders: calling readState() here would start a new read after each finished one,
    // without end.
    connect(m_folders, &FolderDateReader::datesRead, this, [this] {
        m_model.setFolderDates(m_folders->dates());
        render();
    });

    // The model is filled first, because the two calls after it work from its projects. The row is
    // built before render(), which also sets the risk mark on the cards.
    readState();
    renderTopProjects();
    render();
    renderProgress();
    // Owned by the view through its parent, so the ticks cannot outlast the captured `this`.
    new Ticker(this, kTickMs, [this] { tick(); });
}

TodaysSessionView::~TodaysSessionView() = default;

void TodaysSessionView::buildHeader(QVBoxLayout* column)
{
    auto* brand = new QLabel(this);
    brand->setPixmap(Icons::pixmap(QStringLiteral("BrandMark"), QSize(22, 22), std::nullopt, devicePixelRatioF()));
    brand->setFixedSize(22, 22);
    auto* title = label(localized(QStringLiteral("dashboard_today_session")),
                        Fonts::font(Fonts::Style::Headline, QFont::DemiBold), false, this);
    title->setObjectName(QStringLiteral("todaySessionTitle"));
    title->setAccessibleName(title->text());
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(brand);
    row->addWidget(title);
    row->addStretch();
    column->addLayout(row);
}

void TodaysSessionView::buildSessionRow(QVBoxLayout* column)
{
    m_ring = new SessionGoalRing(this);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // The same keys in the same order as TodaysSessionModel::statistics(), because render()
    // matches value to tile by index alone. A statistic added there also needs a title here.
    const QStringList titles = {"stats_projects_active", "stats_next_backup", "stats_risky_projects",
                                "stats_last_backup"};
    for (int i = 0; i < titles.size(); ++i) {
        auto* tile = new Card(this);
        tile->setObjectName(titles.at(i));
        tile->setRadius(10);
        tile->setMinimumWidth(160);
        auto* tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(4);
        auto* title = label(localized(titles.at(i)), Fonts::font(Fonts::Style::Caption), true, tile);
        auto* value = label(QString(), Fonts::font(Fonts::Style::Title3, QFont::DemiBold), false, tile);
        value->setObjectName(titles.at(i) + QStringLiteral("_value"));
        tileColumn->addWidget(title);
        tileColumn->addWidget(value);
        tileColumn->addStretch();
        // Fills row by row with two tiles each: index 2 lands in row 1, column 0.
        grid->addWidget(tile, i / 2, i % 2);
        // Only the value labels are kept, since the titles do not change after this.
        m_statValues.append(value);
    }

    // "View" and "Activity"; languages that say it in one phrase leave the second empty.
    QStringList words = {localized(QStringLiteral("dashboard_view_activity")),
                         localized(QStringLiteral("dashboard_activity"))};
    // An empty translation equals a null QString and is removed too; otherwise the join would
    // leave a stray space at the end of the button's text.
    words.removeAll(QString());
    auto* activity = new SessionActivityButton(words.join(QLatin1Char(' ')), this);
    connect(activity, &QPushButton::clicked, this, &TodaysSessionView::openActivity);
    auto* activityRow = new QHBoxLayout;
    activityRow->setContentsMargins(-8, 0, 0, 0); // the button's shadow margin lines its face up with the tiles
    activityRow->addWidget(activity);
    activityRow->addStretch();

    auto* statistics = new QVBoxLayout;
    statistics->setSpacing(4);
    statistics->addLayout(grid);
    statistics->addLayout(activityRow);

    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    // Keeps the ring at the top when the statistics beside it are taller.
    row->addWidget(m_ring, 0, Qt::AlignTop);
    row->addLayout(statistics, 1);
    column->addLayout(row);
}

void TodaysSessionView::buildProgressRow(QVBoxLayout* column)
{
    m_progressRow = new QWidget(this);
    m_progressRow->setObjectName(QStringLiteral("sessionProgressRow"));
    m_progressProject = label(QString(), Fonts::font(Fonts::Style::Caption), true, m_progressRow);
    m_progressPercent = label(QString(), Fonts::font(Fonts::Style::Caption), true, m_progressRow);
    m_progressBar = new QProgressBar(m_progressRow);
    // Finer than whole percents, so the bar still moves while the percent text stands still.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    auto* texts = new QHBoxLayout;
    texts->addWidget(m_progressProject, 1);
    texts->addWidget(m_progressPercent);
    auto* layout = new QVBoxLayout(m_progressRow);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(texts);
    layout->addWidget(m_progressBar);
    // renderProgress() shows the row while a batch runs.
    m_progressRow->hide();
    column->addWidget(m_progressRow);
}

void TodaysSessionView::buildTopProjects(QVBoxLayout* column)
{
    auto* title = label(localized(QStringLiteral("dashboard_today_top_projects")),
                        Fonts::font(Fonts::Style::Headline), false, this);
    title->setObjectName(QStringLiteral("topProjectsTitle"));
    auto* box = new Card(this);
    box->setObjectName(QStringLiteral("topProjectsEmpty"));
    // The label's parent has to stay the box: renderTopProjects() shows and hides the box through
    // parentWidget().
    m_topEmpty = label(localized(QStringLiteral("dashboard_top_projects_empty")),
                       Fonts::font(Fonts::Style::Subheadline), true, box);
    m_topEmpty->setAlignment(Qt::AlignCenter);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 8, 0, 8);
    boxLayout->addWidget(m_topEmpty);
    // Starts empty; renderTopProjects() adds the cards and is the only place that replaces them.
    m_topRow = new QHBoxLayout;
    m_topRow->setSpacing(12);

    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    section->addWidget(title);
    section->addWidget(box);
    section->addLayout(m_topRow);
    column->addLayout(section);
}

// Leaves the top projects and the batch progress alone, as their signals already cover them. m_now
// is the time the statistics are worded against.
void TodaysSessionView::tick()
{
    m_now = Clock::now();
    readState();
    render();
}

void TodaysSessionView::readState()
{
    // Without a data manager the model keeps its empty project list, zero active time and no
    // latest backup.
    if (const DataManager* data = m_env.dataManager) {
        m_model.setProjects(data->projects());
        const CodingActivityPtr today = data->todayActivity();
        // No activity record for today counts as no time, which sets the ring back to 0.
        m_model.setActiveTime(today ? today->activeTime : 0.0);
        m_model.setLatestBackup(data->latestBackupDate());
    }
    // Without a stored goal the default of 21600 s, six hours, applies.
    m_model.setGoalSeconds(UserDefaults::standard().real(kGoalKey).value_or(TodaysSessionModel::kDefaultGoalSeconds));
    ScheduleManager& schedule = *m_env.scheduleManager;
    const ScheduleConfiguration& config = schedule.scheduleConfig();
    m_model.setSchedule({config.scheduleType, config.isEnabled, schedule.isWithinWorkHours(false),
                         schedule.nextScheduledBackup()});

    // The folder times for the risk test, read off this thread; a read still
    // running (a slow mount) is left to finish.
    QStringList folders;
    // The same conditions as the first test in isRiskyProject(). If that test is widened, this one
    // has to follow, because a project whose folder was not read never counts as risky.
    for (const ProjectPtr& project : m_model.projects()) {
        if (project && project->isActive && project->path)
            folders.append(*project->path);
    }
    m_folders->read(folders);
}

// Safe to call as often as needed: it reads no folders and changes only what the widgets show.
// Called after a tick, a state change, a finished folder read, a dismissal, and the start and end
// of a chain of risky backups.
void TodaysSessionView::render()
{
    const QDateTime now = Clock::now();
    const double progress = m_model.goalProgress();
    m_ring->setProgress(progress);
    const QString goal = format(localized(QStringLiteral("dashboard_goal_progress")),
                                TodaysSessionModel::formatDuration(m_model.goalSeconds()),
                                qint64(TodaysSessionModel::percentage(progress)));
    const QString started = format(localized(QStringLiteral("dashboard_started_at")),
                                   TodaysSessionModel::formatStartTime(
                                       m_env.dataManager ? m_env.dataManager->todayFirstActivityAt() : std::nullopt));
    m_ring->setTexts(TodaysSessionModel::formatDuration(m_model.activeTime()), goal, started);

    const QList<SessionStatistic> statistics = m_model.statistics(m_now);
    // Pairs statistics and tiles by position; the double bound keeps a difference in their counts
    // from reading past either list.
    for (int i = 0; i < statistics.size() && i < m_statValues.size(); ++i) {
        QLabel* value = m_statValues.at(i);
        // Setting only changed texts spares the labels needless updates, since this runs every
        // second.
        if (value->text() != statistics.at(i).value)
            value->setText(statistics.at(i).value);
        QPalette palette = value->palette();
        // The plain colour comes from the view's palette and not the label's, whose own WindowText
        // may have been set here earlier and would no longer follow the theme.
        const QColor ink = statistics.at(i).tintsValue() ? tintColor(statistics.at(i).tint, isDarkPalette(palette))
                                                         : this->palette().color(QPalette::WindowText);
        // Setting a palette triggers a palette change and a repaint, so it is done only when the
        // colour differs.
        if (palette.color(QPalette::WindowText) != ink) {
            palette.setColor(QPalette::WindowText, ink);
            value->setPalette(palette);
        }
    }

    const QList<ProjectPtr> risky = m_model.riskyProjects(now);
    m_banner->setCount(risky.size());
    // Asks the class whether a chain is running and not a pointer kept by this view, which stores
    // none.
    m_banner->setBackUpEnabled(!RiskyBackupChain::running());
    m_banner->setVisible(m_model.showsRiskBanner(now));
    // Cards are kept between renders, so their risk mark has to be set again each time, in both
    // directions.
    for (TodayProjectMiniCard* card : std::as_const(m_miniCards))
        card->setRisky(TodaysSessionModel::isListedRisky(*card->project(), risky));
}

// Called on each of the three batch signals and once at construction, so it reads the whole
// progress state anew and does not depend on which signal arrives first.
void TodaysSessionView::renderProgress()
{
    const BackupManager* backups = m_env.backupManager;
    const bool running = backups && backups->isBackingUp();
    m_progressRow->setVisible(running);
    if (!running)
        return;
    // Clamped before both uses. Progress 0.625 reads 62 in the text, truncated, and sets the bar
    // to 625 of 1000.
    const float progress = std::clamp(backups->backupProgress(), 0.0f, 1.0f);
    m_progressProject->setText(TodaysSessionModel::backupProgressLine(backups->currentBackupProject()));
    m_progressPercent->setText(format(localized(QStringLiteral("dashboard_backup_progress")), qint64(progress * 100)));
    m_progressBar->setValue(int(progress * 1000));
    m_progressBar->setAccessibleName(m_progressProject->text());
}

void TodaysSessionView::renderTopProjects()
{
    const QList<DataManager::ProjectActivity> top =
        m_env.dataManager ? m_env.dataManager->recentlyActiveProjects(kTopProjects) : QList<DataManager::ProjectActivity>();
    // Compares projects in order, so the same three in another order also lead to new cards.
    bool same = top.size() == m_miniCards.size();
    for (int i = 0; same && i < top.size(); ++i)
        same = top.at(i).project == m_miniCards.at(i)->project();
    // An unchanged row keeps its widgets and only gets new activity dates. Two empty lists are
    // equal as well, so at the start the box with the empty text simply stays visible as built.
    if (same) {
        for (int i = 0; i < top.size(); ++i)
            m_miniCards.at(i)->setLastActivity(top.at(i).lastActivity);
        return;
    }

    // Deleting a widget also takes it out of m_topRow. The list is cleared right after, as it
    // would otherwise hold dangling pointers.
    qDeleteAll(m_miniCards);
    m_miniCards.clear();
    // Worked out here because render() does not follow when only the activity cache changed; new
    // cards must start with the right mark.
    const QList<ProjectPtr> risky = m_model.riskyProjects(Clock::now());
    for (const DataManager::ProjectActivity& entry : top) {
        auto* card = new TodayProjectMiniCard(entry.project, entry.lastActivity,
                                              TodaysSessionModel::isListedRisky(*entry.project, risky), this);
        connect(card, &TodayProjectMiniCard::backupRequested, this, &TodaysSessionView::backUpNow);
        connect(card, &TodayProjectMiniCard::showInFolderRequested, this, &TodaysSessionView::showInFolder);
        // Equal stretch gives each card the same share of the row, whether there are one, two or
        // three.
        m_topRow->addWidget(card, 1);
        m_miniCards.append(card);
    }
    m_topEmpty->parentWidget()->setVisible(m_miniCards.isEmpty());
}

void TodaysSessionView::refreshMiniCardAges()
{
    // A project just backed up shows its new age at once, not at its card's
    // next tick.
    const QDateTime now = Clock::now();
    // One `now` for all cards, so their ages are worded against the same moment.
    for (TodayProjectMiniCard* card : std::as_const(m_miniCards))
        card->refresh(now);
}

void TodaysSessionView::openActivity()
{
    if (m_env.appState)
        m_env.appState->setSelectedTab(AppState::Tab::Activity);
}

void TodaysSessionView::dismissRiskBanner()
{
    // Records the set at risk right now; the render() that follows then finds its key dismissed
    // and hides the banner at once.
    m_model.dismissRiskBanner(Clock::now());
    render();
}

void TodaysSessionView::backUpRiskyNow()
{
    // The set is worked out at the press, so a project that has left the risk window since the
    // last render is not backed up.
    RiskyBackupChain* chain = RiskyBackupChain::start(m_model.riskyProjects(Clock::now()), m_env, m_starter);
    if (!chain)
        return;
    // Rendering now turns the banner's button off while the chain runs, and rendering again when
    // it finishes reads that state anew.
    connect(chain, &RiskyBackupChain::finished, this, &TodaysSessionView::render);
    render();
}

void TodaysSessionView::backUpNow(const ProjectPtr& project)
{
    m_miniCardBackUp->trigger(project);
}

void TodaysSessionView::showInFolder(const ProjectPtr& project)
{
    static const QList<BackupRecord> none;
    // Without a backup manager the history is empty and the target falls back to the project's
    // folder. With neither an archive nor a folder there is no target, and nothing is opened.
    const auto target =
        TodaysSessionModel::showInFolderTarget(*project, m_env.backupManager ? m_env.backupManager->backupHistory() : none);
    if (target)
        revealInFileManager(required(m_env.fileRevealer), *target, true);
}

} // namespace wisp
