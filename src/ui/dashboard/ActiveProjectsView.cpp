/*
 * Builds the card once in the constructor, with a header, an empty-state block and a lazy grid,
 * and afterwards changes only its data. Each projectsChanged signal runs reload(), which copies
 * the projects into m_projects, sets the title and hands the grid a new count. The grid then asks
 * the factory for cards by index, so m_projects and the grid's count have to change together.
 * Cards and the editor window get the same environment that the view was given.
 */
#include "ui/dashboard/ActiveProjectsView.h"

#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/Card.h"
#include "ui/common/Fonts.h"
#include "ui/common/LazyRows.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/projects/ProjectEditorWindows.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace wisp {

// m_env is a copy of the pointers only: the view owns none of the managers, and they must outlive
// it.
ActiveProjectsView::ActiveProjectsView(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), m_env(env)
{
    setObjectName(QStringLiteral("activeProjectsView"));
    auto* card = new Card(this);
    card->setRadius(12);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);

    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("activeProjectsTitle"));
    m_title->setFont(Fonts::font(Fonts::Style::Headline, QFont::DemiBold));
    auto* add = new TintButton(localized(QStringLiteral("dashboard_add_project")), Tint::Blue, TintButton::Look::Soft,
                               card);
    add->setObjectName(QStringLiteral("addProjectButton"));
    add->setSymbol(QStringLiteral("plus"));
    add->setTextStyle(13, QFont::Medium);
    connect(add, &QPushButton::clicked, this, &ActiveProjectsView::addProject);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new TintedIcon(QStringLiteral("folder.badge.gearshape"), Tint::Blue, 16, card));
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(add);

    // Title and hint share one parent widget so that reload() can show or hide the whole block
    // with a single call.
    m_empty = new QWidget(card);
    m_empty->setObjectName(QStringLiteral("activeProjectsEmpty"));
    auto* emptyTitle = new QLabel(localized(QStringLiteral("dashboard_no_projects")), m_empty);
    emptyTitle->setFont(Fonts::font(Fonts::Style::Headline));
    emptyTitle->setForegroundRole(QPalette::PlaceholderText);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyHint = new QLabel(localized(QStringLiteral("dashboard_add_first_project")), m_empty);
    emptyHint->setFont(Fonts::font(Fonts::Style::Caption));
    emptyHint->setForegroundRole(QPalette::PlaceholderText);
    emptyHint->setAlignment(Qt::AlignCenter);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 40, 0, 40);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(new TintedIcon(QStringLiteral("folder.badge.plus"), QPalette::PlaceholderText, 48, m_empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyHint);

    // Cards side by side, as many columns of 300 px as fit; only those in
    // view exist.
    m_grid = new LazyRows(card);
    m_grid->setObjectName(QStringLiteral("activeProjectsGrid"));
    m_grid->setSpacing(12);
    m_grid->setMinimumColumnWidth(300);
    // The factory runs whenever the grid needs a card, possibly long after construction, so it
    // reads m_projects at that moment. An index is valid only while the grid's count matches the
    // list.
    m_grid->setFactory([this](int index, QWidget* parent) -> QWidget* {
        return new ProjectCardView(m_projects.at(index), m_env, parent);
    });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8); // 20 with the card's own 12
    column->setSpacing(16);
    column->addLayout(header);
    column->addWidget(m_empty);
    column->addWidget(m_grid);

    // Without a data manager the view still works: nothing is connected and reload() shows the
    // empty state with a count of 0.
    if (m_env.dataManager)
        connect(m_env.dataManager, &DataManager::projectsChanged, this, &ActiveProjectsView::reload);
    // The first fill comes last because reload() uses the title, the empty block and the grid, and
    // the grid needs its factory by then.
    reload();
}

void ActiveProjectsView::addProject()
{
    presentAddProject(m_env, kAddWidth, kAddHeight);
}

QList<QWidget*> ActiveProjectsView::cards() const { return m_grid->madeRows(); }

int ActiveProjectsView::columnCount() const { return m_grid->columnCount(); }

void ActiveProjectsView::reload()
{
    const QList<ProjectPtr> projects = m_env.dataManager ? m_env.dataManager->projects() : QList<ProjectPtr>();
    const int active = m_env.dataManager ? m_env.dataManager->activeProjectsCount() : 0;
    m_title->setText(format(localized(QStringLiteral("dashboard_active_projects")), qint64(active)));
    m_projects.clear();
    for (const ProjectPtr& project : projects) {
        // Null entries are dropped here, so the factory can pass each element on without a check.
        if (project)
            m_projects.append(project);
    }
    m_empty->setVisible(m_projects.isEmpty());
    // The reset follows the refill of m_projects, since the factory indexes that list. With five
    // projects of which three are active, the title says 3 and the grid gets 5.
    m_grid->reset(int(m_projects.size()));
}

} // namespace wisp
