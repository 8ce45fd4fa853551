// label: shell
#include "app/FeedbackMail.h"
#include "app/ProductInfo.h"
#include "store/LanguageManager.h"
#include "util/Clock.h"

#include "fakes/ShellFakes.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;
using wisp::test::FakeMailHandler;

namespace {

// Follows a feedback mail from its facts to the desktop's mail program. Facts become a plain text
// body, the body is percent-encoded into a mailto link, and FeedbackMailer either hands that link
// to a mail handler or raises an alert. The mailer tests replace the handler with a fake and count
// alerts, while the last test runs the real desktop lookup against a scripted xdg-mime and desktop
// entries it writes itself. These fixed facts let the body be compared line by line.
feedback::Facts sampleFacts()
{
    feedback::Facts f;
    f.shortVersion = "1.0.0";
    f.build = "42";
    f.currentLanguage = QStringLiteral("中文 (简体)");
    f.locale = "zh_CN";
    f.osName = "Debian GNU/Linux 12 (bookworm)";
    f.device = "workstation";
    // The 480 milliseconds must not show: the body's timestamp ends in 23:27:09Z.
    f.now = QDateTime(QDate(2026, 12, 7), QTime(23, 27, 9, 480), QTimeZone::utc());
    return f;
}

} // namespace

TEST(FeedbackBody, DescribesTheInstallation)
{
    const QStringList lines = feedback::makeFeedbackBody(sampleFacts()).split('\n');
    const QStringList expected = {
        "Hi Wisp Backup Team,", "", "Please describe your feedback here:", "", "", "", "---",
        "App Version: 1.0.0 (42)", QStringLiteral("Current Language: 中文 (简体)"), "Locale: zh_CN",
        "OS: Debian GNU/Linux 12 (bookworm)", "Device: workstation", "Timestamp: 2026-12-07T23:27:09Z",
    };
    EXPECT_EQ(lines, expected);

    // Empty facts keep their lines and read "Unknown", so the layout of the body doesn't shift.
    feedback::Facts f = sampleFacts();
    f.build.clear();
    f.device.clear();
    const QString body = feedback::makeFeedbackBody(f);
    EXPECT_TRUE(body.contains("App Version: 1.0.0 (Unknown)\n"));
    EXPECT_TRUE(body.contains("Device: Unknown\n"));
}

TEST(FeedbackBody, CurrentFactsComeFromTheBuildAndTheClock)
{
    // Has to be in place before currentFacts reads the time, or the timestamp checked at the end
    // would be the real one.
    ScopedTestClock clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    const feedback::Facts f = feedback::currentFacts();
    EXPECT_EQ(f.shortVersion, QStringLiteral(WISP_VERSION));
    EXPECT_EQ(f.build, QStringLiteral(WISP_BUILD_NUMBER));
    EXPECT_EQ(f.currentLanguage, "English");
    EXPECT_FALSE(f.osName.isEmpty());
    EXPECT_TRUE(feedback::makeFeedbackBody(f).endsWith("Timestamp: 2025-01-02T03:04:05Z"));
}

TEST(FeedbackLink, EncodesEverythingThatWouldBreakTheQuery)
{
    EXPECT_EQ(feedback::encodeQueryValue("Wisp Backup Feedback"), "Wisp%20Backup%20Feedback");
    // A bare & would start a new field and a bare # would end the query. The + is escaped too
    // because some readers decode it as a space.
    EXPECT_EQ(feedback::encodeQueryValue("a&b+c?d/e=f:g#h"), "a%26b%2Bc%3Fd%2Fe%3Df%3Ag%23h");
    EXPECT_EQ(feedback::encodeQueryValue("x\ny \"q\" 100%"), "x%0Ay%20%22q%22%20100%25");
    // These stay as they are, which QUrl::toPercentEncoding without exclusions would not do: it
    // keeps just letters, digits and -._~.
    EXPECT_EQ(feedback::encodeQueryValue("ok!$'()*,;@-._~"), "ok!$'()*,;@-._~");
    // Escaping works on UTF-8 bytes, so this one character becomes three escapes.
    EXPECT_EQ(feedback::encodeQueryValue(QStringLiteral("中")), "%E4%B8%AD");

    const QUrl url = feedback::makeMailtoUrl("support@example.org", "Wisp Backup Feedback", "a&b=c\nd");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "mailto:support@example.org?subject=Wisp%20Backup%20Feedback&body=a%26b%3Dc%0Ad");
    // The whole real body survives the trip.
    const QString body = feedback::makeFeedbackBody(sampleFacts());
    const QUrl full = feedback::makeMailtoUrl(product::feedbackRecipient(), feedback::subject(), body);
    // Takes all that follows the first "&body=". Any & within the body is already %26, so the cut
    // can't fall inside the text.
    const QString query = full.toString(QUrl::FullyEncoded).section("&body=", 1);
    EXPECT_EQ(QUrl::fromPercentEncoding(query.toUtf8()), body);
}

