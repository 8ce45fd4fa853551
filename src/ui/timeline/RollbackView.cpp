#include "ui/timeline/RollbackView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "app/ModalWindowController.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "ui/timeline/SnapshotRowView.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

QLabel* secondaryLabel(const QString& text, Fonts::Style style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(style));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

RollbackView::RollbackView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent),
      m_rollback(env.rollbackManager ? *env.rollbackManager : RollbackManager::shared()),
      m_backups(env.backupManager ? *env.backupManager : BackupManager::shared())
{
    setObjectName(QStringLiteral("rollbackView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("rollbackHeader"));
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 20, 16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setPixmap(Icons::pixmap(QStringLiteral("clock.arrow.circlepath"), QSize(22, 22), tintColor(Tint::Blue),
                                  devicePixelRatioF()));
    auto* title = new QLabel(localized(QStringLiteral("rollback_title")), header);
    title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    titleLine->addWidget(icon);
    titleLine->addWidget(title);
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    titles->addWidget(secondaryLabel(localized(QStringLiteral("rollback_subtitle")), Fonts::Style::Caption, header));
    headerRow->addLayout(titles, 1);
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setAutoRaise(true);
    refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), tintColor(Tint::Blue)));
    refresh->setToolTip(localized(QStringLiteral("rollback_refresh")));
    refresh->setAccessibleName(refresh->toolTip());
    connect(refresh, &QToolButton::clicked, &m_rollback, &RollbackManager::loadSnapshots);
    headerRow->addWidget(refresh, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Project picker
    auto* selection = new QWidget(this);
    auto* selectionRow = new QHBoxLayout(selection);
    selectionRow->setContentsMargins(20, 12, 20, 12);
    selectionRow->setSpacing(8);
    auto* pickerLabel = new QLabel(localized(QStringLiteral("rollback_select_project")), selection);
    pickerLabel->setFont(Fonts::font(Fonts::Style::Headline));
    m_picker = new QComboBox(selection);
    m_picker->setObjectName(QStringLiteral("projectPicker"));
    m_picker->setMaximumWidth(300);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setAccessibleName(pickerLabel->text());
    pickerLabel->setBuddy(m_picker);
    connect(m_picker, &QComboBox::activated, this, &RollbackView::choose);
    selectionRow->addWidget(pickerLabel);
    selectionRow->addWidget(m_picker);
    selectionRow->addStretch(1);
    column->addWidget(selection);

    // Snapshots, or the request to pick a project
    m_content = new QStackedWidget(this);
    m_noProject = new QWidget(m_content);
    m_noProject->setObjectName(QStringLiteral("noProjectState"));
    auto* noProject = new QVBoxLayout(m_noProject);
    noProject->setSpacing(16);
    noProject->addStretch(1);
    auto* noProjectIcon = new QLabel(m_noProject);
    noProjectIcon->setPixmap(Icons::pixmap(QStringLiteral("folder.badge.questionmark"), QSize(48, 48),
                                           palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    noProject->addWidget(noProjectIcon, 0, Qt::AlignCenter);
    QLabel* noProjectTitle =
        secondaryLabel(localized(QStringLiteral("rollback_no_projects")), Fonts::Style::Headline, m_noProject);
    noProject->addWidget(noProjectTitle, 0, Qt::AlignCenter);
    noProject->addWidget(secondaryLabel(localized(QStringLiteral("rollback_no_projects_subtitle")),
                                        Fonts::Style::Caption, m_noProject),
                         0, Qt::AlignCenter);
    noProject->addStretch(1);
    m_content->addWidget(m_noProject);

    m_listPage = new QWidget(m_content);
    auto* listPage = new QVBoxLayout(m_listPage);
    listPage->setContentsMargins(0, 0, 0, 0);
    listPage->setSpacing(0);
    auto* scroll = new QScrollArea(m_listPage);
    scroll->setObjectName(QStringLiteral("snapshotList"));
    scroll->setAccessibleName(localized(QStringLiteral("rollback_snapshot_list")));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHolder = new QWidget(scroll);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(20, 16, 20, 16);
    m_list->setSpacing(8);
    m_list->addStretch(1);
    scroll->setWidget(listHolder);
    listPage->addWidget(scroll, 1);

    m_actionBar = new QWidget(m_listPage);
    m_actionBar->setObjectName(QStringLiteral("snapshotActionBar"));
    auto* actionRow = new QHBoxLayout(m_actionBar);
    actionRow->setContentsMargins(20, 16, 20, 16);
    actionRow->setSpacing(12);
    m_selectedText = secondaryLabel(QString(), Fonts::Style::Caption, m_actionBar);
    m_selectedText->setObjectName(QStringLiteral("selectedSnapshotText"));
    auto* restore = new QPushButton(localized(QStringLiteral("rollback_restore_to_timepoint")), m_actionBar);
    restore->setObjectName(QStringLiteral("restoreSelectedButton"));
    restore->setAccessibleName(restore->text());
    restore->setFont(Fonts::font(Fonts::Style::Caption));
    QPalette restorePalette = restore->palette();
    restorePalette.setColor(QPalette::Button, tintColor(Tint::Red));
    restorePalette.setColor(QPalette::ButtonText, Qt::white);
    restore->setPalette(restorePalette);
    connect(restore, &QPushButton::clicked, this, &RollbackView::presentRestoreConfirmation);
    actionRow->addWidget(m_selectedText, 1);
    actionRow->addWidget(restore);
    listPage->addWidget(m_actionBar);
    m_content->addWidget(m_listPage);
    column->addWidget(m_content, 1);

    connect(&m_rollback, &RollbackManager::projectSnapshotsChanged, this, &RollbackView::reload);
    connect(&m_backups, &BackupManager::backupHistoryChanged, this, &RollbackView::renderList);
    if (env.dataManager)
        connect(env.dataManager, &DataManager::projectsChanged, this, &RollbackView::reload);
    reload();
}

void RollbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rollback.loadSnapshots(); // republishes; reload() follows
}

void RollbackView::reload()
{
    m_model.setCatalogue(m_rollback.projectSnapshots(), m_rollback.getAvailableProjects());
    m_model.validateChoice();
    render();
}

void RollbackView::render()
{
    renderPicker();
    renderList();
    renderActionBar();
}

void RollbackView::renderPicker()
{
    m_options = m_model.options();
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    int current = 0;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        m_picker->addItem(m_options[i].label);
        if (m_options[i].choice == m_model.choice())
            current = int(i);
    }
    m_picker->setCurrentIndex(current);
}

