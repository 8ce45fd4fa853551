#include "platform/linux/FolderChooserDialog.h"

#include "platform/WindowStacking.h"

#include <QFileDialog>
#include <QPointer>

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
    // Above the window that asked, which may stay on top of everything: a
    // chooser behind it would take the keyboard unseen.
    QWidget* opener = stacking::openerOf(request.opener);
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, request.message, request.startDirectory);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Without a prompt of its own the button keeps Qt's "Choose" in the
    // interface language: an empty label would leave it an unnamed icon.
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setWindowModality(Qt::ApplicationModal);
    stacking::parentDialog(dialog, opener);
    const int answer = dialog->exec();
    // The window it belongs to may have closed meanwhile (quitting), and the
    // dialog with it.
    if (!dialog)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    delete dialog.data();
    stacking::returnKeyboard(opener);
    if (answer != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace wisp
