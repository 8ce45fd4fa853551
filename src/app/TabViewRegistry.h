#pragma once

#include "app/AppState.h"
#include "ui/common/ViewEnvironment.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace wisp {

// How a tab's view comes into being. The popover keeps only the shown tab's
// widget: it asks the tab's factory for a new one whenever the tab is shown
// and again after a language switch (in the next event-loop turn), and
// deletes the previous one. A view does its "on appear" work in its
// showEvent(), which also runs each time the popover opens again.
//
// A view class for a tab has the constructor
//     explicit XxxView(const ViewEnvironment& env, QWidget* parent = nullptr);
// and is registered in src/app/DefaultTabViews.cpp. Until a tab's view is
// registered the tab shows an empty page titled with the tab's name.
using TabViewFactory = std::function<QWidget*(const ViewEnvironment& env, QWidget* parent)>;
// The About window's content (a secondary window: no environment).
using WindowViewFactory = std::function<QWidget*()>;

class TabViewRegistry {
public:
    static TabViewRegistry& shared();

    void setFactory(AppState::Tab tab, TabViewFactory factory);
    // The tab's factory; the empty page's when none is registered.
    TabViewFactory factory(AppState::Tab tab) const;
    bool hasFactory(AppState::Tab tab) const { return m_factories.contains(tab); }

    void setAboutViewFactory(WindowViewFactory factory) { m_about = std::move(factory); }
    // The About window's content; an empty page titled "about" until the view
    // exists.
    QWidget* makeAboutView() const;

    // Tests: forget every registration.
    void clear();

private:
    QHash<AppState::Tab, TabViewFactory> m_factories;
    WindowViewFactory m_about;
};

// Registers the views this build has (src/app/DefaultTabViews.cpp).
void registerDefaultTabViews(TabViewRegistry& registry);

} // namespace wisp
