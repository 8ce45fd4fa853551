#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QSize>
#include <QWidget>

#include <functional>

namespace wisp {

class HeaderMenu;
class HeaderView;
class TabContentView;
class TabNavigationView;
class TabViewRegistry;

// The popover's content: the header, the tab bar and the selected tab's view,
// 750 pixels high and as wide as the tab bar needs (at least 730).
class MainPopoverView : public QWidget {
    Q_OBJECT
public:
    MainPopoverView(const ViewEnvironment& environment, HeaderMenu* menu, TabViewRegistry& registry,
                    std::function<QString()> projectsCountText, QWidget* parent = nullptr);

    HeaderView* header() const { return m_header; }
    TabNavigationView* tabBar() const { return m_tabBar; }
    TabContentView* content() const { return m_content; }
    // The size the popover asks for.
    QSize preferredSize() const;

signals:
    void preferredSizeChanged(const QSize& size);

private:
    void applyWidth(int idealWidth);

    HeaderView* m_header = nullptr;
    TabNavigationView* m_tabBar = nullptr;
    TabContentView* m_content = nullptr;
    int m_idealWidth = 730;
};

} // namespace wisp
