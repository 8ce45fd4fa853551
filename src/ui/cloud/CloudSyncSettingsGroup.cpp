/*
 * Builds the form for the sync settings and passes each change straight on to the manager. The
 * handlers work alike: copy the manager's current configuration, change one field, and hand the
 * copy to CloudSyncFormModel::commit(). The group keeps no settings itself; render() goes the
 * other way and sets the controls from the manager's configuration. Switches commit when toggled,
 * the interval when an entry is chosen, and the two numbers when editing finishes.
 */
#include "ui/cloud/CloudSyncSettingsGroup.h"

#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/CloudSyncFormModel.h"
#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/TintedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The placeholder shows only while the field is empty and is never parsed: a cleared field hands
// an empty text to the parser, not the number shown in grey.
QLineEdit* numberField(const QString& placeholder, const QString& nameKey, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFixedWidth(60);
    field->setAlignment(Qt::AlignRight);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(localized(nameKey));
    return field;
}

// Stores the number typed in `field` when it parses, then shows the stored value.
template <typename T, typename Parse, typename Show>
void commitNumber(CloudSyncManager& manager, QLineEdit* field, T CloudSyncConfiguration::*member, Parse parse, Show show)
{
    CloudSyncConfiguration c = manager.configuration();
    // Text that parse rejects leaves the copy as it was. With 3 stored, a rejected entry commits 3
    // again and the field returns to showing it.
    if (const auto value = parse(field->text(), QLocale()))
        c.*member = *value;
    CloudSyncFormModel::commit(manager, c);
    // Read back from the manager, so the field shows what is stored and not what was typed. It
    // bypasses showText(), which would skip the field when Return ended the edit and the focus is
    // still there.
    field->setText(show(manager.configuration().*member, QLocale()));
}

// Shows `text` unless the user is typing in the field.
void showText(QLineEdit* field, const QString& text)
{
    // A render() in the middle of an edit would otherwise replace a half-typed number; the field
    // catches up in commitNumber() when editing ends.
    if (!field->hasFocus() && field->text() != text)
        field->setText(text);
}

} // namespace

