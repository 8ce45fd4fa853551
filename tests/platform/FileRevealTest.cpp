// label: registry
#include "platform/dbus/FileRevealDBus.h"

#include "fakes/FakeNotificationService.h"
#include "support/TestEnvironment.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace wisp;

namespace {

// The file manager's D-Bus interface, recording what it was asked to show.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    QStringList shownFolders;
    // Set before the call under test; affects ShowItems only.
    bool neverAnswer = false;

    bool registerOn(QDBusConnection connection)
    {
        // The object is exported before the name is taken, so a caller that finds the service also
        // finds the object. The slots become the D-Bus methods, so their names and parameters must
        // match the interface.
        return connection.registerObject("/org/freedesktop/FileManager1", this, QDBusConnection::ExportAllSlots) &&
            connection.registerService("org.freedesktop.FileManager1");
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        if (neverAnswer) {
            // Without this, returning from the slot would send an empty reply, which the caller
            // takes as success.
            setDelayedReply(true); // the reply never comes
            return;
        }
        shown << uris;
    }
    void ShowFolders(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shownFolders << uris;
    }
};

// Stands in for the desktop's URL opener. The function it hands out points back at this object, so
// each test declares it before the revealer, which is then destroyed first.
struct Opened {
    QList<QUrl> urls;
    FileRevealDBus::UrlOpener opener()
    {
        return [this](const QUrl& url) { urls << url; };
    }
};

} // namespace

TEST(FileReveal, ShowsTheItemThroughTheFileManager)
{
    test::FakeNotificationBus bus;
    QString error;
    if (!bus.start(&error))
        GTEST_SKIP() << error.toStdString();
    FakeFileManager manager;
    // The manager and the revealer use separate connections, so the call really travels over the
    // bus.
    ASSERT_TRUE(manager.registerOn(bus.connect("filemanager")));

    Opened opened;
    FileRevealDBus revealer(3000, opened.opener(), bus.connect("app"));
    const QString folder = test::TestEnvironment::makeTempDir("shown folder");
    // The trailing slash must not reach the file manager: the URI expected below is that of the
    // folder without it.
    revealer.reveal(folder + "/");
    ASSERT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(folder).toString()});
    // A fallback that should not come gives nothing to wait for, so the loop runs a little longer
    // before the list is checked.
    test::spinEventLoop(50);
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST(FileReveal, OpensTheContainingFolderWhenNoFileManagerAnswers)
{
    const QString folder = test::TestEnvironment::makeTempDir("parent");
    const QString item = folder + "/item";

    // No bus at all.
    Opened noBus;
    // Connecting to an address that does not exist gives a disconnected connection, not an
    // exception. This part comes before the private bus is started, so it also runs where that bus
    // cannot start.
    FileRevealDBus offline(3000, noBus.opener(), QDBusConnection::connectToBus("unix:path=/nonexistent", "none"));
    offline.reveal(item);
    // Checked without waiting: with no connection the opener is called before reveal() returns.
    EXPECT_EQ(noBus.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});

    test::FakeNotificationBus bus;
    QString error;
    if (!bus.start(&error))
        GTEST_SKIP() << error.toStdString();

    // A bus without the file manager service.
    Opened missing;
    FileRevealDBus noService(3000, missing.opener(), bus.connect("app"));
    noService.reveal(item);
    // Here the failure comes back as a reply from the bus, so the fallback happens later, in the
    // event loop.
    ASSERT_TRUE(test::waitUntil([&] { return !missing.urls.isEmpty(); }));
    EXPECT_EQ(missing.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // A file manager that never answers: the time limit ends the wait.
    FakeFileManager silent;
    silent.neverAnswer = true;
    ASSERT_TRUE(silent.registerOn(bus.connect("filemanager")));
    Opened late;
    // The limit of 200 ms is far below the 3000 ms the test waits, so a working time limit has
    // ample room to show itself.
    FileRevealDBus limited(200, late.opener(), bus.connect("app2"));
    limited.reveal(item);
    EXPECT_TRUE(late.urls.isEmpty()); // never blocks the caller
    ASSERT_TRUE(test::waitUntil([&] { return !late.urls.isEmpty(); }, 3000));
    EXPECT_EQ(late.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

TEST(FileReveal, OpensAFolderItselfThroughTheFileManagerElseWithItsProgram)
{
    const QString folder = test::TestEnvironment::makeTempDir("opened folder");

    Opened noBus;
    FileRevealDBus offline(3000, noBus.opener(), QDBusConnection::connectToBus("unix:path=/nonexistent", "none2"));
    offline.openFolder(folder);
    EXPECT_EQ(noBus.urls, QList<QUrl>{QUrl::fromLocalFile(folder)}); // the folder, not its parent
    // The file was never created; the path is handed to the opener as it is, and reporting a
    // missing file is left to the opener.
    offline.openPath(folder + "/gone.zip");
    // The list still holds the folder from the call before, so only the last entry counts.
    EXPECT_EQ(noBus.urls.last(), QUrl::fromLocalFile(folder + "/gone.zip"));

    test::FakeNotificationBus bus;
    QString error;
    if (!bus.start(&error))
        GTEST_SKIP() << error.toStdString();
    FakeFileManager manager;
    ASSERT_TRUE(manager.registerOn(bus.connect("filemanager")));
    Opened opened;
    FileRevealDBus revealer(3000, opened.opener(), bus.connect("app"));
    revealer.openFolder(folder);
    ASSERT_TRUE(test::waitUntil([&] { return !manager.shownFolders.isEmpty(); }));
    EXPECT_EQ(manager.shownFolders, QStringList{QUrl::fromLocalFile(folder).toString()});
    // ShowItems would show the folder as an item inside its parent; opening must use ShowFolders
    // instead.
    EXPECT_TRUE(manager.shown.isEmpty());
    test::spinEventLoop(50);
    EXPECT_TRUE(opened.urls.isEmpty());
}

#include "FileRevealTest.moc"
