#pragma once

#include "store/Entities.h"
#include "ui/common/BackUpNow.h"
#include "ui/common/TintButton.h"
#include "ui/common/ViewEnvironment.h"

namespace wisp {

class BackupManager;

// The blue "Back Up" button of a project card or row: backs the one project
// up now, disabled while a batch runs, with a spinner in place of its bolt
// while the batch is on this project.
class ProjectBackUpButton : public TintButton {
    Q_OBJECT
public:
    ProjectBackUpButton(const ProjectPtr& project, const ViewEnvironment& env, BackUpNow::Caller caller,
                        int textPixelSize, QWidget* parent = nullptr);

    BackUpNow& action() const { return *m_action; }

private:
    void showBatchState();

    ProjectPtr m_project;
    BackupManager* m_backups;
    BackUpNow* m_action;
};

} // namespace wisp