void RollbackView::renderList()
{
    if (m_model.asksForAProject()) {
        m_content->setCurrentWidget(m_noProject);
        return;
    }
    m_content->setCurrentWidget(m_listPage);
    qDeleteAll(m_rows);
    m_rows.clear();
    const QList<BackupRecord> history = m_backups.backupHistory();
    const QList<ProjectSnapshot> snapshots = m_model.displayedSnapshots();
    for (const ProjectSnapshot& snapshot : snapshots) {
        auto* row = new SnapshotRowView(snapshot, RollbackModel::isSnapshotEncrypted(snapshot, history),
                                        m_model.isSelected(snapshot), m_list->parentWidget());
        connect(row, &SnapshotRowView::selectRequested, this, [this, snapshot] { select(snapshot); });
        connect(row, &SnapshotRowView::restoreRequested, this, [this, snapshot] {
            select(snapshot);
            presentRestoreConfirmation();
        });
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows.append(row);
    }
}

void RollbackView::renderActionBar()
{
    const std::optional<ProjectSnapshot>& selected = m_model.selectedSnapshot();
    m_actionBar->setVisible(selected.has_value());
    if (selected) {
        m_selectedText->setText(format(localized(QStringLiteral("rollback_selected")),
                                       DateTextFormatter::mediumDateShortTime(selected->timestamp)));
    }
}

void RollbackView::choose(int pickerIndex)
{
    if (pickerIndex < 0 || pickerIndex >= m_options.size())
        return;
    m_model.setChoice(m_options[pickerIndex].choice);
    renderList();
}

void RollbackView::select(const ProjectSnapshot& snapshot)
{
    m_model.select(snapshot);
    for (SnapshotRowView* row : std::as_const(m_rows))
        row->setSelected(m_model.isSelected(row->snapshot()));
    renderActionBar();
}

void RollbackView::presentRestoreConfirmation()
{
    const std::optional<ProjectSnapshot> snapshot = m_model.selectedSnapshot();
    if (!snapshot)
        return;
    RestoreConfirmationView::present(m_rollback, *snapshot,
                                     RollbackModel::isSnapshotEncrypted(*snapshot, m_backups.backupHistory()));
}

} // namespace wisp
