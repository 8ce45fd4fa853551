#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace wisp {

// The desktop's handler of "mailto:" links.
class MailHandler : public QObject {
    Q_OBJECT
public:
    explicit MailHandler(QObject* parent = nullptr) : QObject(parent) {}
    ~MailHandler() override = default;

    // The handler's desktop-file id ("thunderbird.desktop"), or empty when the
    // desktop has none. `done` runs later on the calling thread.
    virtual void lookupDefaultHandler(std::function<void(const QString& desktopId)> done) = 0;
    // Whether the handler is a web browser (which would open a web page, not
    // a message).
    virtual bool isBrowser(const QString& desktopId) const = 0;
    // Hands the link to the desktop's handler. False with `error` set when it
    // could not be started.
    virtual bool open(const QUrl& link, const QString& desktopId, QString* error) = 0;

    // The desktop's handler (xdg-mime, desktop entries, xdg-open).
    static MailHandler& desktop();

    // Desktop-file ids of web browsers, compared exactly.
    static bool isKnownBrowserId(const QString& desktopId);
    // Whether a desktop entry's text lists the WebBrowser category without
    // also being a mail program.
    static bool desktopEntryIsBrowser(const QString& entryText);
};

} // namespace wisp
