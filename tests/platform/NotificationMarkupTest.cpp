// label: what_the_user_reads
// A notification's body reads as it was written on every server: escaped for
// one that announces "body-markup" (it reads the body as markup), as it is
// for one that does not. Each server is asked once; another owner of the
// service's name is another server and is asked again.
#include "fakes/FakeNotificationService.h"
#include "platform/dbus/NotificationCenterDBus.h"
#include "support/TestEnvironment.h"

#include <QTextDocument>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

const QStringList kMarkup{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
const QStringList kPlain{QStringLiteral("actions"), QStringLiteral("body")};

// Bodies that markup would garble: a name that vanishes as a tag, one that
// makes the whole body fail to parse, quotes, and both at once.
const QStringList kBodies{
    QStringLiteral("Could not restore <draft>"),
    QStringLiteral("Successfully backed up R&D"),
    QStringLiteral("Failed to backup \"Q3\" & 'Q4' > plan"),
    QStringLiteral("“a<b>c</b>” &amp; &lt;"),
};

// The text a server that reads the body as markup shows: a GLib server
// parses it as GMarkup (XML elements and entities), a Qt one as rich text.
QString readAsGMarkup(const QString& body)
{
    QXmlStreamReader reader(QStringLiteral("<markup>") + body + QStringLiteral("</markup>"));
    QString text;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::Characters)
            text += reader.text();
    }
    return reader.hasError() ? QStringLiteral("<unreadable: %1>").arg(reader.errorString()) : text;
}

QString readAsRichText(const QString& body)
{
    QTextDocument document;
    document.setHtml(body);
    return document.toPlainText();
}

class NotificationMarkupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        if (!bus.start(&error))
            GTEST_SKIP() << error.toStdString();
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(client.isConnected());
    }

    // Posts every body in order, at once (the later ones wait for the
    // server's answer with the first), and waits until all are delivered.
    void postEvery(NotificationCenter& center, const QStringList& bodies)
    {
        int delivered = 0;
        for (const QString& body : bodies) {
            center.post(QStringLiteral("R&D <summary>"), body, {}, false, [&](bool ok, const QString& error) {
                EXPECT_TRUE(ok) << error.toStdString();
                ++delivered;
            });
        }
        ASSERT_TRUE(waitUntil([&] { return delivered == bodies.size(); }));
    }

    FakeNotificationBus bus;
    QDBusConnection client{QString()};
};

TEST_F(NotificationMarkupTest, EachServerReadsTheBodyAsItWasWritten)
{
    FakeNotificationService plain;
    plain.capabilities = kPlain;
    QDBusConnection first = bus.connect(QStringLiteral("first server"));
    ASSERT_TRUE(plain.registerOn(first));
    NotificationCenterDBus center(client);

    postEvery(center, kBodies);
    postEvery(center, kBodies);
    EXPECT_EQ(plain.capabilityQueries, 1) << "asked once for the server";
    ASSERT_EQ(plain.calls.size(), 2 * kBodies.size());
    for (qsizetype i = 0; i < plain.calls.size(); ++i) {
        EXPECT_EQ(plain.calls[i].body, kBodies[i % kBodies.size()]) << "in order, as it is";
        EXPECT_EQ(plain.calls[i].summary, QStringLiteral("R&D <summary>")) << "a summary is never markup";
    }

    // Another server takes the name: one that reads markup.
    ASSERT_TRUE(first.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    FakeNotificationService markup;
    markup.capabilities = kMarkup;
    QDBusConnection second = bus.connect(QStringLiteral("second server"));
    ASSERT_TRUE(markup.registerOn(second));
    // The bus tells every client that the name changed hands; until the
    // news arrives a notification may still go out as the last server took it.
    ASSERT_TRUE(waitUntil([&] {
        postEvery(center, {kBodies.first()});
        return markup.capabilityQueries > 0;
    }));
    markup.calls.clear();
    postEvery(center, kBodies);
    EXPECT_EQ(markup.capabilityQueries, 1) << "the new server is asked once";
    ASSERT_EQ(markup.calls.size(), kBodies.size());
    for (qsizetype i = 0; i < kBodies.size(); ++i) {
        const QString& sent = markup.calls[i].body;
        EXPECT_EQ(readAsGMarkup(sent), kBodies[i]) << sent.toStdString();
        EXPECT_EQ(readAsRichText(sent), kBodies[i]) << sent.toStdString();
        EXPECT_EQ(markup.calls[i].summary, QStringLiteral("R&D <summary>"));
    }
}

} // namespace
