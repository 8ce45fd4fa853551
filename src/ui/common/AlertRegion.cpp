#include "ui/common/AlertRegion.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace wisp {

namespace {

QAccessibleInterface* alertRegionFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("wisp::AlertRegion") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

AlertRegion::AlertRegion(QWidget* parent) : QWidget(parent)
{
    // Before the first region is asked for: an interface, once made, is kept for its widget.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(alertRegionFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
}

} // namespace wisp
