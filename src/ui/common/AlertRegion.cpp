/*
 * Gives these regions the alert role for assistive technology, through a factory that the
 * constructor installs.
 */
#include "ui/common/AlertRegion.h"

#include "ui/common/AccessibleFactories.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace wisp {

namespace {

QAccessibleInterface* alertRegionFactory(const QString& className, QObject* object)
{
    // The name has to match the class name of the meta-object, namespace included; for other
    // objects the null below lets Qt ask its other factories.
    if (className == QLatin1String("wisp::AlertRegion") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

AlertRegion::AlertRegion(QWidget* parent) : QWidget(parent)
{
    // Before the first region is asked for.
    installAccessibleFactory(alertRegionFactory);
}

} // namespace wisp