namespace {

struct MailerFixture {
    FakeMailHandler handler;
    int alerts = 0;
    // Declared after handler and alerts because members are built in order and the mailer uses
    // both. The lambda holds this, so a fixture must not be copied or moved.
    FeedbackMailer mailer{handler, [this] { ++alerts; }};
    QUrl link = feedback::makeMailtoUrl("support@example.org", "s", "b");
};

} // namespace

TEST(FeedbackMailer, OpensTheDesktopsMailProgram)
{
    MailerFixture f;
    f.handler.handler = "thunderbird.desktop";
    // Attached before the call so that a signal sent during it is recorded; its one argument tells
    // whether the mail was opened.
    QSignalSpy done(&f.mailer, &FeedbackMailer::finished);
    f.mailer.openMailCompose(f.link);
    ASSERT_EQ(f.handler.opened.size(), 1);
    EXPECT_EQ(f.handler.opened[0], f.link);
    EXPECT_EQ(f.alerts, 0);
    EXPECT_EQ(done.at(0).at(0).toBool(), true);

    // A name that only resembles a browser's (other letter case) is a mail program.
    f.handler.handler = "Google-Chrome.desktop";
    f.mailer.openMailCompose(f.link);
    // Two, because the fixture still holds the link opened above.
    EXPECT_EQ(f.handler.opened.size(), 2);
}

TEST(FeedbackMailer, ExplainsWhenNoMailProgramCanTakeIt)
{
    // Either no default handler at all or a browser registered for mailto. In both cases nothing
    // may be opened, and a fresh fixture per id keeps the alert count at exactly one.
    for (const char* id : {"", "google-chrome.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"}) {
        MailerFixture f;
        f.handler.handler = QString::fromLatin1(id);
        f.mailer.openMailCompose(f.link);
        EXPECT_TRUE(f.handler.opened.isEmpty()) << id;
        EXPECT_EQ(f.alerts, 1) << id;
    }
    // The handler cannot be started: the alert too.
    MailerFixture f;
    f.handler.handler = "evolution.desktop";
    // The id passes as a mail program, so this failure comes from the opening step and not from
    // the browser check.
    f.handler.openSucceeds = false;
    f.mailer.openMailCompose(f.link);
    EXPECT_EQ(f.alerts, 1);
}

TEST(FeedbackMailer, SendFeedbackOpensInTheNextTurn)
{
    MailerFixture f;
    f.handler.handler = "thunderbird.desktop";
    f.mailer.sendFeedback();
    // Nothing is opened before sendFeedback returns; the wait below lets the event loop run the
    // rest.
    EXPECT_TRUE(f.handler.opened.isEmpty());
    ASSERT_TRUE(wisp::test::waitUntil([&] { return !f.handler.opened.isEmpty(); }, 2000));
    const QString link = f.handler.opened[0].toString(QUrl::FullyEncoded);
    // Compared only up to "body=", as the rest carries facts of the running machine and the
    // current time.
    EXPECT_TRUE(link.startsWith("mailto:" + product::feedbackRecipient() + "?subject=Wisp%20Backup%20Feedback&body="));
}

TEST(FeedbackMailer, ABrokenTranslationOfTheAlertNeverCrashes)
{
    EXPECT_EQ(FeedbackMailer::emailClientUnavailableMessage(),
              "No mail program is set up to write this message. You can write to us at " +
                  product::feedbackRecipient() + ".");
    // Placeholders the text has no argument for, of the wrong kind, or
    // unknown: filled with nothing or left as written.
    const QString dir = wisp::test::TestEnvironment::makeTempDir("tables");
    wisp::test::writeFile(dir + "/en.lproj/Localizable.strings",
                          "\"email_client_unavailable_message\" = \"%@ %d %3$@ %s %n %.2f 100%\";\n");
    // The directory is set before the reset so that the manager starts again from the test table.
    // The text is fetched while that table is in force, then both calls are repeated to leave it.
    LanguageManager::setResourcesDirectoryForTesting(dir);
    LanguageManager::resetForTesting();
    const QString text = FeedbackMailer::emailClientUnavailableMessage();
    LanguageManager::setResourcesDirectoryForTesting({});
    LanguageManager::resetForTesting();
    EXPECT_TRUE(text.startsWith(product::feedbackRecipient() + " ")) << text.toStdString();
    // Handed to a C printf, %s would read through a missing pointer and %n would write through
    // one, so both have to stay plain text.
    EXPECT_TRUE(text.contains("%s %n")) << text.toStdString();
}

