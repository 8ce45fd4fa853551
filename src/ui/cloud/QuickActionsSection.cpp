/*
 * Offers the tab's three buttons and keeps their state in step with the engine and the drive's
 * sign-in. Sync now goes straight to the manager, while configure and sign-in are passed on as
 * signals for the owner to open windows. What is enabled or shown is decided by
 * CloudStatusModel::quickActions(); render() only applies its answer.
 */
#include "ui/cloud/QuickActionsSection.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudAccessModel.h"
#include "ui/cloud/CloudStateWatch.h"
#include "ui/common/TintButton.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace wisp {

QuickActionsSection::QuickActionsSection(CloudSyncManager& manager, CloudAccessModel& access, QWidget* parent)
    : CloudSection(localized(QStringLiteral("quick_actions")), parent), m_manager(manager), m_access(access)
{
    setObjectName(QStringLiteral("quickActionsSection"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_syncNow = new TintButton(localized(QStringLiteral("cloud_sync_sync_now")), Tint::Blue, TintButton::Look::Filled, this);
    m_syncNow->setTextStyle(Fonts::pixelSize(Fonts::Style::Body), QFont::Medium);
    m_syncNow->setObjectName(QStringLiteral("syncNowButton"));
    m_syncNow->setSymbol(QStringLiteral("arrow.clockwise"));
    m_configure = new QPushButton(Icons::icon(QStringLiteral("gearshape"), palette().color(QPalette::ButtonText)),
                                  localized(QStringLiteral("cloud_sync_configure")), this);
    m_configure->setObjectName(QStringLiteral("configureButton"));
    m_signIn = new QPushButton(Icons::icon(QStringLiteral("key"), palette().color(QPalette::ButtonText)),
                               localized(QStringLiteral("cloud_sync_authenticate")), this);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    // m_syncNow is a TintButton, so it is cast to give the list one common pointer type.
    for (QPushButton* b : {static_cast<QPushButton*>(m_syncNow), m_configure, m_signIn}) {
        b->setAccessibleName(b->text());
        row->addWidget(b);
    }
    row->addStretch(1);
    column()->addLayout(row);

    connect(m_syncNow, &QPushButton::clicked, this, [this] { m_manager.syncAllBackups(); });
    connect(m_configure, &QPushButton::clicked, this, &QuickActionsSection::configureRequested);
    connect(m_signIn, &QPushButton::clicked, this, &QuickActionsSection::signInRequested);
    // The answer depends on two sources, the engine's state and the access model, so render() is
    // hooked to both. Listening to one alone would leave a button stale when the other changes.
    watchCloudState(m_manager, this, [this] { render(); });
    connect(&m_access, &CloudAccessModel::changed, this, &QuickActionsSection::render);
    render();
}

void QuickActionsSection::render()
{
    // Sync now is greyed out but keeps its place, whereas sign-in disappears when not needed. The
    // configure button is not touched here, so it stays available in every state.
    const auto actions = CloudStatusModel::quickActions(CloudSyncState::of(m_manager), m_access.access());
    m_syncNow->setEnabled(actions.syncNowEnabled);
    m_signIn->setVisible(actions.showSignIn);
}

} // namespace wisp
