#pragma once

#include "platform/Browser.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>

namespace wisp::test {

// A "browser" for sign-in tests: it fetches the authorisation URL, takes the
// server's redirect and visits it, as a user's browser would once the user
// agrees. Optionally it then asks the listener for "/favicon.ico" and visits
// the redirect a second time, as real browsers do.
class FakeOAuthBrowser : public QObject, public Browser {
    Q_OBJECT
public:
    enum class Behaviour {
        follow, // fetch the page and follow its redirect
        stay,   // open the page and do nothing more (the user walks away)
        refuse, // report that no browser could be opened
    };

    explicit FakeOAuthBrowser(QObject* parent = nullptr);

    void openUrl(const QUrl& url, Completion done) override;
    // The user pastes the address into a browser: fetched and followed as
    // with Behaviour::follow, whatever the behaviour.
    void visitByHand(const QUrl& url);

    void setBehaviour(Behaviour b) { m_behaviour = b; }
    void setAlsoFetchFavicon(bool on) { m_favicon = on; }
    void setReplayRedirect(bool on) { m_replay = on; }
    // Changes the redirect before it is visited (tests of forged redirects).
    void setRedirectEditor(std::function<QUrl(const QUrl&)> edit) { m_edit = std::move(edit); }

    QList<QUrl> openedUrls() const { return m_opened; }
    // The redirect the browser visited first (after editing).
    QUrl redirectUrl() const { return m_redirect; }
    // The listener's answers: the redirect, then the favicon and the replay
    // when asked for; -1 for a refused connection.
    QList<int> listenerStatuses() const { return m_statuses; }
    // True once every step the browser was asked to do has finished.
    bool isDone() const { return m_done; }

private:
    void follow(const QUrl& url);
    void get(const QUrl& url, std::function<void(int status, const QByteArray& location)> then);
    void visitRedirect();

    QNetworkAccessManager m_network;
    Behaviour m_behaviour = Behaviour::follow;
    bool m_favicon = false;
    bool m_replay = false;
    std::function<QUrl(const QUrl&)> m_edit;
    QList<QUrl> m_opened;
    QUrl m_redirect;
    QList<int> m_statuses;
    bool m_done = false;
};

} // namespace wisp::test
