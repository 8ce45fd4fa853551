#pragma once

#include "app/AppState.h"
#include "ui/common/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace wisp {

class TabViewRegistry;

// Shows the selected tab's view. Only that one view exists: it is made by the
// tab's factory when the tab is shown (not before the popover first opens),
// made anew after a language switch, and deleted when another tab is chosen.
class TabContentView : public QWidget {
    Q_OBJECT
public:
    TabContentView(const ViewEnvironment& environment, TabViewRegistry& registry, QWidget* parent = nullptr);

    QWidget* currentView() const { return m_view.data(); }
    AppState::Tab shownTab() const { return m_shownTab; }

public slots:
    // Replaces the shown view with a new one for the selected tab (while
    // hidden: drops it; the next showing makes the new one).
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void makeView();

    ViewEnvironment m_environment;
    TabViewRegistry& m_registry;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_view;
    AppState::Tab m_shownTab = AppState::Tab::Dashboard;
};

} // namespace wisp
