/*
 * Lets the user pick the project folder and the backup destination and set whether the project is
 * active. Both folder groups are built by addFolderGroup(), which ties a button to one of two
 * select methods. Those ask the folder chooser, store the answer in the model, call refresh() to
 * show it and then emit changed(). Paths are not typed here; the labels only display what the
 * model holds.
 */
#include "ui/projects/ProjectSetupSection.h"

#include "platform/FolderChooser.h"
#include "store/LanguageManager.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Fonts.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/WrappingCheckBox.h"
#include "ui/projects/ProjectConfigurationModel.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

// A path takes up to this many lines; a longer one is cut in its middle.
constexpr int kPathLines = 3;

} // namespace

// The chooser is kept by reference and used on later clicks, so it must outlive the section.
ProjectSetupSection::ProjectSetupSection(ProjectConfigurationModel& model, FolderChooser& chooser, QWidget* parent)
    : ProjectEditorSection(model, QStringLiteral("folder.badge.plus"), QStringLiteral("project_setup_label"), parent)
    , m_chooser(chooser)
{
    setObjectName(QStringLiteral("projectSetupSection"));
    m_projectPath = addFolderGroup(QStringLiteral("project_path"), QStringLiteral("selectProjectFolderButton"),
                                   &ProjectSetupSection::selectProjectFolder);
    m_destination = addFolderGroup(QStringLiteral("project_backup_destination"),
                                   QStringLiteral("selectDestinationButton"),
                                   &ProjectSetupSection::selectBackupDestination);
    auto* active = new WrappingCheckBox(localized(QStringLiteral("projects_active_status")), this);
    m_active = active->box();
    m_active->setObjectName(QStringLiteral("activeSwitch"));
    connect(m_active, &QCheckBox::toggled, this, [this](bool on) {
        m_model.isActive = on;
        emit changed();
    });
    body()->addWidget(active);
    refresh();
}

// Builds a caption with its button and, below, a framed path row, and appends them to the body.
// The returned PathRow holds the frame and the label, which showPath() needs later; choose is the
// method the button's click runs.
ProjectSetupSection::PathRow ProjectSetupSection::addFolderGroup(const QString& captionKey, const QString& buttonName,
                                                                 void (ProjectSetupSection::*choose)())
{
    auto* group = new QVBoxLayout();
    group->setSpacing(12);
    auto* top = new QHBoxLayout();
    QLabel* label = caption(captionKey, this);
    auto* button = new QPushButton(localized(QStringLiteral("select_button")), this);
    button->setObjectName(buttonName);
    button->setAccessibleName(label->text() + QStringLiteral(": ") + button->text());
    connect(button, &QPushButton::clicked, this, choose);
    top->addWidget(label, 1);
    top->addWidget(button, 0);
    group->addLayout(top);

    PathRow row;
    row.row = new QWidget(this);
    row.row->setAutoFillBackground(true);
    row.row->setBackgroundRole(QPalette::AlternateBase);
    auto* line = new QHBoxLayout(row.row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(6);
    auto* icon = new TintedIcon(QStringLiteral("folder.fill"), Tint::Blue, 14, row.row);
    // Any path keeps the buttons in the window: it wraps, and one too long
    // even for that is cut in its middle (whole as tooltip and description).
    row.text = new ElidedLabel(QString(), Qt::ElideMiddle, kPathLines, row.row);
    // The label's object name is derived from the button's: the project folder button gives
    // projectPathText, and another name gives destinationPathText.
    row.text->setObjectName(buttonName == QStringLiteral("selectProjectFolderButton")
                                ? QStringLiteral("projectPathText")
                                : QStringLiteral("destinationPathText"));
    row.text->setFont(Fonts::font(Fonts::Style::Caption));
    row.text->setForegroundRole(QPalette::PlaceholderText);
    row.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(icon, 0, Qt::AlignTop);
    line->addWidget(row.text, 1);
    group->addWidget(row.row);
    body()->addLayout(group);
    return row;
}

void ProjectSetupSection::showPath(const PathRow& row, const QString& path)
{
    row.text->setFullText(path);
    // Hides the whole frame with its folder symbol for an empty path, so no blank box is left
    // under the caption.
    row.row->setVisible(!path.isEmpty());
}

void ProjectSetupSection::refresh()
{
    showPath(m_projectPath, m_model.projectPath);
    showPath(m_destination, m_model.backupConfig.destinationPath);
    // Only the switch needs the block: its toggled handler would otherwise write the value back
    // and emit changed().
    const QSignalBlocker block(m_active);
    m_active->setChecked(m_model.isActive);
}

void ProjectSetupSection::selectProjectFolder()
{
    // The section may be destroyed while the chooser is open. The guarded pointer turns null in
    // that case, and it is tested before a member is touched again.
    QPointer<ProjectSetupSection> self(this);
    // The chooser starts in the current project folder, or in the home folder when none is set.
    const auto chosen = m_chooser.chooseDirectory(
        {QString(), QString(), m_model.projectPath.isEmpty() ? QDir::homePath() : m_model.projectPath, this});
    // Without a choice the model stays as it was and changed() is not emitted.
    if (!chosen || !self)
        return;
    // The choice goes through the model's method instead of a plain assignment, and refresh() then
    // reads both paths and the switch again, so the card shows whatever the model holds
    // afterwards.
    m_model.chooseProjectFolder(*chosen);
    refresh();
    emit changed();
}

void ProjectSetupSection::selectBackupDestination()
{
    // Copied before the chooser opens, so the start folder does not depend on later changes to the
    // model.
    const QString current = m_model.backupConfig.destinationPath;
    QPointer<ProjectSetupSection> self(this);
    const auto chosen = m_chooser.chooseDirectory({localized(QStringLiteral("select_folder")),
                                                   localized(QStringLiteral("select_folder_message")),
                                                   current.isEmpty() ? QDir::homePath() : current, this});
    if (!chosen || !self)
        return;
    // Stored before refresh() and changed(), since refresh() and a listener that reads the model
    // must find the new path there.
    m_model.backupConfig.destinationPath = *chosen;
    refresh();
    emit changed();
}

} // namespace wisp
