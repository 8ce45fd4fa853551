#pragma once

#include "platform/MailHandler.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

namespace wisp {

// The feedback mail: a body describing this installation, a mailto: link to
// the support address, and the desktop's mail program to open it.
namespace feedback {

struct Facts {
    QString shortVersion;    // "Unknown" when the build has none
    QString build;           // likewise
    QString currentLanguage; // the interface language's display name
    QString locale;          // the system locale's name
    QString osName;          // the system's name and version
    QString device;          // the host's name, "Unknown" without one
    QDateTime now;
};

// The facts of this process, now.
Facts currentFacts();
QString makeFeedbackBody(const Facts& facts);
// Percent-encodes `text` for a mailto: query value: everything but letters,
// digits and ! $ ' ( ) * , - . ; @ _ ~ (so & + ? / = : # are encoded too).
QString encodeQueryValue(const QString& text);
// "mailto:<recipient>?subject=…&body=…"; "mailto:<recipient>" alone when that
// does not form a valid URL.
QUrl makeMailtoUrl(const QString& recipient, const QString& subject, const QString& body);

inline QString subject() { return QStringLiteral("Wisp Backup Feedback"); }

} // namespace feedback

// Sends the feedback mail through the desktop's mailto: handler, or explains
// with an alert that no mail program can take it (none set, or a browser).
class FeedbackMailer : public QObject {
    Q_OBJECT
public:
    using AlertFunction = std::function<void()>;

    // `alert` shows the "no mail program" alert (the modal message box when
    // empty).
    explicit FeedbackMailer(MailHandler& handler, AlertFunction alert = {}, QObject* parent = nullptr);

    // Builds the body and link afresh, then opens them in the next
    // event-loop turn.
    void sendFeedback();
    // The mail road itself (for a prepared link).
    void openMailCompose(const QUrl& link);

    // The modal alert: "email_client_unavailable_title" with the address.
    static void showEmailClientUnavailableAlert();
    // The alert's informative text: the translated pattern filled with the
    // support address.
    static QString emailClientUnavailableMessage();

signals:
    // The road ended: `opened` is whether a mail program got the link.
    void finished(bool opened);

private:
    QPointer<MailHandler> m_handler;
    AlertFunction m_alert;
};

} // namespace wisp
