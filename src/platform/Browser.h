#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace wisp {

// Opens a web page in the user's browser (the sign-in page of a cloud drive).
class Browser {
public:
    // `opened` false when no browser could be asked to show the page;
    // `problem` then says why (for the log, in English).
    using Completion = std::function<void(bool opened, const QString& problem)>;

    virtual ~Browser() = default;
    // Asks the browser to show `url`. `done` runs exactly once, later, from
    // the event loop (never from inside this call).
    virtual void openUrl(const QUrl& url, Completion done) = 0;
};

} // namespace wisp
