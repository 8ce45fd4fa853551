/*
 * Builds one set of menu actions that several menus can show, and carries out what a click on them
 * asks for. A trigger first looks for a hook given by the caller and falls back to a built-in
 * action when that hook is empty, so the class works with no hooks at all. Texts and icons are set
 * apart from the creation of the actions, so one retranslate() renews them in each menu that holds
 * them.
 */
#include "app/HeaderMenu.h"

#include "app/FeedbackMail.h"
#include "app/ModalWindowController.h"
#include "app/ProductInfo.h"
#include "app/TabViewRegistry.h"
#include "store/LanguageManager.h"
#include "ui/common/Tints.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPalette>
#include <QApplication>
#include <QUrl>

namespace wisp {

HeaderMenu::HeaderMenu(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_checkForUpdates(new QAction(this))
    , m_sendFeedback(new QAction(this))
    , m_about(new QAction(this))
    , m_quit(new QAction(this))
{
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        if (m_hooks.checkForUpdates)
            m_hooks.checkForUpdates();
        else
            openWebsite();
    });
    connect(m_sendFeedback, &QAction::triggered, this, [this] {
        if (m_hooks.sendFeedback) {
            m_hooks.sendFeedback();
            return;
        }
        // Made the first time the fallback is used and kept as a child of this object, so later
        // clicks reuse the same mailer.
        if (!m_mailer)
            m_mailer = new FeedbackMailer(MailHandler::desktop(), {}, this);
        m_mailer->sendFeedback();
    });
    connect(m_about, &QAction::triggered, this, [this] {
        if (m_hooks.showAbout)
            m_hooks.showAbout();
        else
            presentAbout();
    });
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
        else
            QCoreApplication::quit();
    });
    retranslate();
}

void HeaderMenu::addEntries(QMenu* menu) const
{
    // QMenu does not take ownership of an action added this way: the actions stay children of this
    // object and leave the menu when it is destroyed.
    menu->addAction(m_checkForUpdates);
    menu->addAction(m_sendFeedback);
    menu->addSeparator();
    menu->addAction(m_about);
    menu->addSeparator();
    menu->addAction(m_quit);
}

void HeaderMenu::retranslate()
{
    // Read afresh on each call, since the icons are made with this colour and do not follow the
    // palette by themselves.
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    m_checkForUpdates->setText(localized(QStringLiteral("menu_check_for_updates")));
    m_checkForUpdates->setIcon(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath"), ink));
    m_sendFeedback->setText(localized(QStringLiteral("menu_send_feedback")));
    m_sendFeedback->setIcon(Icons::icon(QStringLiteral("envelope"), ink));
    m_about->setText(localized(QStringLiteral("about")));
    m_about->setIcon(Icons::icon(QStringLiteral("info.circle"), ink));
    m_quit->setText(localized(QStringLiteral("quit")));
    m_quit->setIcon(Icons::icon(QStringLiteral("power"), ink));
}

void HeaderMenu::presentAbout()
{
    // With another secondary window open, present() closes that one first and this one follows a
    // moment later, centred instead of beside the anchor.
    ModalWindowController::shared().present(TabViewRegistry::shared().makeAboutView(),
                                            {.title = localized(QStringLiteral("about")),
                                             .raiseAboveAnchor = true,
                                             .onClose = [] {},
                                             .width = 800,
                                             .height = 900});
}

void HeaderMenu::openWebsite()
{
    // A bare host name parses as a valid relative address without a scheme, so validity alone is
    // not enough to hand it to the desktop.
    const QUrl url(product::website(), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace wisp
