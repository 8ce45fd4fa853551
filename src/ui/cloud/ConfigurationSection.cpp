/*
 * Shows the engine's cloud sync configuration and lets the user change one part of it, the main
 * switch. Data goes round in a loop: a toggle commits a changed copy of the configuration, and
 * configurationChanged brings render() back to redraw from what the engine now holds. The widgets
 * keep no settings of their own. The change link only emits configureRequested, which leaves
 * opening the settings window to the owner.
 */
#include "ui/cloud/ConfigurationSection.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/CloudStatusModel.h"
#include "ui/cloud/CloudSyncFormModel.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

QLabel* blockLabel(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(localized(key), parent);
    label->setFont(Fonts::font(Fonts::Style::Subheadline, QFont::Medium));
    return label;
}

// "On" in green or "Off" in the secondary colour.
void showSwitch(TintedLabel* label, bool on)
{
    label->setText(localized(on ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    // An empty tint makes the label fall back to its untinted colour, so a switch going from on to
    // off loses the green.
    label->setTint(on ? std::optional<Tint>(Tint::Green) : std::nullopt);
}

} // namespace

ConfigurationSection::ConfigurationSection(CloudSyncManager& manager, QWidget* parent)
    : CloudSection(localized(QStringLiteral("configuration")), parent), m_manager(manager)
{
    setObjectName(QStringLiteral("configurationSection"));
    m_enabled = new QCheckBox(localized(QStringLiteral("cloud_sync_enabled")), this);
    m_enabled->setObjectName(QStringLiteral("cloudSyncSwitch"));
    m_enabled->setAccessibleName(m_enabled->text());
    column()->addWidget(m_enabled);
    column()->setSpacing(12);

    // Everything below the main switch lives in this one widget, so render() can hide or show it
    // with a single call.
    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(12);
    auto* line = new QFrame(m_details);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    details->addWidget(line);

    details->addWidget(blockLabel(QStringLiteral("cloud_sync_provider"), m_details));
    auto* driveRow = new QHBoxLayout;
    driveRow->setSpacing(6);
    m_driveIcon = new TintedIcon(QStringLiteral("icloud"), Tint::Blue, 16, m_details);
    m_driveName = new QLabel(m_details);
    m_driveName->setObjectName(QStringLiteral("configurationDriveName"));
    m_driveName->setFont(Fonts::font(Fonts::Style::Subheadline));
    auto* change = cloudLinkButton(QStringLiteral("change"), QStringLiteral("changeDriveButton"), m_details);
    driveRow->addWidget(m_driveIcon);
    driveRow->addWidget(m_driveName);
    driveRow->addStretch(1);
    driveRow->addWidget(change);
    details->addLayout(driveRow);

    details->addWidget(blockLabel(QStringLiteral("sync_settings"), m_details));
    auto* switches = new QVBoxLayout;
    switches->setSpacing(4);
    // Adds one name and value row and returns the value label, still empty, for render() to fill.
    // Capturing by reference is fine because the lambda is only called inside this constructor.
    auto addRow = [&](const QString& key, const QString& valueName) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(localized(key), m_details);
        name->setFont(Fonts::font(Fonts::Style::Caption));
        auto* value = new TintedLabel(QString(), std::nullopt, Fonts::Style::Caption, m_details);
        value->setObjectName(valueName);
        row->addWidget(name);
        row->addStretch(1);
        row->addWidget(value);
        switches->addLayout(row);
        return value;
    };
    m_autoSync = addRow(QStringLiteral("cloud_sync_auto_sync"), QStringLiteral("autoSyncValue"));
    m_syncOnBackup = addRow(QStringLiteral("cloud_sync_sync_on_backup"), QStringLiteral("syncOnBackupValue"));
    details->addLayout(switches);
    column()->addWidget(m_details);

    // Works on a copy of the whole configuration, so the drive and the automatic switches are
    // committed unchanged along with the new isEnabled. The details are not shown or hidden here;
    // that waits for render().
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        CloudSyncConfiguration c = m_manager.configuration();
        c.isEnabled = on;
        CloudSyncFormModel::commit(m_manager, c);
    });
    connect(change, &QPushButton::clicked, this, &ConfigurationSection::configureRequested);
    connect(&m_manager, &CloudSyncManager::configurationChanged, this, &ConfigurationSection::render);
    // The drive name and both value labels were created empty, so a first pass is needed before
    // any change signal arrives.
    render();
}

void ConfigurationSection::render()
{
    const CloudSyncConfiguration& c = m_manager.configuration();
    // setChecked() emits toggled only when the state really differs. After the user's own click
    // the box already matches the stored value, so this call does not start another commit.
    m_enabled->setChecked(c.isEnabled);
    // With isEnabled false the labels below are still updated while hidden, so they are current
    // when the details come back.
    m_details->setVisible(c.isEnabled);
    m_driveIcon->setSymbol(CloudStatusModel::driveIcon(c.provider));
    m_driveName->setText(CloudStatusModel::driveName(c.provider));
    showSwitch(m_autoSync, c.autoSync);
    showSwitch(m_syncOnBackup, c.syncOnBackup);
}

} // namespace wisp
