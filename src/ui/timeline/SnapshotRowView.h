#pragma once

#include "restore/ProjectSnapshot.h"
#include "ui/common/Card.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace wisp {

// One snapshot in the Restore tab's list: when it was made and how long ago,
// its project, version, description, protection and size, with a select
// button and a restore button. It carries out neither: it reports them.
class SnapshotRowView : public Card {
    Q_OBJECT
public:
    SnapshotRowView(const ProjectSnapshot& snapshot, bool encrypted, bool selected, QWidget* parent = nullptr);

    const ProjectSnapshot& snapshot() const { return m_snapshot; }
    void setSelected(bool selected);

signals:
    void selectRequested();
    void restoreRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Colours that follow the selection and the theme.
    void applyLook();

    ProjectSnapshot m_snapshot;
    QToolButton* m_select = nullptr;
    QLabel* m_project = nullptr;
    QPushButton* m_restore = nullptr;
};

} // namespace wisp
