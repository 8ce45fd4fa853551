/*
 * Draws the sync state on the left, the drive on the right and the last error below. render()
 * takes a snapshot of the engine's state, combines it with the access model's sign-in result and
 * sets every changing widget from them. It runs once at construction and again on changes from
 * either source. The last sync line has its own method, because its text also grows old while
 * nothing changes.
 */
#include "ui/cloud/StatusOverviewSection.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudAccessModel.h"
#include "ui/cloud/CloudStateWatch.h"
#include "ui/cloud/CloudStatusLine.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

namespace {

TintedLabel* captionLabel(std::optional<Tint> tint, QWidget* parent, bool wrap = false)
{
    auto* label = new TintedLabel(QString(), tint, Fonts::Style::Caption, parent);
    // Plain text keeps Qt from guessing at rich text: a message containing <b>x</b> is shown with
    // its tags as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

StatusOverviewSection::StatusOverviewSection(CloudSyncManager& manager, CloudAccessModel& access, QWidget* parent)
    : CloudSection(localized(QStringLiteral("cloud_sync_status")), parent), m_manager(manager), m_access(access)
{
    setObjectName(QStringLiteral("statusOverviewSection"));
    auto* row = new QHBoxLayout;
    row->setSpacing(20);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    m_status = new CloudStatusLine(12, Fonts::Style::Subheadline, false, this);
    m_lastSync = captionLabel(std::nullopt, this);
    m_lastSync->setObjectName(QStringLiteral("lastSyncLabel"));
    m_outcome = captionLabel(std::nullopt, this, true);
    m_outcome->setObjectName(QStringLiteral("syncMessageLabel"));
    left->addWidget(m_status);
    left->addWidget(m_lastSync);
    left->addWidget(m_outcome);
    // This column and m_drive have the same stretch of 1, so they share the width. When the drive
    // is hidden, the layout gives its share to this column.
    row->addLayout(left, 1);

    m_drive = new QWidget(this);
    auto* right = new QVBoxLayout(m_drive);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(8);
    auto* driveRow = new QHBoxLayout;
    driveRow->setSpacing(6);
    m_driveIcon = new TintedIcon(QStringLiteral("icloud"), Tint::Blue, 16, m_drive);
    m_driveName = new QLabel(m_drive);
    m_driveName->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    driveRow->addStretch(1);
    driveRow->addWidget(m_driveIcon);
    driveRow->addWidget(m_driveName);
    right->addLayout(driveRow);
    m_signedIn = captionLabel(Tint::Green, m_drive);
    m_signedIn->setObjectName(QStringLiteral("signedInLabel"));
    m_signedIn->setAlignment(Qt::AlignRight);
    m_signedIn->setWordWrap(true);
    right->addWidget(m_signedIn);
    row->addWidget(m_drive, 1, Qt::AlignTop);
    column()->addLayout(row);

    m_error = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_error);
    errorRow->setContentsMargins(0, 8, 0, 0);
    errorRow->setSpacing(6);
    // Top alignment keeps the icon beside the first line when a long error wraps.
    errorRow->addWidget(new TintedIcon(QStringLiteral("exclamationmark.triangle"), Tint::Red, 14, m_error), 0,
                        Qt::AlignTop);
    m_errorText = captionLabel(Tint::Red, m_error, true);
    m_errorText->setObjectName(QStringLiteral("errorLabel"));
    errorRow->addWidget(m_errorText, 1);
    column()->addWidget(m_error);

    watchCloudState(m_manager, this, [this] { render(); });
    connect(&m_access, &CloudAccessModel::changed, this, &StatusOverviewSection::render);
    // Only the age is redrawn on a tick; the remaining parts change with the engine or the access
    // model, which trigger render() themselves.
    new Ticker(this, 30'000, [this] { renderLastSync(); });
    render();
}

// A hidden label keeps its old text, so visibility decides whether that text counts.
// isVisibleTo(this) asks only about hiding within this section, so the answer is right even while
// the tab itself is not on screen.
QString StatusOverviewSection::lastSyncText() const { return m_lastSync->isVisibleTo(this) ? m_lastSync->text() : QString(); }

void StatusOverviewSection::renderLastSync()
{
    // Read directly from the manager, because a tick arrives without a state snapshot. With no
    // date the label is hidden and its text is left alone, which lastSyncText() reports as an
    // empty string.
    const auto last = m_manager.lastSyncDate();
    m_lastSync->setVisible(last.has_value());
    if (last)
        m_lastSync->setText(localized(QStringLiteral("cloud_sync_last_sync")) + QStringLiteral(": ") +
                            RelativeTime::pastText(last, Clock::now()));
}

void StatusOverviewSection::render()
{
    // One snapshot serves the whole pass, so status, outcome, drive and error all come from the
    // same reading.
    const CloudSyncState state = CloudSyncState::of(m_manager);
    m_status->setStatus(state.status);
    renderLastSync();
    const auto outcome = CloudStatusModel::outcomeLine(state);
    m_outcome->setVisible(outcome.has_value());
    // Without an outcome the label is cleared as well as hidden, so no text from an earlier run
    // remains in it.
    m_outcome->setText(outcome.value_or(QString()));

    m_drive->setVisible(state.isEnabled);
    m_driveIcon->setSymbol(CloudStatusModel::driveIcon(state.provider));
    m_driveName->setText(CloudStatusModel::driveName(state.provider));
    // Text and tint come as a pair from the model, so both must be set together; otherwise a new
    // message could keep the previous colour.
    const auto line = CloudStatusModel::signInLine(state.provider, m_access.access());
    m_signedIn->setText(line.text);
    m_signedIn->setTint(line.tint);

    m_error->setVisible(state.errorMessage.has_value());
    m_errorText->setText(state.errorMessage.value_or(QString()));
}

} // namespace wisp
