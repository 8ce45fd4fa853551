/*
 * Registers accessible factories with Qt and remembers each function pointer for the life of the
 * process, so that none is installed twice.
 */
#include "ui/common/AccessibleFactories.h"

#include <QList>

namespace wisp {

void installAccessibleFactory(QAccessible::InterfaceFactory factory)
{
    static QList<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory))
        return;
    installed.append(factory);
    QAccessible::installFactory(factory);
}

} // namespace wisp