CloudSyncSettingsGroup::CloudSyncSettingsGroup(CloudSyncManager& manager, QWidget* parent)
    : QGroupBox(localized(QStringLiteral("sync_settings")), parent), m_manager(manager)
{
    setObjectName(QStringLiteral("syncSettingsGroup"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);

    // Each switch writes its field of the settings.
    auto addSwitch = [&](const char* key, const char* name, bool CloudSyncConfiguration::*field) {
        // Each box joins the column at the moment of the call, so the order of the calls, with the
        // interval block built between them, is the order on screen.
        auto* box = new QCheckBox(localized(QString::fromLatin1(key)), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(box->text());
        column->addWidget(box);
        // The handler outlives this call, so it captures `field` by value; a reference to the
        // parameter would dangle.
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            CloudSyncConfiguration c = m_manager.configuration();
            c.*field = on;
            CloudSyncFormModel::commit(m_manager, c);
        });
        return box;
    };
    m_autoSync = addSwitch("cloud_sync_auto_sync", "autoSyncSwitch", &CloudSyncConfiguration::autoSync);
    m_syncOnBackup =
        addSwitch("cloud_sync_sync_on_backup", "syncOnBackupSwitch", &CloudSyncConfiguration::syncOnBackup);

    m_intervalBlock = new QWidget(this);
    auto* interval = new QVBoxLayout(m_intervalBlock);
    interval->setContentsMargins(0, 0, 0, 0);
    interval->setSpacing(8);
    QLabel* intervalLabel = cloudHeadline(QStringLiteral("cloud_sync_sync_interval"), m_intervalBlock);
    interval->addWidget(intervalLabel);
    m_interval = new QComboBox(m_intervalBlock);
    labelControl(intervalLabel, m_interval, QStringLiteral("intervalPicker"));
    for (const auto& option : CloudSyncFormModel::intervals())
        m_interval->addItem(localized(QString::fromLatin1(option.key)), option.seconds);
    interval->addWidget(m_interval, 0, Qt::AlignLeft);
    column->addWidget(m_intervalBlock);
    // activated is emitted for the user's choice only, so setting the index in render() stores
    // nothing. The item's data is the number of seconds put there when the list was filled.
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        CloudSyncConfiguration c = m_manager.configuration();
        c.syncInterval = m_interval->itemData(index).toDouble();
        CloudSyncFormModel::commit(m_manager, c);
    });

    m_preserve = addSwitch("cloud_sync_preserve_structure", "preserveStructureSwitch",
                           &CloudSyncConfiguration::preserveFolderStructure);
    m_syncDeleted =
        addSwitch("cloud_sync_sync_deleted", "syncDeletedSwitch", &CloudSyncConfiguration::syncDeletedFiles);

    auto* retry = new QVBoxLayout;
    retry->setSpacing(8);
    retry->addWidget(cloudHeadline(QStringLiteral("cloud_sync_retry_settings"), this));
    auto* retriesRow = new QHBoxLayout;
    retriesRow->addWidget(new QLabel(localized(QStringLiteral("cloud_sync_max_retries")), this));
    retriesRow->addStretch(1);
    m_retries = numberField(QStringLiteral("3"), QStringLiteral("cloud_sync_max_retries"), this);
    m_retries->setObjectName(QStringLiteral("maxRetriesField"));
    retriesRow->addWidget(m_retries);
    retry->addLayout(retriesRow);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(localized(QStringLiteral("cloud_sync_retry_delay")), this));
    delayRow->addStretch(1);
    m_delay = numberField(QStringLiteral("30"), QStringLiteral("cloud_sync_retry_delay"), this);
    m_delay->setObjectName(QStringLiteral("retryDelayField"));
    delayRow->addWidget(m_delay);
    delayRow->addWidget(new TintedLabel(localized(QStringLiteral("cloud_sync_retry_delay_unit")), std::nullopt,
                                        Fonts::Style::Body, this));
    retry->addLayout(delayRow);
    column->addLayout(retry);

    connect(m_retries, &QLineEdit::editingFinished, this, [this] {
        commitNumber(m_manager, m_retries, &CloudSyncConfiguration::maxRetries, CloudSyncFormModel::parseRetries,
                     CloudSyncFormModel::retriesText);
    });
    connect(m_delay, &QLineEdit::editingFinished, this, [this] {
        commitNumber(m_manager, m_delay, &CloudSyncConfiguration::retryDelay, CloudSyncFormModel::parseDelay,
                     CloudSyncFormModel::delayText);
    });
    // Must stay last, since it touches the controls created above.
    render();
}

void CloudSyncSettingsGroup::render()
{
    const CloudSyncConfiguration& c = m_manager.configuration();
    const auto groups = CloudSyncFormModel::groups(c, m_manager.isSyncing());
    // setChecked() emits toggled when the state flips, so the switch's handler then commits the
    // same value that was just read from the configuration.
    m_autoSync->setChecked(c.autoSync);
    m_syncOnBackup->setChecked(c.syncOnBackup);
    m_intervalBlock->setVisible(groups.interval);
    {
        const QSignalBlocker quiet(m_interval);
        // intervalIndex() has to count in the order of intervals(), which filled the list.
        m_interval->setCurrentIndex(CloudSyncFormModel::intervalIndex(c.syncInterval));
    }
    m_preserve->setChecked(c.preserveFolderStructure);
    m_syncDeleted->setChecked(c.syncDeletedFiles);
    showText(m_retries, CloudSyncFormModel::retriesText(c.maxRetries, QLocale()));
    showText(m_delay, CloudSyncFormModel::delayText(c.retryDelay, QLocale()));
}

} // namespace wisp
