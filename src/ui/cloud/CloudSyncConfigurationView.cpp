/*
 * Builds one scrolling form over the cloud sync manager and keeps the two in step. An edit takes a
 * copy of the manager's configuration, changes one field and hands it to
 * CloudSyncFormModel::commit(). State changes come back through watchCloudState() and the access
 * model's changed signal into render(), which rewrites the controls from the manager. Since
 * render() writes to controls whose signals commit, the loop ends in commit(), which drops a
 * configuration equal to the stored one. The iCloud Drive folder takes its own path, through
 * ICloudDriveFolder instead of the configuration.
 */
#include "ui/cloud/CloudSyncConfigurationView.h"

#include "cloud/CloudSyncManager.h"
#include "cloud/iCloudProvider.h"
#include "platform/FolderChooser.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudControls.h"
#include "ui/cloud/CloudAccessModel.h"
#include "ui/cloud/CloudStateWatch.h"
#include "ui/cloud/CloudSyncFormModel.h"
#include "ui/cloud/CloudSyncProgressBlock.h"
#include "ui/cloud/CloudSyncSettingsGroup.h"
#include "ui/cloud/CloudSyncStatusGroup.h"
#include "ui/cloud/CloudWindows.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/TintedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace wisp {

// m_access is built from m_manager, so the header must keep declaring m_manager before it. The
// groups go into the column from top to bottom in the order they are added here.
CloudSyncConfigurationView::CloudSyncConfigurationView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_manager(required(env.cloudSyncManager)),
      m_access(new CloudAccessModel(m_manager, this))
{
    setObjectName(QStringLiteral("cloudSyncConfigurationView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = m_scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the form's controls
    // With no horizontal bar, anything wider than the window would be out of reach, so the long
    // texts below elide (the folder path) or wrap (the sign-in status).
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    column->addWidget(buildBasicGroup());
    m_settings = new CloudSyncSettingsGroup(m_manager, body);
    column->addWidget(m_settings);
    m_status = new CloudSyncStatusGroup(m_manager, body);
    column->addWidget(m_status);
    m_progressGroup = new QGroupBox(localized(QStringLiteral("cloud_sync_sync_progress")), body);
    m_progressGroup->setObjectName(QStringLiteral("progressGroup"));
    auto* progressLayout = new QVBoxLayout(m_progressGroup);
    m_progress = new CloudSyncProgressBlock(CloudSyncProgressBlock::Look::Form, m_progressGroup);
    progressLayout->addWidget(m_progress);
    column->addWidget(m_progressGroup);
    column->addStretch(1);
    scroll->setWidget(body);

    watchCloudState(m_manager, this, [this] { render(); });
    connect(m_access, &CloudAccessModel::changed, this, &CloudSyncConfigurationView::render);
    // The builders leave the controls without values; this first pass fills them. It must come
    // last, because render() uses the groups and the progress block without null checks.
    render();
}

QGroupBox* CloudSyncConfigurationView::buildBasicGroup()
{
    auto* group = new QGroupBox(localized(QStringLiteral("cloud_sync_basic_settings")), this);
    group->setObjectName(QStringLiteral("basicSettingsGroup"));
    auto* column = new QVBoxLayout(group);
    column->setSpacing(16);

    m_enabled = new QCheckBox(localized(QStringLiteral("cloud_sync_enable")), group);
    m_enabled->setObjectName(QStringLiteral("enableSwitch"));
    m_enabled->setFont(Fonts::font(Fonts::Style::Headline));
    m_enabled->setAccessibleName(m_enabled->text());
    column->addWidget(m_enabled);
    // The copy is taken when the switch moves, not when the form is built, so fields changed in
    // the meantime are kept and isEnabled alone differs.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        CloudSyncConfiguration c = m_manager.configuration();
        c.isEnabled = on;
        CloudSyncFormModel::commit(m_manager, c);
    });

    // One parent for the drive, folder and sign-in rows, so that render() hides them together with
    // a single setVisible() when sync is off.
    m_driveBlocks = new QWidget(group);
    auto* blocks = new QVBoxLayout(m_driveBlocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(16);
    column->addWidget(m_driveBlocks);

    // The drive, and for iCloud Drive the local folder that stands for it.
    QVBoxLayout* drive = addColumn(blocks, 8);
    QLabel* providerLabel = cloudHeadline(QStringLiteral("cloud_sync_provider"), m_driveBlocks);
    drive->addWidget(providerLabel);
    m_provider = new QComboBox(m_driveBlocks);
    labelControl(providerLabel, m_provider, QStringLiteral("providerPicker"));
    m_provider->setMinimumWidth(220);
    // Row numbers equal positions in pickerProviders(). Both the handler below and pickerIndex()
    // in render() count on that, so rows must not be sorted or inserted here.
    for (CloudProvider p : CloudSyncFormModel::pickerProviders())
        m_provider->addItem(Icons::icon(CloudStatusModel::driveIcon(p), tintColor(Tint::Blue)),
                            CloudStatusModel::driveName(p), static_cast<int>(p));
    drive->addWidget(m_provider, 0, Qt::AlignLeft);
    // activated is sent for the user's choice, not when render() sets the index. Row 2, for
    // instance, is Dropbox; an index outside the list falls back to the drive already stored, and
    // commit() then has nothing to do.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        CloudSyncConfiguration c = m_manager.configuration();
        c.provider = CloudSyncFormModel::pickerProviders().value(index, c.provider);
        CloudSyncFormModel::commit(m_manager, c);
    });

    m_iCloudFolderRow = new QWidget(m_driveBlocks);
    m_iCloudFolderRow->setObjectName(QStringLiteral("iCloudFolderRow"));
    auto* folderRow = new QHBoxLayout(m_iCloudFolderRow);
    folderRow->setContentsMargins(0, 0, 0, 0);
    auto* folderName = new QLabel(localized(QStringLiteral("icloud_drive_folder")), m_iCloudFolderRow);
    // Eliding in the middle keeps both ends of a long path in sight, and the row's stretch gives
    // this label the width the button leaves.
    m_iCloudFolder = new ElidedLabel(QString(), Qt::ElideMiddle, m_iCloudFolderRow);
    m_iCloudFolder->setObjectName(QStringLiteral("iCloudFolderLabel"));
    m_iCloudFolder->setForegroundRole(QPalette::PlaceholderText);
    m_iCloudFolder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* choose = new QPushButton(localized(QStringLiteral("icloud_drive_choose_folder")), m_iCloudFolderRow);
    choose->setObjectName(QStringLiteral("chooseICloudFolderButton"));
    choose->setAccessibleName(localized(QStringLiteral("icloud_drive_choose_folder_message")));
    folderRow->addWidget(folderName);
    folderRow->addWidget(m_iCloudFolder, 1);
    folderRow->addWidget(choose);
    drive->addWidget(m_iCloudFolderRow);
    connect(choose, &QPushButton::clicked, this, &CloudSyncConfigurationView::chooseICloudFolder);

    QVBoxLayout* folder = addColumn(blocks, 8);
    folder->addWidget(cloudHeadline(QStringLiteral("cloud_sync_folder"), m_driveBlocks));
    m_folder = new QLineEdit(m_driveBlocks);
    m_folder->setObjectName(QStringLiteral("syncFolderField"));
    m_folder->setPlaceholderText(localized(QStringLiteral("cloud_sync_folder_name")));
    m_folder->setAccessibleName(localized(QStringLiteral("cloud_sync_folder")));
    folder->addWidget(m_folder);
    // Runs on each keystroke, so typing "ab" into an empty field commits "a" and then "ab". It
    // also runs when render() sets the text, but then the copy equals the stored configuration and
    // nothing is saved.
    connect(m_folder, &QLineEdit::textChanged, this, [this](const QString& text) {
        CloudSyncConfiguration c = m_manager.configuration();
        c.syncFolder = text;
        CloudSyncFormModel::commit(m_manager, c);
    });

    auto* signInRow = new QHBoxLayout;
    signInRow->addWidget(cloudHeadline(QStringLiteral("cloud_sync_auth_status"), m_driveBlocks));
    signInRow->addStretch(1);
    m_signInStatus = new TintedLabel(QString(), Tint::Red, Fonts::Style::Body, m_driveBlocks);
    m_signInStatus->setObjectName(QStringLiteral("signInStatusLabel"));
    m_signInStatus->setWordWrap(true);
    m_signInStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_signIn = new QPushButton(m_driveBlocks);
    m_signIn->setObjectName(QStringLiteral("formSignInButton"));
    signInRow->addWidget(m_signInStatus, 1);
    signInRow->addWidget(m_signIn);
    blocks->addLayout(signInRow);
    // The sign-in window takes this window's place.
    connect(m_signIn, &QPushButton::clicked, this, [this] { CloudWindows::showSignIn(m_env); });
    return group;
}

