#include "ui/settings/ScheduleProjectsCard.h"

#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "triggers/ScheduleManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/LazyRows.h"
#include "ui/common/Tints.h"
#include "util/SafeFormatter.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace wisp {

namespace {

// One project's tick, on a rounded cell.
class ScheduleProjectCellView : public QWidget {
public:
    ScheduleProjectCellView(const ScheduleProjectCell& cell, std::function<void(bool)> toggled, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("scheduleProjectCell"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* box = m_box = new QCheckBox(cell.name, this); // the name as it is, not a text key
        box->setObjectName(QStringLiteral("scheduleProjectTick"));
        // A long name is shortened in its middle to the cell's width.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setToolTip(cell.name);
        box->setChecked(cell.ticked);
        box->setAccessibleName(cell.name);
        connect(box, &QCheckBox::toggled, this, [toggled = std::move(toggled)](bool on) { toggled(on); });
        column->addWidget(box);
        if (cell.version)
            column->addWidget(note(format(localized(QStringLiteral("project_version")), *cell.version),
                                   palette().color(QPalette::PlaceholderText)));
        if (cell.missing) {
            const QString missing = localized(QStringLiteral("schedule_project_missing"));
            column->addWidget(note(missing, tintColor(Tint::Orange)));
            box->setAccessibleDescription(missing);
            m_missing = missing;
        }
        row->addLayout(column, 1);
        if (cell.active) {
            auto* dot = new QWidget(this);
            dot->setObjectName(QStringLiteral("scheduleProjectActive"));
            dot->setFixedSize(8, 8);
            dot->setAccessibleName(cell.name);
            row->addWidget(dot, 0, Qt::AlignVCenter);
            m_dot = dot;
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The room the box leaves its text; a script whose letters join
        // (Arabic) may come out a little wider than asked when shortened.
        const QFontMetrics metrics = m_box->fontMetrics();
        const int around = m_box->sizeHint().width() - metrics.horizontalAdvance(m_box->text());
        const QString name = m_box->accessibleName();
        int room = m_box->width() - around;
        QString shown = metrics.elidedText(name, Qt::ElideMiddle, room);
        while (shown != name && room > 0 && metrics.horizontalAdvance(shown) > m_box->width() - around) {
            room -= metrics.averageCharWidth();
            shown = metrics.elidedText(name, Qt::ElideMiddle, room);
        }
        if (shown != m_box->text())
            m_box->setText(shown);
        // A missing project says so; a shortened name is read whole.
        m_box->setAccessibleDescription(!m_missing.isEmpty() ? m_missing : shown != name ? name : QString());
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, palette().color(QPalette::Window));
        if (m_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tintColor(Tint::Green));
            painter.drawEllipse(QRectF(m_dot->geometry()));
        }
    }

private:
    QLabel* note(const QString& text, const QColor& colour)
    {
        auto* label = new QLabel(text, this);
        label->setFont(Fonts::font(Fonts::Style::Caption2));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
        // Under the name, past the box.
        label->setContentsMargins(24, 0, 0, 0);
        return label;
    }

    QCheckBox* m_box = nullptr;
    QString m_missing;
    QWidget* m_dot = nullptr;
};

} // namespace

ScheduleProjectsCard::ScheduleProjectsCard(ScheduleManager& manager, DataManager& data, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("schedule_backup_projects")), parent), m_manager(manager), m_data(data),
      m_editor(manager)
{
    setObjectName(QStringLiteral("scheduleProjectsCard"));
    addWidget(caption(localized(QStringLiteral("schedule_backup_projects_desc")), this));
    m_empty = secondary(localized(QStringLiteral("schedule_no_projects")), this);
    m_empty->setObjectName(QStringLiteral("scheduleNoProjects"));
    QFont italic = m_empty->font();
    italic.setItalic(true);
    m_empty->setFont(italic);
    addWidget(m_empty);
    m_grid = new LazyRows(this);
    m_grid->setObjectName(QStringLiteral("scheduleProjectGrid"));
    m_grid->setSpacing(8);
    m_grid->setColumns(2);
    m_grid->setFactory([this](int index, QWidget* parent) -> QWidget* {
        const QString name = m_cells.at(index).name;
        return new ScheduleProjectCellView(m_cells.at(index), [this, name](bool on) { toggle(name, on); }, parent);
    });
    addWidget(m_grid);

    // A rename or a new project: the cells follow, from the stored selection
    // (which the scheduler keeps up to date with renames), read after any
    // write-back of a tick still queued.
    connect(&m_data, &DataManager::projectsChanged, this,
            [this] { QMetaObject::invokeMethod(this, &ScheduleProjectsCard::read, Qt::QueuedConnection); });
    read();
}

void ScheduleProjectsCard::showEvent(QShowEvent* event)
{
    SettingsCard::showEvent(event);
    read();
}

void ScheduleProjectsCard::read()
{
    m_selection.read(m_data.projects(), m_manager.scheduleConfig().priorityProjects);
    render();
}

void ScheduleProjectsCard::render()
{
    m_cells = m_selection.cells();
    m_grid->reset(int(m_cells.size()));
    m_empty->setVisible(m_data.projects().isEmpty());
    m_grid->setVisible(!m_cells.isEmpty());
}

void ScheduleProjectsCard::toggle(const QString& name, bool ticked)
{
    if (!m_selection.setTicked(name, ticked))
        return;
    m_editor.writePriorityProjects(m_selection.selected());
    // Another cell of the same name shows the same tick. Rebuilt a turn
    // later: the box that was clicked is still inside its signal.
    QMetaObject::invokeMethod(this, &ScheduleProjectsCard::render, Qt::QueuedConnection);
}

} // namespace wisp
