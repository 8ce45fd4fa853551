/*
 * Lays out a search field above four labelled menus and reports a user's change to any of them
 * through the single signal filtersChanged(), which carries no values. A listener reads the
 * current choices back through the value getters, which return the data stored with the selected
 * entry, not its translated text. Three menus are filled once in the constructor; the project menu
 * is refilled by setProjectNames(), which stays silent so that refreshing the names can't set off
 * another round of filtering.
 */
#include "ui/dashboard/ActivityFilterBar.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/SearchField.h"
#include "ui/dashboard/ActivityModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace wisp {

namespace {

// Bounds in pixels for the project menu's minimum width; setProjectNames() picks a value between
// them from the names.
constexpr int kProjectMenuMinimum = 120;
constexpr int kProjectMenuMaximum = 200;

// Reads the entry's stored value, so comparisons hold in every interface language.
QString valueOf(const QComboBox* menu)
{
    return menu->currentData().toString();
}

} // namespace

ActivityFilterBar::ActivityFilterBar(QWidget* parent)
    : Card(parent)
{
    setObjectName(QStringLiteral("activityFilterBar"));
    setRadius(12);
    setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* search = new SearchField(this);
    search->setObjectName(QStringLiteral("activitySearchBox"));
    // The bar keeps the inner line edit, not the SearchField around it, because text and change
    // signals come from there.
    m_search = search->field();
    m_search->setObjectName(QStringLiteral("activitySearchField"));
    m_search->setPlaceholderText(localized(QStringLiteral("search_activities_placeholder")));
    m_search->setAccessibleName(localized(QStringLiteral("search_activities_placeholder")));
    connect(m_search, &QLineEdit::textChanged, this, &ActivityFilterBar::filtersChanged);
    column->addWidget(search);

    auto* menus = new QHBoxLayout;
    menus->setSpacing(12);
    m_type = addMenu(menus, QStringLiteral("activityTypeMenu"), QStringLiteral("type_filter"),
                     {{QStringLiteral("all_types"), ActivityModel::AllTypes},
                      // The noun the row's type badge shows ("project_backup" is the
                      // projects' "Back Up" button).
                      {QStringLiteral("Backup"), ActivityRecord::rawValue(ActivityRecord::ActivityType::Backup)},
                      {QStringLiteral("restore_type"), ActivityRecord::rawValue(ActivityRecord::ActivityType::Restore)}},
                     100);
    // Starts without entries, because its names arrive later through setProjectNames().
    m_project = addMenu(menus, QStringLiteral("activityProjectMenu"), QStringLiteral("project_filter"), {},
                        kProjectMenuMinimum);
    m_time = addMenu(menus, QStringLiteral("activityTimeMenu"), QStringLiteral("time_filter"),
                     {{QStringLiteral("all_time"), ActivityModel::AllTime},
                      {QStringLiteral("today_filter"), ActivityModel::Today},
                      {QStringLiteral("this_week_filter"), ActivityModel::ThisWeek},
                      {QStringLiteral("this_month_filter"), ActivityModel::ThisMonth}},
                     100);
    m_status = addMenu(menus, QStringLiteral("activityStatusMenu"), QStringLiteral("status_filter"),
                       {{QStringLiteral("all_status"), ActivityModel::AllStatus},
                        {QStringLiteral("success_status"), ActivityModel::Success},
                        {QStringLiteral("backup_failed"), ActivityModel::Failed}},
                       100);
    column->addLayout(menus);
    // Gives the project menu its first entry at once, so projectValue() means every project until
    // names are supplied.
    setProjectNames({}, std::nullopt);
}

// Builds one labelled column and adds it to the row with stretch 1, so the menus share spare width
// equally. Each pair in entries is a text key and the value to store.
QComboBox* ActivityFilterBar::addMenu(QHBoxLayout* row, const QString& objectName, const QString& labelKey,
                                      const QList<QPair<QString, QString>>& entries, int minimumWidth)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    auto* label = new QLabel(localized(labelKey), this);
    label->setFont(Fonts::font(Fonts::Style::Caption, QFont::Medium));
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* menu = new QComboBox(this);
    labelControl(label, menu, objectName);
    for (const auto& [key, value] : entries)
        menu->addItem(localized(key), value);
    // Measured after the entries are in, since the size hint depends on them.
    fitWidth(menu, minimumWidth);
    // Connected only after filling: adding the first entry moves the index from -1 to 0, which
    // would otherwise emit filtersChanged() during construction.
    connect(menu, &QComboBox::currentIndexChanged, this, &ActivityFilterBar::filtersChanged);
    stack->addWidget(label);
    stack->addWidget(menu);
    row->addLayout(stack, 1);
    return menu;
}

// At least the menu's own minimum, wider where a language's texts need it.
void ActivityFilterBar::fitWidth(QComboBox* menu, int minimumWidth) const
{
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setMinimumWidth(std::max(minimumWidth, menu->sizeHint().width()));
}

QString ActivityFilterBar::searchText() const { return m_search->text(); }
QString ActivityFilterBar::typeValue() const { return valueOf(m_type); }
QString ActivityFilterBar::timeValue() const { return valueOf(m_time); }
QString ActivityFilterBar::statusValue() const { return valueOf(m_status); }

std::optional<QString> ActivityFilterBar::projectValue() const
{
    const QVariant data = m_project->currentData();
    // The every-project entry was added without data, so its variant is invalid. Testing that, not
    // the text, keeps it distinct from a project that happens to bear the same name as the entry.
    if (!data.isValid())
        return std::nullopt;
    return data.toString();
}

void ActivityFilterBar::setProjectNames(const QStringList& names, const std::optional<QString>& selected)
{
    // Clearing and refilling change the current index; blocking the menu's signals keeps those
    // steps from reaching filtersChanged().
    const QSignalBlocker blocker(m_project);
    m_project->clear();
    m_project->addItem(localized(QStringLiteral("all_projects_filter")));
    for (const QString& name : names)
        m_project->addItem(name, name);
    // Entry 0 is every project, so names are shifted by one: a name at index 2 selects entry 3. An
    // unknown name gives -1 + 1 = 0 and falls back to every project.
    m_project->setCurrentIndex(selected ? std::max(0, int(names.indexOf(*selected)) + 1) : 0);
    // Long project names are elided in the menu's button, not in its list.
    m_project->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Under this policy the size hint follows the minimum length instead of the longest name, so
    // one long name can't widen the bar.
    m_project->setMinimumContentsLength(1);
    // The widest list entry plus 40, held between the two bounds: a hint of 60 gives 100 and is
    // raised to 120, 130 gives 170, and 300 gives 340 and is cut to 200.
    const int needed = std::min(kProjectMenuMaximum, m_project->view()->sizeHintForColumn(0) + 40);
    m_project->setMinimumWidth(std::max(kProjectMenuMinimum, needed));
}

} // namespace wisp
