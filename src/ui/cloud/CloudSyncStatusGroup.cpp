/*
 * Shows the manager's sync state in the settings form and offers a connection test and a sync of
 * all backups. render() writes the changing parts of the widgets from the manager's current values
 * and from m_test, which tracks the test. The class does not subscribe to the manager: apart from
 * the constructor, the ticker and the test, a caller has to run render() for a change to show. A
 * test sets m_test to testing, and the callback given to m_attempt later sets it to succeeded or
 * failed.
 */
#include "ui/cloud/CloudSyncStatusGroup.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSignInAttempt.h"
#include "ui/cloud/CloudStatusLine.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedLabel.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

// A row of a headline label, a flexible gap and a value.
QWidget* labelledRow(const QString& key, QWidget* value, QWidget* parent, std::optional<Tint> labelTint = std::nullopt)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = labelTint ? new TintedLabel(localized(key), labelTint, Fonts::Style::Headline, row)
                              : new QLabel(localized(key), row);
    label->setFont(Fonts::font(Fonts::Style::Headline));
    layout->addWidget(label, 0, Qt::AlignTop);
    value->setParent(row);
    // Word wrap is looked at once, here, so a caller must switch it on before asking for the row,
    // as the constructor does for m_error. A value without it keeps its own size at the right
    // edge.
    auto* wrapping = qobject_cast<QLabel*>(value);
    if (wrapping && wrapping->wordWrap()) { // a long message takes the rest of the row
        layout->addWidget(value, 1, Qt::AlignTop);
    } else {
        layout->addStretch(1);
        layout->addWidget(value, 0, Qt::AlignTop);
    }
    return row;
}

} // namespace

CloudSyncStatusGroup::CloudSyncStatusGroup(CloudSyncManager& manager, QWidget* parent)
    : QGroupBox(localized(QStringLiteral("cloud_sync_status")), parent), m_manager(manager),
      m_attempt(new CloudSignInAttempt(manager, this))
{
    setObjectName(QStringLiteral("statusGroup"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);

    m_status = new CloudStatusLine(8, Fonts::Style::Body, true);
    column->addWidget(labelledRow(QStringLiteral("status"), m_status, this));
    m_lastSync = new TintedLabel(QString(), std::nullopt, Fonts::Style::Body);
    // The row is kept as well as the label, so that render() can hide the heading together with
    // the value.
    m_lastSyncRow = labelledRow(QStringLiteral("cloud_sync_last_sync"), m_lastSync, this);
    column->addWidget(m_lastSyncRow);
    m_error = new TintedLabel(QString(), Tint::Red, Fonts::Style::Caption);
    m_error->setObjectName(QStringLiteral("formErrorLabel"));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_errorRow = labelledRow(QStringLiteral("cloud_sync_error"), m_error, this, Tint::Red);
    column->addWidget(m_errorRow);

    auto* actions = new QHBoxLayout;
    m_testButton = new QPushButton(localized(QStringLiteral("cloud_sync_test_connection")), this);
    m_testButton->setObjectName(QStringLiteral("testConnectionButton"));
    m_testButton->setAccessibleName(m_testButton->text());
    m_testLine = new TintedLabel(QString(), std::nullopt, Fonts::Style::Caption, this);
    m_testLine->setObjectName(QStringLiteral("testConnectionResult"));
    m_syncNow = new TintButton(localized(QStringLiteral("cloud_sync_sync_now")), Tint::Blue, TintButton::Look::Filled, this);
    m_syncNow->setTextStyle(Fonts::pixelSize(Fonts::Style::Body), QFont::Medium);
    m_syncNow->setObjectName(QStringLiteral("formSyncNowButton"));
    m_syncNow->setAccessibleName(m_syncNow->text());
    actions->addWidget(m_testButton);
    actions->addWidget(m_testLine);
    actions->addStretch(1);
    actions->addWidget(m_syncNow);
    column->addLayout(actions);

    connect(m_testButton, &QPushButton::clicked, this, &CloudSyncStatusGroup::testConnection);
    connect(m_syncNow, &QPushButton::clicked, this, [this] { m_manager.syncAllBackups(); });
    // The last-sync text is counted against Clock::now(), so it has to be rewritten from time to
    // time even when no sync runs.
    new Ticker(this, 30'000, [this] { render(); });
    render();
}

void CloudSyncStatusGroup::testConnection()
{
    // render() disables the button by the same check; repeating it here keeps a second attempt
    // from starting whatever the button's state.
    if (!CloudSyncFormModel::canTestConnection(m_test))
        return;
    // Set before start(), because an attempt can fail at once. Setting it afterwards would
    // overwrite that outcome with testing and leave the group waiting for a result that had
    // already come.
    m_test = CloudSyncFormModel::ConnectionTest::testing;
    render();
    // No address to open by hand here: a browser that cannot be opened fails
    // the test at once, and the reason shows in the error row.
    m_attempt->start(std::nullopt, {.done = [this](const AuthResult& result) {
                         m_test = result.success ? CloudSyncFormModel::ConnectionTest::succeeded
                                                 : CloudSyncFormModel::ConnectionTest::failed;
                         render();
                     }});
}

void CloudSyncStatusGroup::render()
{
    m_status->setStatus(m_manager.syncStatus());
    const auto last = m_manager.lastSyncDate();
    m_lastSyncRow->setVisible(last.has_value());
    // Without a date the row is hidden and the label simply keeps its old text, unseen.
    if (last)
        m_lastSync->setText(RelativeTime::pastText(last, Clock::now()));
    const auto error = m_manager.errorMessage();
    m_errorRow->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));

    m_testButton->setEnabled(CloudSyncFormModel::canTestConnection(m_test));
    const auto line = CloudSyncFormModel::testLine(m_test);
    m_testLine->setVisible(line.has_value());
    // One label serves each stage of the test, so text and tint are replaced together; otherwise
    // an outcome could appear in the previous stage's colour.
    if (line) {
        m_testLine->setText(line->text);
        m_testLine->setTint(line->tint);
    }
    // The click handler does not render, so the button follows isSyncing() only from the next
    // render() on.
    m_syncNow->setEnabled(!m_manager.isSyncing());
}

} // namespace wisp
