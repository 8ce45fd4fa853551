#include "platform/linux/FolderChooserDialog.h"

#include <QFileDialog>

namespace wisp {

namespace {
FolderChooser* g_testChooser = nullptr;
}

FolderChooser& FolderChooser::shared()
{
    static FolderChooserDialog dialog;
    return g_testChooser ? *g_testChooser : dialog;
}

void FolderChooser::setSharedForTesting(FolderChooser* chooser) { g_testChooser = chooser; }

std::optional<QString> FolderChooserDialog::chooseDirectory(const Request& request)
{
    QFileDialog dialog(nullptr, request.message, request.startDirectory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace wisp
