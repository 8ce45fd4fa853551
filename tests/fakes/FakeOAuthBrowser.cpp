/*
 * Plays the browser's part of a sign-in as a chain of asynchronous GETs. The page is fetched, its
 * Location is optionally edited, and the redirect is visited, with a favicon request and a second
 * visit after it when switched on. Each request starts from the previous reply's callback, so
 * statuses are recorded in visiting order and the last step sets the done flag.
 */
#include "fakes/FakeOAuthBrowser.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace wisp::test {

FakeOAuthBrowser::FakeOAuthBrowser(QObject* parent) : QObject(parent) {}

void FakeOAuthBrowser::openUrl(const QUrl& url, Completion done)
{
    m_opened << url;
    m_done = false;
    const bool opened = m_behaviour != Behaviour::refuse;
    // The zero timer delivers the answer from the event loop, after openUrl() has returned, so the
    // caller is not re-entered.
    QTimer::singleShot(0, this, [done = std::move(done), opened] {
        done(opened, opened ? QString() : QStringLiteral("the test browser refuses"));
    });
    if (m_behaviour != Behaviour::follow) {
        m_done = true;
        return;
    }
    follow(url);
}

void FakeOAuthBrowser::visitByHand(const QUrl& url)
{
    m_done = false;
    follow(url);
}

void FakeOAuthBrowser::follow(const QUrl& url)
{
    get(url, [this](int status, const QByteArray& location) {
        // Integer division keeps the status class: 302 / 100 is 3, while 200 gives 2 and a failed
        // connection's -1 gives 0, both ending the visit here.
        if (status / 100 != 3 || location.isEmpty()) {
            m_done = true;
            return;
        }
        m_redirect = QUrl::fromEncoded(location);
        if (m_edit)
            m_redirect = m_edit(m_redirect);
        visitRedirect();
    });
}

void FakeOAuthBrowser::get(const QUrl& url, std::function<void(int, const QByteArray&)> then)
{
    QNetworkRequest request(url);
    // Qt must not follow the redirect itself, or the Location would not reach follow() for
    // editing.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10'000);
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, then = std::move(then)]() {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray location = reply->rawHeader("Location");
        reply->deleteLater();
        then(status.isValid() ? status.toInt() : -1, location);
    });
}

void FakeOAuthBrowser::visitRedirect()
{
    get(m_redirect, [this](int status, const QByteArray&) {
        m_statuses << status;
        auto replay = [this]() {
            if (!m_replay) {
                m_done = true;
                return;
            }
            get(m_redirect, [this](int status, const QByteArray&) {
                m_statuses << status;
                m_done = true;
            });
        };
        if (!m_favicon) {
            replay();
            return;
        }
        QUrl favicon = m_redirect;
        favicon.setPath(QStringLiteral("/favicon.ico"));
        favicon.setQuery(QString());
        get(favicon, [this, replay](int status, const QByteArray&) {
            m_statuses << status;
            replay();
        });
    });
}

} // namespace wisp::test
