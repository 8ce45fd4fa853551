#pragma once

#include "app/ModalWindowController.h"
#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"
#include "ui/projects/ProjectConfigurationModel.h"

#include <QWidget>

class QDialogButtonBox;
class QPushButton;
class QScrollArea;

namespace wisp {

class DataManager;
class FolderChooser;
class ProjectEditorSection;
class ProjectSavingOverlay;

// The project editor, for a new project (add) or a registered one (edit):
// four cards in a vertical scroll area that takes the window's width, and
// Cancel / Save (and Delete when editing) below it. It closes its own
// secondary window; a refused save keeps it open with an alert. While the
// save is shown it is busy: Escape leaves its window open.
class ProjectConfigurationView : public QWidget, public BusyWindowContent, public ScrollingWindowContent {
    Q_OBJECT
public:
    using Mode = ProjectConfigurationModel::Mode;

    ProjectConfigurationView(Mode mode, ProjectPtr project, const ViewEnvironment& env, QWidget* parent = nullptr);

    const ProjectConfigurationModel& model() const { return m_model; }
    bool isSaving() const { return m_isSaving; }
    bool isBusy() const override { return m_isSaving; }

    // How long the saving overlay stays before the window closes.
    static constexpr int closeDelayMs = 500;

    void save();
    void deleteProject();
    void cancel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Escape is Cancel: the edits are discarded (not while saving).
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Builds the cards from the model (again after a language switch).
    void build();
    void modelChanged();
    void updateButtons();
    void showAlert(const QString& titleKey, const QString& messageKey);

    ProjectConfigurationModel m_model;
    DataManager& m_data;
    FolderChooser& m_chooser;
    bool m_isSaving = false;
    QScrollArea* m_scroll = nullptr;
    QList<ProjectEditorSection*> m_sections;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    ProjectSavingOverlay* m_overlay = nullptr;
};

} // namespace wisp
