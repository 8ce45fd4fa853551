#pragma once

#include "platform/Browser.h"

namespace wisp {

// The desktop's default browser, through xdg-open run as a process so that a
// failure is seen: an opener that is missing, cannot start, or ends with a
// status other than 0 did not open the page. Some openers only return when
// the browser does, so one still running after `settleMs` counts as opened
// and is left to run.
class XdgOpenBrowser : public Browser {
public:
    static constexpr int defaultSettleMs = 5000;

    // `program` empty: "xdg-open" from PATH.
    explicit XdgOpenBrowser(QString program = {}, int settleMs = defaultSettleMs);

    void openUrl(const QUrl& url, Completion done) override;

private:
    QString m_program;
    int m_settleMs;
};

} // namespace wisp
