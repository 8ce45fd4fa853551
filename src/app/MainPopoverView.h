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
// as wide as the tab bar needs (at least 730) and 750 pixels high where the
// screen has room for it. Its window may give it less height: the header and
// the tab bar keep theirs and the tab's view, which scrolls, takes the rest.
class MainPopoverView : public QWidget {
    Q_OBJECT
public:
    MainPopoverView(const ViewEnvironment& environment, HeaderMenu* menu, TabViewRegistry& registry,
                    std::function<QString()> projectsCountText, QWidget* parent = nullptr);

    HeaderView* header() const { return m_header; }
    TabNavigationView* tabBar() const { return m_tabBar; }
    TabContentView* content() const { return m_content; }
    // The size the popover asks for (also its size hint).
    QSize preferredSize() const;
    QSize sizeHint() const override { return preferredSize(); }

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
