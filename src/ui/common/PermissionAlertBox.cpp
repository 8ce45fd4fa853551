#include "ui/common/PermissionAlertBox.h"

#include "ui/common/MessageBoxTitle.h"

#include <QMessageBox>
#include <QPushButton>

namespace wisp {

void PermissionAlertBox::show(std::function<void()> showFolder)
{
    auto* alert = new QMessageBox();
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QStringLiteral("Permission Required"));
    alert->setInformativeText(QStringLiteral(
        "This app needs access to your project directories to perform backups. Please grant the necessary "
        "permissions in System Preferences."));
    QPushButton* open = alert->addButton(QStringLiteral("Open System Preferences"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(open);
    QObject::connect(open, &QPushButton::clicked, alert, [showFolder = std::move(showFolder)] {
        if (showFolder)
            showFolder();
    });
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->setWindowTitle(alert->text());
    fitTitle(*alert);
    alert->show();
}

} // namespace wisp
