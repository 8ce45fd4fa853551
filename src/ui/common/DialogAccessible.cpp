/*
 * Keeps a process-wide list of class names and a factory that answers Qt with a dialog interface
 * for windows of those classes, after treatAsDialog has registered both.
 */
#include "ui/common/DialogAccessible.h"

#include "ui/common/AccessibleFactories.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QList>
#include <QWidget>

namespace wisp {

namespace {

QList<QByteArray>& dialogClasses()
{
    static QList<QByteArray> classes;
    return classes;
}

QAccessibleInterface* dialogFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType() || !dialogClasses().contains(className.toLatin1()))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A listed widget embedded in a parent gets null too, so just top-level ones become dialogs.
    return widget->isWindow() ? new QAccessibleWidget(widget, QAccessible::Dialog) : nullptr;
}

} // namespace

void treatAsDialog(const char* className)
{
    installAccessibleFactory(dialogFactory);
    if (!dialogClasses().contains(className))
        dialogClasses().append(className);
}

} // namespace wisp
