#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

namespace wisp {

class FeedbackMailer;

// The entries of the header's options menu (check for updates, send feedback,
// About, quit), shared with the tray icon's menu. Their titles follow the
// interface language.
class HeaderMenu : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> checkForUpdates; // opens the web site when empty
        std::function<void()> sendFeedback;    // the desktop's mail road when empty
        std::function<void()> showAbout;       // the About window when empty
        std::function<void()> quit;            // QCoreApplication::quit when empty
    };

    explicit HeaderMenu(Hooks hooks = {}, QObject* parent = nullptr);

    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction* sendFeedbackAction() const { return m_sendFeedback; }
    QAction* aboutAction() const { return m_about; }
    QAction* quitAction() const { return m_quit; }

    // Adds the four entries with their dividers to `menu`.
    void addEntries(QMenu* menu) const;
    // Titles and icons again (language or theme change).
    void retranslate();

    // The About window above the popover, which closes (beside where it was).
    static void presentAbout();
    // Opens the product's web site in the browser.
    static void openWebsite();

private:
    Hooks m_hooks;
    QAction* m_checkForUpdates;
    QAction* m_sendFeedback;
    QAction* m_about;
    QAction* m_quit;
    FeedbackMailer* m_mailer = nullptr;
};

} // namespace wisp
