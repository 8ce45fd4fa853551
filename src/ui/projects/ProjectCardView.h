#pragma once

#include "store/Entities.h"
#include "ui/common/Card.h"
#include "ui/common/ViewEnvironment.h"

namespace wisp {

class ProjectBackUpButton;

// A registered project as a compact card: active or paused, name and
// version, folder, hot key, and the back-up and edit buttons. Edit opens the
// project editor in the secondary window (400 x 400); a backup from the card
// also counts in today's activity.
class ProjectCardView : public Card {
    Q_OBJECT
public:
    ProjectCardView(const ProjectPtr& project, const ViewEnvironment& env, QWidget* parent = nullptr);

    const ProjectPtr& project() const { return m_project; }
    ProjectBackUpButton* backUpButton() const { return m_backUp; }

    static constexpr int editorWidth = 400;
    static constexpr int editorHeight = 400;

private:
    ProjectPtr m_project;
    ViewEnvironment m_env;
    ProjectBackUpButton* m_backUp = nullptr;
};

} // namespace wisp