TEST(MailHandlerEntries, BrowsersAreKnownByCategory)
{
    EXPECT_TRUE(MailHandler::desktopEntryIsBrowser("[Desktop Entry]\nName=Web\nCategories=Network;WebBrowser;\n"));
    EXPECT_FALSE(MailHandler::desktopEntryIsBrowser("[Desktop Entry]\nCategories=Network;Email;\n"));
    // Email outweighs WebBrowser: a suite that does both can take the message.
    EXPECT_FALSE(MailHandler::desktopEntryIsBrowser("[Desktop Entry]\nCategories=Network;Email;WebBrowser;\n"));
    // Only the [Desktop Entry] group counts, not the group of an action.
    EXPECT_FALSE(MailHandler::desktopEntryIsBrowser("[Desktop Action x]\nCategories=WebBrowser;\n"));
}

namespace {

// Puts an `xdg-mime` made of `script` first on PATH while it lives.
class FakeXdgMime {
public:
    explicit FakeXdgMime(const QString& script)
        : m_savedPath(qgetenv("PATH"))
    {
        const QString dir = wisp::test::TestEnvironment::makeTempDir("bin");
        wisp::test::writeFile(dir + "/xdg-mime", ("#!/bin/sh\n" + script + "\n").toUtf8());
        // Without the execute bit the search along PATH would pass over this script.
        QFile::setPermissions(dir + "/xdg-mime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH stays behind the new directory so that the script still finds commands such
        // as sleep.
        qputenv("PATH", (dir + ":").toUtf8() + m_savedPath);
    }
    ~FakeXdgMime() { qputenv("PATH", m_savedPath); }

private:
    QByteArray m_savedPath;
};

// Turns the callback into a return value. No value means that no answer came in time, while an
// empty string is an answer: there is no handler. The callback writes to a local variable, so
// timeoutMs has to outlast the lookup's own limit.
std::optional<QString> lookUp(int timeoutMs)
{
    std::optional<QString> answer;
    MailHandler::desktop().lookupDefaultHandler([&](const QString& id) { answer = id; });
    wisp::test::waitUntil([&] { return answer.has_value(); }, timeoutMs);
    return answer;
}

} // namespace

TEST(XdgMailHandler, AsksXdgMimeWithATimeLimit)
{
    {
        // Prints the id only for exactly these arguments, so the expected answer also proves the
        // command line.
        FakeXdgMime mime(R"(test "$*" = "query default x-scheme-handler/mailto" && echo thunderbird.desktop)");
        EXPECT_EQ(lookUp(2000), std::optional<QString>("thunderbird.desktop"));
    }
    {
        // A failing xdg-mime counts as no handler, and the answer still arrives.
        FakeXdgMime mime("exit 3");
        EXPECT_EQ(lookUp(2000), std::optional<QString>(""));
    }
    {
        // A hung xdg-mime: no handler after three seconds, not never.
        FakeXdgMime mime("sleep 30");
        QElapsedTimer timer;
        timer.start();
        // Waits up to 6000 ms, beyond the three second limit, so the empty answer comes from the
        // lookup and not from this wait running out.
        EXPECT_EQ(lookUp(6000), std::optional<QString>(""));
        EXPECT_LT(timer.elapsed(), wisp::test::budgetMs(5000));
    }
    // A browser that is not on the list is known by its desktop entry.
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    wisp::test::writeFile(apps + "/surf-browser.desktop", "[Desktop Entry]\nName=Surf\nCategories=Network;WebBrowser;\n");
    wisp::test::writeFile(apps + "/mutt-mail.desktop", "[Desktop Entry]\nName=Mutt\nCategories=Network;Email;\n");
    EXPECT_TRUE(MailHandler::desktop().isBrowser("surf-browser.desktop"));
    EXPECT_FALSE(MailHandler::desktop().isBrowser("mutt-mail.desktop"));
    // This test writes no entry for this id, so the name alone has to be enough.
    EXPECT_TRUE(MailHandler::desktop().isBrowser("firefox-esr.desktop"));
}
