#pragma once

#include "ui/projects/ProjectEditorSection.h"

#include <QList>

class QCheckBox;
class QGridLayout;
class QVBoxLayout;

namespace wisp {

// The editor's file-filters card: the eight predefined exclusions and the
// user's own patterns, one editable row each.
class ProjectFileFiltersSection : public ProjectEditorSection {
    Q_OBJECT
public:
    explicit ProjectFileFiltersSection(ProjectConfigurationModel& model, QWidget* parent = nullptr);
    void refresh() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Two columns when both fit side by side, else one.
    void placeSwitches();
    void rebuildRows();

    QList<QCheckBox*> m_switches;
    QGridLayout* m_grid = nullptr;
    int m_columns = 0;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace wisp
