#pragma once

#include "store/Entities.h"
#include "ui/common/ViewEnvironment.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace wisp {

class LazyRows;

// The dashboard's card of every registered project, with Add: the title
// counts the active ones, the grid shows them all, newest first.
class ActiveProjectsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAddWidth = 400;
    static constexpr int kAddHeight = 300;

    explicit ActiveProjectsView(const ViewEnvironment& env, QWidget* parent = nullptr);

    // Opens the project editor to add a project (the second press replaces the first window).
    void addProject();

    // The cards made so far: those in and near the view.
    QList<QWidget*> cards() const;
    int columnCount() const;

private:
    void reload();

    ViewEnvironment m_env;
    QLabel* m_title;
    QWidget* m_empty;
    LazyRows* m_grid;
    QList<ProjectPtr> m_projects;
};

} // namespace wisp
