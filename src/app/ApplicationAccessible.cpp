/*
 * Extends Qt's accessible object for the application with the popup menus visible at the moment,
 * numbered after Qt's own children. Counting, fetching a child and finding its index each rebuild
 * the menu list from the top-level widgets, so nothing is cached and an index holds only until a
 * window or menu opens or closes. A factory supplies this object for the QApplication.
 */
#include "app/ApplicationAccessible.h"

#include "ui/common/AccessibleFactories.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QApplication>
#include <QMenu>

namespace wisp {

namespace {

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const QList<QMenu*> menus = openMenus();
        // With 2 windows and 1 open menu, index 2 becomes 0 and gives the menu; index 3 becomes 1,
        // past the list, and gives null.
        index -= windows;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child)
            return window;
        // The cast gives null for anything but a QMenu, and the list holds no nulls, so such a
        // child ends as -1.
        const qsizetype menu = openMenus().indexOf(qobject_cast<QMenu*>(child->object()));
        return menu < 0 ? -1 : QAccessibleApplication::childCount() + int(menu);
    }

private:
    static QList<QMenu*> openMenus()
    {
        QList<QMenu*> menus;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
                menus << menu;
        }
        return menus;
    }
};

QAccessibleInterface* applicationFactory(const QString& className, QObject* object)
{
    if (object && object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible();
    return nullptr;
}

} // namespace

void installApplicationAccessible()
{
    installAccessibleFactory(applicationFactory);
}

} // namespace wisp
