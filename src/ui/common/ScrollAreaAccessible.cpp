/*
 * Gives scroll areas an accessible interface that keeps no list of its children: counting,
 * fetching and looking up each build it anew from the widgets as they are now, in one shared
 * order. The factory decides which objects get this interface, and the install function registers
 * it.
 */
#include "ui/common/ScrollAreaAccessible.h"

#include "ui/common/AccessibleFactories.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace wisp {

namespace {

class ScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        // One list serves both the range check and the access, so the index cannot go stale
        // between them.
        const QWidgetList list = children();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The type check has to come before the static cast below.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(children().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The viewport, then each shown scroll bar's container, then the corner.
    QWidgetList children() const
    {
        auto* area = static_cast<QAbstractScrollArea*>(widget());
        QWidgetList list;
        if (QWidget* viewport = area->viewport())
            list << viewport;
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            // A hidden bar takes no index: with only the vertical one shown, the viewport is 0,
            // its container 1 and a visible corner 2.
            if (bar && bar->isVisible() && bar->parentWidget())
                list << bar->parentWidget();
        }
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
            list << corner;
        return list;
    }
};

QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object)
{
    // Qt asks with the object's own class name and then those of its base classes, so subclasses
    // get here too.
    if (className != QLatin1String("QScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installScrollAreaAccessible()
{
    installAccessibleFactory(scrollAreaFactory);
}

} // namespace wisp
