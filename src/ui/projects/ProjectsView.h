#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/projects/ProjectsModel.h"

#include <QWidget>

class QVBoxLayout;

namespace wisp {

class DataManager;
class LazyRows;
class ScrollPage;
class TabHeader;

// The Projects tab: every registered project as a row, newest first, with
// the totals in the header; adds a project or opens one for editing in the
// secondary window. Follows the project list as the store publishes it.
class ProjectsView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsView(const ViewEnvironment& env, QWidget* parent = nullptr);

    const ProjectsModel& model() const { return m_model; }

    void addProject();
    void editProject(const ProjectPtr& project);

    static constexpr int editorWidth = 600;
    static constexpr int editorHeight = 600;

protected:
    void showEvent(QShowEvent* event) override; // fresh "Last Backup" texts at every opening

private:
    void reload();
    void render();
    QWidget* makeRow(int index, QWidget* parent);

    ViewEnvironment m_env;
    DataManager& m_data;
    ProjectsModel m_model;
    TabHeader* m_header = nullptr;
    ScrollPage* m_page = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    LazyRows* m_rows = nullptr;
    QList<ProjectPtr> m_shown;
};

} // namespace wisp
