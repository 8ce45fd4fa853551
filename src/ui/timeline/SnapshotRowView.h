#pragma once

#include "restore/RestoreTypes.h"

#include <QWidget>

class QLabel;
class QToolButton;
class QPushButton;

namespace wisp {

// One snapshot in the Restore tab's list: when it was made and how long ago,
// its project, version, description, protection and size, with a select
// button and a restore button. It carries out neither: it reports them.
class SnapshotRowView : public QWidget {
    Q_OBJECT
public:
    SnapshotRowView(const ProjectSnapshot& snapshot, bool encrypted, bool selected, QWidget* parent = nullptr);

    const ProjectSnapshot& snapshot() const { return m_snapshot; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

signals:
    void selectRequested();
    void restoreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderSelection();

    ProjectSnapshot m_snapshot;
    bool m_selected = false;
    QToolButton* m_select = nullptr;
};

} // namespace wisp
