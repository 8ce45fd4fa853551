#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/timeline/RollbackModel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace wisp {

class LazyRows;

// The Restore tab: pick a project (or all), see its snapshots newest first,
// select one and open the restore window for it. It only reads the snapshot
// catalogue; the restore itself is the window's and the engine's.
class RollbackView : public QWidget {
    Q_OBJECT
public:
    explicit RollbackView(const ViewEnvironment& env, QWidget* parent = nullptr);

    const RollbackModel& model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override; // every opening: a fresh catalogue

private:
    void reload();     // manager -> model, choice kept valid
    void render();     // model -> picker, list, action bar
    void renderPicker();
    void renderList();
    QWidget* makeRow(int index, QWidget* parent);
    void renderActionBar();
    void choose(int pickerIndex);
    void select(const ProjectSnapshot& snapshot);
    void presentRestoreConfirmation();

    RollbackManager& m_rollback;
    BackupManager& m_backups;
    RollbackModel m_model;
    QList<ProjectOption> m_options;

    QComboBox* m_picker = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_noProject = nullptr;
    QWidget* m_listPage = nullptr;
    LazyRows* m_list = nullptr;
    QList<ProjectSnapshot> m_shown;
    QWidget* m_actionBar = nullptr;
    QLabel* m_selectedText = nullptr;
};

} // namespace wisp
