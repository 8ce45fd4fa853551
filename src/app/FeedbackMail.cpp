/*
 * Collects facts about the running installation, lays them out as a plain-text mail body, packs
 * subject and body into a mailto: link and hands that to the desktop's default mail program.
 * sendFeedback builds the link at once and leaves the opening to the event loop; openMailCompose
 * then looks up the program and goes on in a callback. On failure the alert comes first, then
 * finished(false).
 */
#include "app/FeedbackMail.h"

#include "app/ProductInfo.h"
#include "store/LanguageManager.h"
#include "ui/common/AlertBox.h"
#include "util/Clock.h"
#include "util/LogLine.h"
#include "util/SafeFormatter.h"

#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

namespace wisp {

namespace product {

QString shortVersion()
{
    const QString v = QStringLiteral(WISP_VERSION);
    return v.isEmpty() ? QStringLiteral("Unknown") : v;
}

QString buildNumber()
{
    const QString b = QStringLiteral(WISP_BUILD_NUMBER);
    return b.isEmpty() ? QStringLiteral("Unknown") : b;
}

} // namespace product

namespace feedback {

Facts currentFacts()
{
    Facts f;
    f.shortVersion = product::shortVersion();
    f.build = product::buildNumber();
    f.currentLanguage = LanguageManager::shared().currentLanguage();
    f.locale = QLocale::system().name();
    f.osName = QSysInfo::prettyProductName();
    f.device = QSysInfo::machineHostName();
    f.now = Clock::now();
    return f;
}

QString makeFeedbackBody(const Facts& f)
{
    // Keeps a label from standing without a value: version 1.2 with an empty build reads "1.2
    // (Unknown)". Language and locale are written as they come.
    auto orUnknown = [](const QString& s) { return s.isEmpty() ? QStringLiteral("Unknown") : s; };
    // The timestamp is turned to UTC so that it does not depend on the sender's zone: 14:30 at
    // +02:00 is written as 12:30 with a trailing Z.
    const QStringList lines = {
        QStringLiteral("Hi Wisp Backup Team,"),
        QString(),
        QStringLiteral("Please describe your feedback here:"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("---"),
        QStringLiteral("App Version: ") + orUnknown(f.shortVersion) + QStringLiteral(" (") + orUnknown(f.build) +
            QStringLiteral(")"),
        QStringLiteral("Current Language: ") + f.currentLanguage,
        QStringLiteral("Locale: ") + f.locale,
        QStringLiteral("OS: ") + orUnknown(f.osName),
        QStringLiteral("Device: ") + orUnknown(f.device),
        QStringLiteral("Timestamp: ") + f.now.toUTC().toString(Qt::ISODate),
    };
    return lines.join(QLatin1Char('\n'));
}

QString encodeQueryValue(const QString& text)
{
    // What a URL query may hold, less the characters that would end or split
    // the value.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;@")));
}

QUrl makeMailtoUrl(const QString& recipient, const QString& subject, const QString& body)
{
    // Only subject and body are encoded; the recipient goes in as given and must already suit a
    // URL. A subject "A & B" becomes A%20%26%20B, so its & cannot begin another field.
    const QString text = QStringLiteral("mailto:") + recipient + QStringLiteral("?subject=") +
                         encodeQueryValue(subject) + QStringLiteral("&body=") + encodeQueryValue(body);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + recipient);
    return url;
}

} // namespace feedback

// The handler is not owned and is held through a weak pointer, so it may be destroyed before the
// mailer. m_alert is filled in either case and can be called without a check.
FeedbackMailer::FeedbackMailer(MailHandler& handler, AlertFunction alert, QObject* parent)
    : QObject(parent)
    , m_handler(&handler)
    , m_alert(alert ? std::move(alert) : AlertFunction(&FeedbackMailer::showEmailClientUnavailableAlert))
{
}

void FeedbackMailer::sendFeedback()
{
    const QString body = feedback::makeFeedbackBody(feedback::currentFacts());
    const QUrl link = feedback::makeMailtoUrl(product::feedbackRecipient(), feedback::subject(), body);
    // The timer is tied to this object: a mailer destroyed before it fires opens nothing.
    QTimer::singleShot(0, this, [this, link] { openMailCompose(link); });
}

void FeedbackMailer::openMailCompose(const QUrl& link)
{
    if (!m_handler) {
        m_alert();
        emit finished(false);
        return;
    }
    // The answer may arrive after the mailer is gone, so the guard is tested before any member is
    // touched; in that case neither alert nor signal follows.
    m_handler->lookupDefaultHandler([this, link, guard = QPointer<FeedbackMailer>(this)](const QString& desktopId) {
        if (!guard)
            return;
        // The handler is tested again because it can go away while the lookup is pending, and it
        // must be tested before isBrowser is called through it.
        if (desktopId.isEmpty() || !m_handler || m_handler->isBrowser(desktopId)) {
            m_alert();
            emit finished(false);
            return;
        }
        QString error;
        if (m_handler->open(link, desktopId, &error)) {
            emit finished(true);
            return;
        }
        // A program was found but did not open the link. The log keeps its id and the reason,
        // while the user gets the same alert as when none is set.
        logLine(QStringLiteral("Failed to open default mail handler (") + desktopId + QStringLiteral("): ") + error);
        m_alert();
        emit finished(false);
    });
}

QString FeedbackMailer::emailClientUnavailableMessage()
{
    // Through the safe formatter: a translation with a wrong or extra
    // placeholder shows oddly, it never crashes.
    return format(localized(QStringLiteral("email_client_unavailable_message")), product::feedbackRecipient());
}

void FeedbackMailer::showEmailClientUnavailableAlert()
{
    const QString title = localized(QStringLiteral("email_client_unavailable_title"));
    // Over the popover the menu was used in, or over nothing when the user has
    // moved on (then it stays on top by itself).
    QPointer<AlertBox> box = new AlertBox(QMessageBox::Information, title, title);
    box->setInformativeText(emailClientUnavailableMessage());
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addNamedButton(localized(QStringLiteral("alert_ok")), QMessageBox::AcceptRole);
    if (!box->opener())
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->exec();
    // exec() runs an event loop of its own, in which the box may be destroyed with its parent; the
    // pointer is then null and the delete does nothing.
    delete box.data();
}

} // namespace wisp
