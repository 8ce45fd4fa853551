/*
 * Shows the model's file filters as check boxes for fixed exclusions and a list of text rows for
 * custom patterns. User input goes straight into the model, then changed() is emitted; refresh()
 * goes the other way and copies the model into the controls. The check boxes are made once and
 * only moved between one and two columns, while the pattern rows are deleted and built again on a
 * refresh, an addition or a removal.
 */
#include "ui/projects/ProjectFileFiltersSection.h"

#include "store/LanguageManager.h"
#include "ui/common/Tints.h"
#include "ui/projects/ProjectConfigurationModel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wisp {

namespace {

// The predefined exclusions in the order the grid shows them; the labels are
// their own text keys.
struct Switch {
    const char* label;
    bool BackupConfiguration::*field;
    const char* name;
};
// The constructor adds one check box per entry in this order, and refresh() pairs boxes and
// entries by index. Index 6, for example, is the *.log box, which reads and writes excludeLogs.
const Switch kSwitches[] = {
    {"Exclude .DS_Store", &BackupConfiguration::excludeDSStore, "excludeDSStoreSwitch"},
    {"Exclude __MACOSX", &BackupConfiguration::excludeMACOSX, "excludeMACOSXSwitch"},
    {"Exclude .git", &BackupConfiguration::excludeGit, "excludeGitSwitch"},
    {"Exclude node_modules", &BackupConfiguration::excludeNodeModules, "excludeNodeModulesSwitch"},
    {"Exclude .vscode", &BackupConfiguration::excludeVSCode, "excludeVSCodeSwitch"},
    {"Exclude .idea", &BackupConfiguration::excludeIdea, "excludeIdeaSwitch"},
    {"Exclude *.log", &BackupConfiguration::excludeLogs, "excludeLogsSwitch"},
    {"Exclude *.tmp", &BackupConfiguration::excludeTmpFiles, "excludeTmpFilesSwitch"},
};

} // namespace

ProjectFileFiltersSection::ProjectFileFiltersSection(ProjectConfigurationModel& model, QWidget* parent)
    : ProjectEditorSection(model, QStringLiteral("line.3.horizontal.decrease.circle"),
                           QStringLiteral("file_filters_label"), parent)
{
    setObjectName(QStringLiteral("projectFileFiltersSection"));
    auto* predefined = new QVBoxLayout();
    predefined->setSpacing(8);
    predefined->addWidget(caption(QStringLiteral("project_predefined_exclusions"), this));
    m_grid = new QGridLayout();
    m_grid->setVerticalSpacing(12);
    m_grid->setHorizontalSpacing(12);
    for (const Switch& s : kSwitches) {
        auto* box = new QCheckBox(localized(QString::fromLatin1(s.label)), this);
        box->setObjectName(QString::fromLatin1(s.name));
        box->setAccessibleName(box->text());
        // The grid picks one or two columns from the width it gets, so the
        // switches must not demand two columns' width up front.
        box->setMinimumWidth(1);
        const auto field = s.field;
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            m_model.backupConfig.*field = on;
            emit changed();
        });
        m_switches << box;
    }
    predefined->addLayout(m_grid);
    body()->addLayout(predefined);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    body()->addWidget(divider);

    auto* custom = new QVBoxLayout();
    custom->setSpacing(8);
    custom->addWidget(caption(QStringLiteral("project_custom_exclusions"), this));
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(8);
    custom->addLayout(m_rows);
    auto* add = new QPushButton(localized(QStringLiteral("add_exclusion")), this);
    add->setObjectName(QStringLiteral("addExclusionButton"));
    add->setAccessibleName(add->text());
    connect(add, &QPushButton::clicked, this, [this] {
        m_model.addExclusion();
        rebuildRows();
        emit changed();
        // rebuildRows() has just made the rows in list order, so the last field found is the
        // bottom one, and it takes the focus ready for typing. The check covers a list without
        // rows.
        if (const auto fields = findChildren<QLineEdit*>(QStringLiteral("exclusionField")); !fields.isEmpty())
            fields.last()->setFocus();
    });
    custom->addWidget(add, 0, Qt::AlignLeft);
    body()->addLayout(custom);
    placeSwitches();
    refresh();
}

void ProjectFileFiltersSection::refresh()
{
    for (int i = 0; i < m_switches.size(); ++i) {
        // Setting a box from the model is not user input: with signals on, toggled would write the
        // value back and emit changed().
        const QSignalBlocker block(m_switches[i]);
        m_switches[i]->setChecked(m_model.backupConfig.*kSwitches[i].field);
    }
    rebuildRows();
}

void ProjectFileFiltersSection::rebuildRows()
{
    // A layout does not own the widgets it places, so the row widget is deleted as well as its
    // item; its field and button go with it. takeAt(0) returns null once the layout is empty,
    // which ends the loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList& patterns = m_model.backupConfig.customExclusions;
    for (int index = 0; index < patterns.size(); ++index) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* field = new QLineEdit(patterns[index], row);
        field->setObjectName(QStringLiteral("exclusionField"));
        field->setPlaceholderText(localized(QStringLiteral("project_custom_exclusions_placeholder")));
        field->setAccessibleName(localized(QStringLiteral("project_custom_exclusions")) + QLatin1Char(' ') +
                                 QString::number(index + 1));
        // The index is fixed when the row is built, so it fits the list only until the list
        // changes length; that is why adding and removing both rebuild the rows. Editing a pattern
        // does not rebuild them here, so the field keeps its cursor.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            m_model.setExclusion(index, text);
            emit changed();
        });
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeExclusionButton"));
        remove->setAutoRaise(true);
        remove->setFixedSize(20, 20);
        remove->setIcon(Icons::icon(QStringLiteral("trash"), tintColor(Tint::Red)));
        remove->setAccessibleName(localized(QStringLiteral("remove_exclusion")));
        remove->setToolTip(remove->accessibleName());
        // Removed after this turn: the button's own click is still being delivered.
        connect(remove, &QToolButton::clicked, this, [this, index] {
            QMetaObject::invokeMethod(this, [this, index] {
                m_model.removeExclusion(index);
                rebuildRows();
                emit changed();
            }, Qt::QueuedConnection);
        });
        line->addWidget(field, 1);
        line->addWidget(remove, 0);
        m_rows->addWidget(row);
    }
}

void ProjectFileFiltersSection::resizeEvent(QResizeEvent* event)
{
    ProjectEditorSection::resizeEvent(event);
    placeSwitches();
}

void ProjectFileFiltersSection::placeSwitches()
{
    int widest = 0;
    for (QCheckBox* box : m_switches)
        widest = std::max(widest, box->sizeHint().width());
    const int available = contentsRect().width() - layout()->contentsMargins().left() -
        layout()->contentsMargins().right();
    // Two columns need twice the widest switch plus the gap. With a widest switch of 150 and a gap
    // of 12, 312 px gives two columns and 311 gives one.
    const int columns = (width() == 0 || available >= 2 * widest + m_grid->horizontalSpacing()) ? 2 : 1;
    // m_columns starts at 0, so the first call places the switches; later resizes that keep the
    // count stop here.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QCheckBox* box : m_switches)
        m_grid->removeWidget(box);
    // Switches fill row by row: index 5 goes to row 2, column 1 with two columns, and to row 5,
    // column 0 with one.
    for (int i = 0; i < m_switches.size(); ++i)
        m_grid->addWidget(m_switches[i], i / columns, i % columns, Qt::AlignLeft);
    // Clears the second column's stretch in the one-column layout, or the empty column would still
    // claim a share of the width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

} // namespace wisp
