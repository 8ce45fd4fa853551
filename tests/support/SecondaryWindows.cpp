/*
 * Runs checks under each language, and waits for or closes the window ModalWindowController holds,
 * handling pending events so that a test meets a settled state.
 */
#include "support/SecondaryWindows.h"

#include "app/ModalWindowController.h"
#include "store/LanguageManager.h"
#include "support/TestEnvironment.h"
#include "ui/common/Fonts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace wisp::test {

void inEveryLanguage(const std::function<void(const QString& code)>& check)
{
    for (const LanguageManager::Language& language : LanguageManager::supportedLanguages()) {
        // The language is set by display name, the font by code, both before the check, so widgets
        // it builds start with them.
        LanguageManager::shared().setLanguage(language.displayName);
        Fonts::applyApplicationFont(language.code);
        check(language.code);
    }
    LanguageManager::shared().setLanguage(QStringLiteral("English"));
    Fonts::applyApplicationFont(QStringLiteral("en"));
}

QPointer<QWidget> openWindow()
{
    QWidget* window = nullptr;
    waitUntil([&] {
        window = ModalWindowController::shared().window();
        return window && window->isVisible();
    });
    processPendingEvents(); // laid out
    return window;
}

void closeWindow()
{
    ModalWindowController::shared().close();
    // Carries out deferred deletions now, for all objects (null receiver), not at a later turn of
    // the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace wisp::test
