/*
 * Lays out the Projects tab as a fixed header above a scrolling page, and redraws it from the data
 * manager. Data takes one path: reload() hands the manager's list to the model, and render() sets
 * the counters, the empty state and the row count from it. The rows themselves come from
 * makeRow(), which the lazy list calls with an index into m_shown. A reload follows a published
 * list, a show event and a successful backup from a row.
 */
#include "ui/projects/ProjectsView.h"

#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/LazyRows.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"
#include "ui/common/TintButton.h"
#include "ui/projects/ProjectBackUpButton.h"
#include "ui/projects/ProjectEditorWindows.h"
#include "ui/projects/ProjectRowView.h"
#include "util/Clock.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

ProjectsView::ProjectsView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_env(env), m_data(required(env.dataManager))
{
    setObjectName(QStringLiteral("projectsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new TabHeader(QStringLiteral("folder.badge.gearshape"), localized(QStringLiteral("projects_title")),
                             localized(QStringLiteral("projects_subtitle")), this);
    m_header->setObjectName(QStringLiteral("projectsHeader"));
    // The zeros are placeholders: the reload() at the end of the constructor replaces them. The
    // slots 0 and 1 must match those render() writes to.
    m_header->setCounter(0, QStringLiteral("0"), localized(QStringLiteral("projects_total_projects")), Tint::Blue);
    m_header->setCounter(1, QStringLiteral("0"), localized(QStringLiteral("projects_active")), Tint::Green);
    column->addWidget(m_header);

    m_page = new ScrollPage(this);
    m_page->setObjectName(QStringLiteral("projectsPage"));
    auto* top = new QHBoxLayout();
    top->addStretch(1);
    auto* add = new TintButton(localized(QStringLiteral("dashboard_add_project")), Tint::Blue,
                               TintButton::Look::Filled, m_page->body());
    add->setObjectName(QStringLiteral("addProjectButton"));
    add->setSymbol(QStringLiteral("plus"));
    connect(add, &QPushButton::clicked, this, &ProjectsView::addProject);
    top->addWidget(add);
    m_page->column()->addLayout(top);

    m_list = new QWidget(m_page->body());
    m_list->setObjectName(QStringLiteral("projectsList"));
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto* empty = new EmptyState(QStringLiteral("folder.badge.plus"), localized(QStringLiteral("dashboard_no_projects")),
                                 localized(QStringLiteral("Add your first project to get started with automated backups")),
                                 m_list);
    empty->setObjectName(QStringLiteral("projectsEmptyState"));
    QPushButton* emptyAdd = empty->addButton(localized(QStringLiteral("Add Project")));
    emptyAdd->setObjectName(QStringLiteral("emptyStateAddButton"));
    connect(emptyAdd, &QPushButton::clicked, this, &ProjectsView::addProject);
    m_empty = empty;
    list->addWidget(m_empty);
    // Only the rows in view are made: there may be hundreds of projects.
    m_rows = new LazyRows(m_list);
    m_rows->setSpacing(12);
    m_rows->setFactory([this](int index, QWidget* parent) { return makeRow(index, parent); });
    list->addWidget(m_rows);
    m_page->column()->addWidget(m_list);
    m_page->column()->addStretch(1);
    column->addWidget(m_page, 1);

    connect(&m_data, &DataManager::projectsChanged, this, &ProjectsView::reload);
    // Comes last, as render() uses the header, the empty state and the rows without a null check.
    // The signal reports later changes, not the list that already exists.
    reload();
}

void ProjectsView::addProject() { presentAddProject(m_env, editorWidth, editorHeight); }

void ProjectsView::editProject(const ProjectPtr& project)
{
    presentEditProject(project, m_env, editorWidth, editorHeight);
}

void ProjectsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void ProjectsView::reload()
{
    m_model.setProjects(m_data.projects());
    render();
}

void ProjectsView::render()
{
    m_header->setCounterValue(0, QString::number(m_model.totalCount()));
    m_header->setCounterValue(1, QString::number(m_model.activeCount()));

    m_empty->setVisible(m_model.isEmpty());
    // m_shown must be replaced before reset(): the factory may ask for a row from then on, and
    // makeRow() looks its index up here.
    m_shown = m_model.projects();
    // The list keeps its scroll position.
    m_rows->reset(int(m_shown.size()));
}

QWidget* ProjectsView::makeRow(int index, QWidget* parent)
{
    const ProjectPtr project = m_shown.at(index);
    // The handler holds its own ProjectPtr instead of the index, which could mean another project
    // after the next reload.
    auto* row = new ProjectRowView(project, m_env, [this, project] { editProject(project); }, parent);
    // A backup from the row stamps the project without a new project list.
    connect(&row->backUpButton()->action(), &BackUpNow::finished, this, [this](const ProjectPtr&, bool success) {
        // Queued, so that the rows are reset after the action has finished emitting, not from
        // inside its signal. A failed backup starts no reload.
        if (success)
            QMetaObject::invokeMethod(this, &ProjectsView::reload, Qt::QueuedConnection);
    });
    return row;
}

} // namespace wisp
