/*
 * Shows one tab widget at a time and swaps it when AppState reports a change. Both signals lead to
 * rebuild(), which drops the old widget and calls makeView() only while visible; otherwise
 * showEvent() makes the new one at the next opening. The tab is read from AppState when the view
 * is made, not when the signal arrives.
 */
#include "app/TabContentView.h"

#include "app/TabViewRegistry.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace wisp {

TabContentView::TabContentView(const ViewEnvironment& environment, TabViewRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("tabContentView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_environment.appState) {
        connect(m_environment.appState, &AppState::selectedTabChanged, this, &TabContentView::rebuild);
        connect(m_environment.appState, &AppState::objectWillChange, this, &TabContentView::rebuild);
    }
}

void TabContentView::rebuild()
{
    if (m_view) {
        m_layout->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
        // deleteLater() keeps the widget alive until the event loop runs, so the QPointer would
        // not be null yet and showEvent() would take the old view for a current one.
        m_view = nullptr;
    }
    // A view is made only to be shown: while the popover is closed the next
    // opening makes it.
    if (isVisible())
        makeView();
}

void TabContentView::showEvent(QShowEvent* event)
{
    if (!m_view)
        makeView();
    QWidget::showEvent(event);
}

void TabContentView::makeView()
{
    m_shownTab = m_environment.appState ? m_environment.appState->selectedTab() : AppState::Tab::Dashboard;
    QWidget* view = m_registry.factory(m_shownTab)(m_environment, this);
    // A factory that returns null leaves m_view null, so the next showing tries again.
    if (!view)
        return;
    // Covers a factory that ignored the parent it was given.
    if (view->parent() != this)
        view->setParent(this);
    view->setProperty("wispTab", AppState::rawValue(m_shownTab));
    m_view = view;
    m_layout->addWidget(view);
    // Qt does not show a child added to an already visible parent by itself.
    if (isVisible())
        view->show();
}

} // namespace wisp