// Starts the chooser in the current folder, or in the home folder when none is set. Without a
// choice the stored folder stays as it is.
void CloudSyncConfigurationView::chooseICloudFolder()
{
    const QString current = ICloudDriveFolder::path();
    const auto chosen = required(m_env.folderChooser).chooseDirectory(
        {localized(QStringLiteral("icloud_drive_choose_folder_prompt")),
         localized(QStringLiteral("icloud_drive_choose_folder_message")),
         current.isEmpty() ? QDir::homePath() : current, this});
    if (chosen)
        ICloudDriveFolder::setPath(*chosen); // the access check follows the setting
}

// Can run at any time and any number of times: it reads the manager, the access model and the
// iCloud Drive folder afresh and keeps no state of its own beyond what the widgets hold.
void CloudSyncConfigurationView::render()
{
    const CloudSyncConfiguration& c = m_manager.configuration();
    const auto groups = CloudSyncFormModel::groups(c, m_manager.isSyncing());
    // When this flips the box, toggled fires and the handler commits a configuration equal to the
    // stored one, which commit() ignores.
    m_enabled->setChecked(c.isEnabled);
    m_driveBlocks->setVisible(groups.driveBlocks);
    {
        const QSignalBlocker quiet(m_provider);
        // A stored drive that the picker lacks gives -1, which shows no selection and leaves the
        // stored drive alone until the user picks another.
        m_provider->setCurrentIndex(CloudSyncFormModel::pickerIndex(c.provider));
    }
    // While the user is typing, the field is left alone, since setText() would move the cursor to
    // the end. A folder changed elsewhere in that time appears at the next render() after the
    // field loses focus.
    if (!m_folder->hasFocus() && m_folder->text() != c.syncFolder)
        m_folder->setText(c.syncFolder);

    const auto row = CloudSyncFormModel::signInRow(c.provider, m_access->access(), ICloudDriveFolder::path());
    m_signInStatus->setText(row.status.text);
    m_signInStatus->setTint(row.status.tint);
    m_signIn->setVisible(row.showButton);
    m_signIn->setText(row.buttonText);
    m_signIn->setAccessibleName(row.buttonText);
    m_iCloudFolderRow->setVisible(row.showFolderRow);
    m_iCloudFolder->setFullText(row.folderText);

    m_settings->setVisible(groups.syncSettings);
    // The settings and status groups are rendered even while hidden, so they are already up to
    // date when sync is switched on.
    m_settings->render();
    m_status->setVisible(groups.status);
    m_status->render();
    // Must be worked out before setVisible() below, or the group would already count as shown.
    // isVisibleTo(this) ignores whether the window itself is open, so the result is true just once
    // per run, when the group goes from hidden to shown, and later progress updates do not scroll
    // the form again.
    const bool progressAppears = groups.progress && !m_progressGroup->isVisibleTo(this);
    m_progressGroup->setVisible(groups.progress);
    // During construction the window is not visible yet, so a run already under way is left to
    // showEvent().
    if (progressAppears && isVisible())
        revealProgress();
    m_progress->setProgress(m_manager.syncProgress(), m_manager.currentSyncFile());
}

// Covers the run that began before the window opened, for which render() has shown the group but
// not scrolled to it.
void CloudSyncConfigurationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_progressGroup->isVisibleTo(this))
        revealProgress();
}

void CloudSyncConfigurationView::revealProgress()
{
    // A sync that starts, or runs as the window opens, shows its progress in
    // view, not below the fold (once laid out).
    QTimer::singleShot(0, this, [this] {
        // Checked again because the run may have ended before the timer fired. The 20 pixels match
        // the column's bottom margin. With `this` as the timer's context, nothing fires once the
        // view is destroyed.
        if (m_progressGroup->isVisibleTo(this))
            m_scroll->ensureWidgetVisible(m_progressGroup, 0, 20);
    });
}

} // namespace wisp
