#pragma once

#include "store/Entities.h"
#include "ui/common/Card.h"
#include "ui/common/ViewEnvironment.h"

class QTimer;
class QVBoxLayout;

namespace wisp {

class ProjectShortcutRow;

// The keyboard-shortcuts page of the Settings tab: every project with its
// global hot key, newest first, or an empty state. A row's set button opens
// the hot-key recorder; its switch turns the hot key on and off without
// losing the combination. Rows are drawn again whenever the project list is
// published or a registration changes (a combination that could not be
// taken is marked).
class KeyboardShortcutsView : public Card {
    Q_OBJECT
public:
    explicit KeyboardShortcutsView(const ViewEnvironment& env, QWidget* parent = nullptr);

    QList<ProjectShortcutRow*> rows() const;

private:
    void scheduleRender();
    void render();
    void openRecorder(const ProjectPtr& project);
    void switchHotKey(const ProjectPtr& project, bool on);

    ViewEnvironment m_env;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_content = nullptr;
    QList<ProjectPtr> m_projects;
    QTimer* m_renderLater = nullptr;
};

} // namespace wisp
