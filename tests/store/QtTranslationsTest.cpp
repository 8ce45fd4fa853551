// label: names_and_languages
// Qt's own texts (the folder chooser, a text field's menu) follow the language
// chosen in the app, also when it changes while the app runs.
#include "platform/linux/FolderChooserDialog.h"
#include "store/LanguageManager.h"
#include "store/QtTranslations.h"

#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// What a person reads in the folder chooser.
struct ChooserTexts {
    QString title, lookIn, directory, filesOfType, types, accept, cancel, newFolder;
};

QString plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0); // no shortcut
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// Opens the real chooser as the app does, reads it (a picture of it under
// $WISP_SCREENSHOT_DIR, named `look`), and cancels it.
ChooserTexts chooserTexts(const QString& prompt = {}, const QString& look = {})
{
    ChooserTexts texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        const QString pictures = qEnvironmentVariable("WISP_SCREENSHOT_DIR");
        if (!pictures.isEmpty() && !look.isEmpty())
            dialog->grab().save(pictures + "/folder-chooser-" + look + ".png");
        auto label = [&](const char* name) { return plain(dialog->findChild<QLabel*>(name)->text()); };
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        texts = {dialog->windowTitle(),
                 label("lookInLabel"),
                 label("fileNameLabel"),
                 label("fileTypeLabel"),
                 dialog->findChild<QComboBox*>("fileTypeCombo")->currentText(),
                 plain(buttons->button(QDialogButtonBox::Open)->text()),
                 plain(buttons->button(QDialogButtonBox::Cancel)->text()),
                 dialog->findChild<QAbstractButton*>("newFolderButton")->toolTip()};
        dialog->reject();
    });
    poll.start(10);
    FolderChooserDialog chooser;
    EXPECT_FALSE(chooser.chooseDirectory({prompt, QString(), QDir::homePath(), nullptr}).has_value());
    return texts;
}

// The entries of a text field's context menu.
QStringList lineEditMenu()
{
    QLineEdit field(QStringLiteral("text"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << plain(action->text());
    }
    return entries;
}

} // namespace

TEST(QtTranslations, EveryLanguageHasQtsTables)
{
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        const QStringList names = QtTranslations::tableNames(language.code);
        EXPECT_EQ(names.isEmpty(), language.code == "en") << language.code.toStdString();
        for (const QString& name : names)
            EXPECT_TRUE(QFileInfo::exists(QtTranslations::directory() + "/" + name + ".qm"))
                << name.toStdString() << " for " << language.code.toStdString();
    }
}

TEST(QtTranslations, TheChooserAndTextFieldMenusSpeakTheChosenLanguageAndSwitchWithIt)
{
    const struct {
        const char* language;
        ChooserTexts chooser;
        QStringList menu; // copy, paste, select all
    } cases[] = {
        {"Français",
         {"Chercher dans le dossier", "Voir dans :", "Dossier :", "Fichiers de type :", "Dossiers", "Choisir",
          "Annuler", "Créer un nouveau dossier"},
         {"Copier", "Coller", "Tout sélectionner"}},
        {"Русский",
         {"Найти каталог", "Перейти к:", "Каталог:", "Типы файлов:", "Каталоги", "Выбрать", "Отмена",
          "Создать папку"},
         {"Копировать", "Вставить", "Выделить всё"}},
        // Qt 6 has no table of its own for Portugal: its older one comes first.
        {"Português (Portugal)",
         {"Procurar Pasta", "Procurar em:", "Pasta:", "FIcheiros do tipo:", "Pastas", "Escolher", "Cancelar",
          "Criar Nova Pasta"},
         {"Copiar", "Colar", "Seleccionar Tudo"}},
        {"English",
         {"Find Directory", "Look in:", "Directory:", "Files of type:", "Directories", "Choose", "Cancel",
          "Create New Folder"},
         {"Copy", "Paste", "Select All"}},
    };
    // One after another in one run: each switch replaces the tables before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageManager::shared().setLanguage(QString::fromUtf8(c.language));
        const ChooserTexts shown = chooserTexts({}, LanguageManager::shared().currentBundleCode());
        EXPECT_EQ(shown.title, c.chooser.title);
        EXPECT_EQ(shown.lookIn, c.chooser.lookIn);
        EXPECT_EQ(shown.directory, c.chooser.directory);
        EXPECT_EQ(shown.filesOfType, c.chooser.filesOfType);
        EXPECT_EQ(shown.types, c.chooser.types);
        EXPECT_EQ(shown.accept, c.chooser.accept) << "the accept button needs its text, not only an icon";
        EXPECT_EQ(shown.cancel, c.chooser.cancel);
        EXPECT_EQ(shown.newFolder, c.chooser.newFolder);
        const QStringList menu = lineEditMenu();
        for (const QString& entry : c.menu)
            EXPECT_TRUE(menu.contains(entry)) << entry.toStdString() << " not in " << menu.join(", ").toStdString();
    }
    // A prompt of the caller's own names the button.
    EXPECT_EQ(chooserTexts(QStringLiteral("Use This Folder")).accept, "Use This Folder");
}
