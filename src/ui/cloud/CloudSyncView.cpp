/*
 * Builds the Cloud Sync tab as one scrolling column and ties its sections to the windows they ask
 * for. The sections share m_manager, and the status and quick action sections also share one
 * CloudAccessModel, so both redraw when its changed signal fires. Sections only emit requests;
 * this view turns them into CloudWindows calls with its own copy of the environment. Each time the
 * tab is shown, the access model is refreshed.
 */
#include "ui/cloud/CloudSyncView.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudAccessModel.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/cloud/ConfigurationSection.h"
#include "ui/cloud/QuickActionsSection.h"
#include "ui/cloud/StatusOverviewSection.h"
#include "ui/cloud/SyncHistoryPreviewSection.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"

#include <QVBoxLayout>

namespace wisp {

CloudSyncView::CloudSyncView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_manager(required(env.cloudSyncManager)),
      m_access(new CloudAccessModel(m_manager, this)), m_page(new ScrollPage(this))
{
    setObjectName(QStringLiteral("cloudSyncView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    auto* header = new TabHeader(QStringLiteral("icloud"), localized(QStringLiteral("cloud_sync_title")),
                                 localized(QStringLiteral("cloud_sync_description")), m_page->body());
    auto* status = new StatusOverviewSection(m_manager, *m_access, m_page->body());
    auto* actions = new QuickActionsSection(m_manager, *m_access, m_page->body());
    auto* configuration = new ConfigurationSection(m_manager, m_page->body());
    auto* history = new SyncHistoryPreviewSection(m_manager, m_page->body());
    // The casts give the braced list a single element type; with five different pointer types the
    // loop's list could not be deduced. The list order is the order on the page.
    for (QWidget* section : {static_cast<QWidget*>(header), static_cast<QWidget*>(status),
                             static_cast<QWidget*>(actions), static_cast<QWidget*>(configuration),
                             static_cast<QWidget*>(history)})
        m_page->column()->addWidget(section);
    // The stretch takes up spare height, so the sections stay together at the top of a tall page.
    m_page->column()->addStretch(1);

    connect(actions, &QuickActionsSection::configureRequested, this, [this] { CloudWindows::showConfiguration(m_env); });
    connect(actions, &QuickActionsSection::signInRequested, this, [this] { CloudWindows::showSignIn(m_env); });
    connect(configuration, &ConfigurationSection::configureRequested, this,
            [this] { CloudWindows::showConfiguration(m_env); });
    connect(history, &SyncHistoryPreviewSection::historyRequested, this, [this] { CloudWindows::showHistory(m_env); });
}

void CloudSyncView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The result reaches the sections through CloudAccessModel::changed, so nothing needs to be
    // redrawn here.
    m_access->refresh();
}

} // namespace wisp
