// label: polish
// An alert is as wide as its title bar needs: the title, the program's name
// after it and the window buttons, so the title is not cut in the middle.
#include "ui/common/MessageBoxTitle.h"

#include "store/LanguageManager.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

TEST(AlertTitle, TheBoxIsWideEnoughForItsTitleBar)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Wisp Backup"));
    for (const char* language : {"English", "Deutsch", "中文 (简体)"}) {
        LanguageManager::shared().setLanguage(QString::fromUtf8(language));
        for (const char* key : {"alert_save_failed_title", "alert_password_mismatch_title", "alert_choose_folder_title"}) {
            const QString title = localized(QString::fromLatin1(key));
            QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok);
            box.setInformativeText(localized(QStringLiteral("alert_save_failed_duplicate")));
            const int needed = titleBarWidth(box);
            // The program's name follows the title in the title bar.
            EXPECT_GT(needed, box.fontMetrics().horizontalAdvance(title + QStringLiteral(" — Wisp Backup")));
            fitTitle(box);
            box.show();
            processPendingEvents();
            EXPECT_GE(box.width(), needed) << language << " " << key;
            box.close();
        }
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    QGuiApplication::setApplicationDisplayName(QString());
}

} // namespace
