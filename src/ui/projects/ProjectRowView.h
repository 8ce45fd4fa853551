#pragma once

#include "store/Entities.h"
#include "ui/common/Card.h"
#include "ui/common/ViewEnvironment.h"

#include <functional>

class QToolButton;

namespace wisp {

class ProjectBackUpButton;

// One project in the Projects tab: folder symbol, name and version, folder,
// status / encrypted / hot-key badges, the last backup, and the back-up and
// edit buttons. The tab decides what editing opens.
class ProjectRowView : public Card {
    Q_OBJECT
public:
    ProjectRowView(const ProjectPtr& project, const ViewEnvironment& env, std::function<void()> onEdit,
                   QWidget* parent = nullptr);

    const ProjectPtr& project() const { return m_project; }
    ProjectBackUpButton* backUpButton() const { return m_backUp; }

protected:
    void changeEvent(QEvent* event) override; // the pencil follows light and dark

private:
    void paintEditIcon();

    ProjectPtr m_project;
    ProjectBackUpButton* m_backUp = nullptr;
    QToolButton* m_edit = nullptr;
};

} // namespace wisp
