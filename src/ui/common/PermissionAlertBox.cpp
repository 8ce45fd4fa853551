#include "ui/common/PermissionAlertBox.h"

#include "ui/common/AlertBox.h"

#include <QPushButton>

namespace wisp {

void PermissionAlertBox::show(std::function<void()> showFolder)
{
    // Asked for while the user works in one of our windows (saving a project):
    // the alert belongs to that window.
    auto* alert = new AlertBox(QMessageBox::Warning, QStringLiteral("Permission Required"),
                               QStringLiteral("Permission Required"));
    alert->setInformativeText(QStringLiteral(
        "This app needs access to your project directories to perform backups. Please grant the necessary "
        "permissions in System Preferences."));
    QPushButton* open = alert->addNamedButton(QStringLiteral("Open System Preferences"), QMessageBox::AcceptRole);
    alert->addNamedButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(open);
    QObject::connect(open, &QPushButton::clicked, alert, [showFolder = std::move(showFolder)] {
        if (showFolder)
            showFolder();
    });
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->show();
}

} // namespace wisp
