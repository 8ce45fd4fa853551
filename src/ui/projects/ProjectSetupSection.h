#pragma once

#include "ui/projects/ProjectEditorSection.h"

class QCheckBox;
class QWidget;

namespace wisp {

class ElidedLabel;
class FolderChooser;

// The editor's first card: the project folder, the backup destination and
// the active switch. The folders are picked through `chooser`.
class ProjectSetupSection : public ProjectEditorSection {
    Q_OBJECT
public:
    ProjectSetupSection(ProjectConfigurationModel& model, FolderChooser& chooser, QWidget* parent = nullptr);
    void refresh() override;

    // The choosers; they change nothing when the user cancels.
    void selectProjectFolder();
    void selectBackupDestination();

private:
    struct PathRow {
        QWidget* row = nullptr;
        ElidedLabel* text = nullptr;
    };
    PathRow addFolderGroup(const QString& captionKey, const QString& buttonName, void (ProjectSetupSection::*choose)());
    static void showPath(const PathRow& row, const QString& path);

    FolderChooser& m_chooser;
    PathRow m_projectPath;
    PathRow m_destination;
    QCheckBox* m_active = nullptr;
};

} // namespace wisp
