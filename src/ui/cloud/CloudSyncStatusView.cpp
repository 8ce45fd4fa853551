/*
 * Builds a card that sums up cloud sync: a header with a configure link, a note for when sync is
 * off, a status block, progress and buttons. The widgets are created once; render() then shows,
 * hides and fills them from a CloudSyncState snapshot, with CloudCardModel deciding what is
 * visible. watchCloudState() is given render() to follow the manager, while the ticker runs only
 * renderLastSync(), since that text ages without any change of state. The buttons start a sync
 * through the manager or open the configuration and history windows.
 */
#include "ui/cloud/CloudSyncStatusView.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/CloudCardModel.h"
#include "ui/cloud/CloudStateWatch.h"
#include "ui/cloud/CloudStatusLine.h"
#include "ui/cloud/CloudSyncProgressBlock.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Labels made here start empty and get their text in the render methods. Plain text keeps a
// message that contains markup characters from being interpreted.
TintedLabel* caption(std::optional<Tint> tint, QWidget* parent)
{
    auto* label = new TintedLabel(QString(), tint, Fonts::Style::Caption, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CloudSyncStatusView::CloudSyncStatusView(const ViewEnvironment& env, QWidget* parent)
    : CloudSection(QString(), parent, 20, 16), m_env(env), m_manager(required(env.cloudSyncManager))
{
    setObjectName(QStringLiteral("cloudSyncStatusView"));
    auto* header = new QHBoxLayout;
    // The grey tint is only a starting value; render() at the end of the constructor replaces it
    // with the card model's.
    m_icon = new TintedIcon(QStringLiteral("icloud"), Tint::Gray, 18, this);
    auto* title = cloudHeadline(QStringLiteral("cloud_sync_title"), this);
    m_configure = cloudLinkButton(QStringLiteral("cloud_sync_configure"), QStringLiteral("cardConfigureButton"), this);
    header->addWidget(m_icon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_configure);
    column()->addLayout(header);

    // Each optional part has a wrapper widget, so that one setVisible() call removes it whole and
    // the column closes the gap. Zero margins keep its contents in line with the header.
    m_disabled = new QWidget(this);
    auto* disabled = new QVBoxLayout(m_disabled);
    disabled->setContentsMargins(0, 0, 0, 0);
    disabled->setSpacing(4);
    auto* off = new TintedLabel(localized(QStringLiteral("cloud_sync_disabled")), std::nullopt,
                                Fonts::Style::Subheadline, m_disabled);
    auto* how = new TintedLabel(localized(QStringLiteral("cloud_sync_enable_description")), std::nullopt,
                                Fonts::Style::Caption, m_disabled);
    how->setWordWrap(true);
    disabled->addWidget(off);
    disabled->addWidget(how);
    column()->addWidget(m_disabled);

    m_statusBlock = new QWidget(this);
    auto* status = new QVBoxLayout(m_statusBlock);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(4);
    m_status = new CloudStatusLine(8, Fonts::Style::Subheadline, true, m_statusBlock);
    status->addWidget(m_status);
    m_lastSync = caption(std::nullopt, m_statusBlock);
    m_lastSync->setObjectName(QStringLiteral("cardLastSync"));
    status->addWidget(m_lastSync);
    m_outcome = caption(std::nullopt, m_statusBlock);
    m_outcome->setObjectName(QStringLiteral("cardSyncMessage"));
    m_outcome->setWordWrap(true);
    status->addWidget(m_outcome);
    m_error = new QWidget(m_statusBlock);
    auto* errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    // Aligned to the top so that the symbol stays beside the first line when a long message wraps;
    // the text takes the rest of the row.
    errorRow->addWidget(new TintedIcon(QStringLiteral("exclamationmark.triangle"), Tint::Red, 12, m_error), 0,
                        Qt::AlignTop);
    m_errorText = caption(Tint::Red, m_error);
    m_errorText->setObjectName(QStringLiteral("cardError"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    status->addWidget(m_error);
    column()->addWidget(m_statusBlock);

    m_progress = new CloudSyncProgressBlock(CloudSyncProgressBlock::Look::Card, this);
    m_progress->setObjectName(QStringLiteral("cardProgress"));
    column()->addWidget(m_progress);

    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_syncNow = new QPushButton(localized(QStringLiteral("cloud_sync_sync_now")), m_buttons);
    m_syncNow->setObjectName(QStringLiteral("cardSyncNowButton"));
    m_syncNow->setAccessibleName(m_syncNow->text());
    // Needs no member: the link is never changed after this and is shown or hidden along with
    // m_buttons.
    auto* history = cloudLinkButton(QStringLiteral("cloud_sync_sync_history"), QStringLiteral("cardHistoryButton"), m_buttons);
    buttons->addWidget(m_syncNow);
    buttons->addWidget(history);
    buttons->addStretch(1);
    column()->addWidget(m_buttons);

    connect(m_configure, &QPushButton::clicked, this, [this] { CloudWindows::showConfiguration(m_env); });
    connect(history, &QPushButton::clicked, this, [this] { CloudWindows::showHistory(m_env); });
    connect(m_syncNow, &QPushButton::clicked, this, [this] { m_manager.syncAllBackups(); });
    watchCloudState(m_manager, this, [this] { render(); });
    new Ticker(this, 30'000, [this] { renderLastSync(); });
    // Comes after the parts are built, because it touches nearly all of them, and gives the card
    // its first contents without waiting for a change.
    render();
}

void CloudSyncStatusView::renderLastSync()
{
    const auto last = m_manager.lastSyncDate();
    // Takes its own snapshot because the ticker calls this method without render(). The card model
    // decides whether the line shows, while the text is replaced only if there is a date; without
    // one the old text stays in the label.
    m_lastSync->setVisible(CloudCardModel(CloudSyncState::of(m_manager)).showsLastSync());
    if (last)
        m_lastSync->setText(localized(QStringLiteral("cloud_sync_last_sync")) + QStringLiteral(": ") +
                            RelativeTime::pastText(last, Clock::now()));
}

void CloudSyncStatusView::render()
{
    // The card model and the values written below share this one snapshot, so the status, error
    // and progress shown belong to the same moment.
    const CloudSyncState state = CloudSyncState::of(m_manager);
    const CloudCardModel card(state);
    m_icon->setTint(card.headerTint());
    m_configure->setVisible(card.showsConfigure());
    m_disabled->setVisible(card.showsDisabledNote());
    m_statusBlock->setVisible(card.showsStatus());
    m_status->setStatus(state.status);
    renderLastSync();
    const auto outcome = card.outcomeLine();
    m_outcome->setVisible(outcome.has_value());
    m_outcome->setText(outcome.value_or(QString()));
    m_error->setVisible(card.showsError());
    m_errorText->setText(state.errorMessage.value_or(QString()));
    m_progress->setVisible(card.showsProgress());
    // Filled even while hidden, like the error and outcome texts, so that the block never appears
    // with the figures of an earlier run.
    m_progress->setProgress(state.progress, state.currentFile);
    m_buttons->setVisible(card.showsButtons());
    // Visible and enabled are separate answers of the card model: the buttons can stay on the card
    // while Sync now cannot be pressed.
    m_syncNow->setEnabled(card.syncNowEnabled());
}

} // namespace wisp
