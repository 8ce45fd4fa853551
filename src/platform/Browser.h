#pragma once

#include <QUrl>

namespace wisp {

// Opens a web page in the user's browser (the sign-in page of a cloud drive).
class Browser {
public:
    virtual ~Browser() = default;
    // Returns false when no browser could be asked to open the page.
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace wisp
