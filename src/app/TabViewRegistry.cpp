/*
 * Maps tabs to the functions that build their widgets and falls back to an empty page where none
 * is registered.
 */
#include "app/TabViewRegistry.h"

#include "ui/common/EmptyPage.h"

#include "store/LanguageManager.h"

namespace wisp {

TabViewRegistry& TabViewRegistry::shared()
{
    static TabViewRegistry registry;
    return registry;
}

void TabViewRegistry::setFactory(AppState::Tab tab, TabViewFactory factory)
{
    // An empty function unregisters the tab instead of being stored, so factory() always returns
    // something callable and TabContentView calls it unchecked.
    if (factory)
        m_factories.insert(tab, std::move(factory));
    else
        m_factories.remove(tab);
}

TabViewFactory TabViewRegistry::factory(AppState::Tab tab) const
{
    auto it = m_factories.constFind(tab);
    if (it != m_factories.constEnd())
        return *it;
    // Captures `tab` by value because the function outlives this call.
    return [tab](const ViewEnvironment&, QWidget* parent) -> QWidget* {
        return new EmptyPage(AppState::rawValue(tab), parent);
    };
}

QWidget* TabViewRegistry::makeAboutView() const
{
    // No parent is passed, so the caller takes over the widget.
    if (m_about)
        return m_about();
    return new EmptyPage(QStringLiteral("about"));
}

void TabViewRegistry::clear()
{
    m_factories.clear();
    m_about = nullptr;
}

} // namespace wisp
