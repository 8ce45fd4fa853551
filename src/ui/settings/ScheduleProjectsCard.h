/*
 * Edits the set of project names through a grid of cells. read() loads the selection and calls
 * render(), while toggle() writes a change out and queues render() for later.
 */
#pragma once

#include "ui/common/SettingsCard.h"
#include "ui/settings/ScheduleEditor.h"
#include "ui/settings/ScheduleProjectSelection.h"

class QLabel;

namespace wisp {

class DataManager;
class LazyRows;
class ScheduleManager;

// The projects scheduled runs back up, ticked one by one.
class ScheduleProjectsCard : public SettingsCard {
    Q_OBJECT
public:
    ScheduleProjectsCard(ScheduleManager& manager, DataManager& data, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void read();
    void render();
    void toggle(const QString& name, bool ticked);

    ScheduleManager& m_manager;
    DataManager& m_data;
    ScheduleEditor m_editor;
    ScheduleProjectSelection m_selection;
    QLabel* m_empty = nullptr;
    LazyRows* m_grid = nullptr;
    // The grid's factory indexes this list, so render() replaces it just before resetting the row
    // count.
    QList<ScheduleProjectCell> m_cells;
};

} // namespace wisp
