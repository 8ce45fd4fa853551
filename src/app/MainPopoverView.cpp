/*
 * Stacks header, tab bar and tab content into one column whose width follows the tab bar. The tab
 * bar reports its ideal width, applyWidth() turns that into a fixed width, and
 * preferredSizeChanged tells the listener when the wanted size is a different one.
 */
#include "app/MainPopoverView.h"

#include "app/AppState.h"
#include "app/HeaderView.h"
#include "app/TabContentView.h"
#include "app/TabNavigationView.h"

#include <QVBoxLayout>

namespace wisp {

MainPopoverView::MainPopoverView(const ViewEnvironment& environment, HeaderMenu* menu, TabViewRegistry& registry,
                                 std::function<QString()> projectsCountText, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainPopoverView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new HeaderView(environment.appState, menu, std::move(projectsCountText), this);
    m_tabBar = new TabNavigationView(environment.appState, this);
    m_content = new TabContentView(environment, registry, this);
    column->addWidget(m_header);
    column->addWidget(m_tabBar);
    column->addWidget(m_content, 1);
    connect(m_tabBar, &TabNavigationView::idealWidthChanged, this, &MainPopoverView::applyWidth);
    // A ceiling only: the window may give less height, and the content, the one item with a
    // stretch, absorbs the difference.
    setMaximumHeight(kPopoverHeight);
    // The connection above brings only later changes, so the width the tab bar has already worked
    // out is fetched here.
    applyWidth(m_tabBar->idealWidth());
    resize(preferredSize());
}

QSize MainPopoverView::preferredSize() const { return QSize(popoverWidthFor(m_idealWidth), kPopoverHeight); }

void MainPopoverView::applyWidth(int idealWidth)
{
    // Taken before m_idealWidth changes, for the comparison below. Two ideal widths under the
    // minimum both end up as the minimum, so going from one to the other emits nothing.
    const QSize before = preferredSize();
    m_idealWidth = std::max(idealWidth, kMinimumPopoverWidth);
    // The height is the window's to give (PopoverWindow).
    setFixedWidth(preferredSize().width());
    updateGeometry();
    if (before != preferredSize())
        emit preferredSizeChanged(preferredSize());
}

} // namespace wisp
