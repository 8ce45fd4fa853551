// label: cloud
#include "cloud/GoogleDriveProvider.h"
#include "cloud/OAuthManager.h"

#include "fakes/FakeCloudDrive.h"
#include "fakes/FakeCloudProviderHarness.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Drives Google Drive uploads against a fake server and checks both the result the caller gets and
// the exact sequence of requests. Each fixture test points a provider at the fake, queues refusals
// with failNext where it needs them, runs an upload through the harness, then reads the fake's log
// of kinds, folders and files. That log grows through a test, so later steps skip the earlier
// entries with mid() or compare with a size taken beforehand. The query test needs no server and
// checks only how search strings are built.
class GoogleDriveTest : public FakeWebDriveTest<FakeCloudDrive, 3000> {
protected:
    // The token is what the first request carries, so passing "stale" shows up in the log as
    // "Bearer stale". The host is set before the provider is handed out, so every upload of the
    // test reaches the fake.
    std::unique_ptr<GoogleDriveProvider> provider(const QString& token = "access-token")
    {
        auto p = std::make_unique<GoogleDriveProvider>(harness.setup(CloudProvider::googleDrive, token));
        p->setHostForTesting(fake.origin());
        return p;
    }
};

} // namespace

TEST(GoogleDriveQuery, NamesAreEscapedAndTrashIsLeftOut)
{
    EXPECT_EQ(GoogleDriveProvider::folderQuery("Tom's \\ backups", "root"),
              "name='Tom\\'s \\\\ backups' and 'root' in parents and "
              "mimeType='application/vnd.google-apps.folder' and trashed=false");
    // A backslash directly before a quote shows whether escaping is reversible: escaping quotes
    // first and backslashes second would double the new backslashes and end the string early. The
    // parent id passes through the same escaping.
    const auto parsed = FakeCloudDrive::parseQuery(GoogleDriveProvider::folderQuery("a'b\\'c", "id'1"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "a'b\\'c");
    EXPECT_EQ(parsed->parent, "id'1");
    EXPECT_TRUE(parsed->excludesTrashed);
    // What an unescaped name would have produced is not a query at all.
    EXPECT_FALSE(FakeCloudDrive::parseQuery("name='Tom's' and 'root' in parents and "
                                            "mimeType='application/vnd.google-apps.folder'"));
}

TEST_F(GoogleDriveTest, FolderChainIsCreatedOnceAndReused)
{
    auto p = provider();
    auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Web App/archive.zip");
    ASSERT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(run.progress, QList<float>{1.0f});
    // Each missing level costs a search and a create, and the levels run from the top down because
    // a child can only be created once its parent's id is known.
    EXPECT_EQ(fake.kinds(), (QStringList{"search", "create", "search", "create", "upload"}));
    ASSERT_EQ(fake.folders().size(), 2);
    const auto top = fake.folders()[0], project = fake.folders()[1];
    EXPECT_EQ(top.name, "Backups");
    EXPECT_EQ(top.parent, "root");
    EXPECT_EQ(project.name, "Web App");
    EXPECT_EQ(project.parent, top.id);
    ASSERT_EQ(fake.files().size(), 1);
    const auto file = fake.files()[0];
    EXPECT_EQ(file.name, QFileInfo(archive).fileName()); // the local name, not the remote one
    EXPECT_EQ(file.parents, QStringList{project.id});
    EXPECT_EQ(file.content, readFile(archive));

    // The whole body, byte for byte.
    const HttpRequest& sent = fake.http().requests().last();
    // The boundary differs from upload to upload, so it is taken from what the fake received.
    const QByteArray b = file.boundary;
    // The JSON part comes before the archive bytes. The line break in front of each delimiter
    // belongs to the delimiter, not to the content, and the closing delimiter ends in two extra
    // dashes.
    const QByteArray expected = "--" + b + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" +
                                "{\"name\":\"" + QFileInfo(archive).fileName().toUtf8() + "\",\"parents\":[\"" +
                                project.id.toUtf8() + "\"]}\r\n--" + b +
                                "\r\nContent-Type: application/octet-stream\r\n\r\n" + readFile(archive) + "\r\n--" +
                                b + "--\r\n";
    EXPECT_EQ(sent.body, expected);
    EXPECT_EQ(sent.header("Content-Type"), "multipart/related; boundary=" + b);

    // A second upload finds both folders and creates nothing.
    run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Web App/archive.zip");
    ASSERT_TRUE(run.uploaded);
    // The first upload made five requests, so mid(5) leaves just those of the second.
    EXPECT_EQ(fake.kinds().mid(5), (QStringList{"search", "search", "upload"}));
    EXPECT_EQ(fake.folders().size(), 2);
    EXPECT_NE(fake.files()[1].boundary, fake.files()[0].boundary);
}

TEST_F(GoogleDriveTest, PathShapes)
{
    // Empty segments are dropped and the last remaining one is the file name:
    // "//A///B//archive.zip/" gives folders A and B. A bare name or an empty path has no folder
    // and goes to "root".
    struct Case {
        const char* remote;
        QStringList folderNames; // created, in order
    } cases[] = {
        {"archive.zip", {}},
        {"", {}},
        {"//A///B//archive.zip/", {"A", "B"}},
    };
    auto p = provider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        const qsizetype foldersBefore = fake.folders().size();
        const auto run = FakeCloudProviderHarness::upload(*p, archive, c.remote);
        ASSERT_TRUE(run.uploaded);
        QStringList created;
        for (const auto& f : fake.folders().mid(foldersBefore))
            created << f.name;
        EXPECT_EQ(created, c.folderNames);
        // Folders are created from the top down, so the last one in the fake's list is the deepest
        // and must hold the file.
        const QString expectedParent = c.folderNames.isEmpty() ? QString("root") : fake.folders().last().id;
        EXPECT_EQ(fake.files().last().parents, QStringList{expectedParent});
    }
}

TEST_F(GoogleDriveTest, LookupSkipsTrashAndTakesTheFirstOfTwins)
{
    fake.addFolder("Backups", "root", /*trashed*/ true);
    const QString first = fake.addFolder("Tom's \\ Backups", "root");
    // A twin with the same name and parent, added second, so a lookup that took the last match
    // would fail the parent check below.
    fake.addFolder("Tom's \\ Backups", "root");
    auto p = provider();
    auto run = FakeCloudProviderHarness::upload(*p, archive, "Tom's \\ Backups/a.zip");
    ASSERT_TRUE(run.uploaded);
    EXPECT_EQ(fake.files().last().parents, QStringList{first});
    // Still the three folders added by hand, so the lookup created nothing.
    EXPECT_EQ(fake.folders().size(), 3);

    run = FakeCloudProviderHarness::upload(*p, archive, "Backups/a.zip");
    ASSERT_TRUE(run.uploaded);
    ASSERT_EQ(fake.folders().size(), 4); // the trashed one is not reused
    EXPECT_FALSE(fake.folders().last().trashed);
    EXPECT_EQ(fake.files().last().parents, QStringList{fake.folders().last().id});
}

TEST_F(GoogleDriveTest, AFailedFolderChainFailsTheUpload)
{
    struct Case {
        const char* name;
        QString failKind;
        // How many requests of that kind succeed before the failure: "create" with 1 lets the top
        // folder through and refuses the second.
        int after;
        QStringList kinds;
    } cases[] = {
        {"lookup refused", "search", 0, {"search"}},
        {"second creation refused", "create", 1, {"search", "create", "search", "create"}},
        {"lookup refused at the second level", "search", 1, {"search", "create", "search"}},
    };
    auto p = provider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.failNext(c.failKind, 500, c.after);
        const qsizetype before = fake.kinds().size();
        // The request count makes the top folder new for each case: T0, T1, then T5. With a fixed
        // name the third case would find the folder left by the second and log no create.
        const QString remote = QStringLiteral("T%1/U/x.zip").arg(before);
        const auto run = FakeCloudProviderHarness::upload(*p, archive, remote);
        EXPECT_FALSE(run.uploaded);
        EXPECT_EQ(fake.kinds().mid(before), c.kinds);
        EXPECT_NE(run.output.find(QStringLiteral("Google Drive upload failed: the folder for %1 could not be found or "
                                                 "created").arg(remote).toStdString()),
                  std::string::npos)
            << run.output;
    }
    EXPECT_TRUE(fake.files().isEmpty());
    // A 500 is not a token rejection, so no refresh is spent on it.
    EXPECT_EQ(harness.oauth().refreshCount(), 0);
}

TEST_F(GoogleDriveTest, RejectedTokenOnTheChainGetsOneRefreshThenTheChainRunsAgain)
{
    // Evaluated on each request, so "stale" is refused and the token from the refresh is accepted
    // as soon as it exists.
    fake.setTokenCheck([this](const QString& t) { return t == harness.oauth().lastAccessToken(); });
    auto p = provider("stale");
    const auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/a.zip");
    ASSERT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(harness.oauth().refreshCount(), 1);
    // The first search is the refused one; after the refresh the chain starts over with a second
    // search.
    EXPECT_EQ(fake.kinds(), (QStringList{"search", "search", "create", "upload"}));
    EXPECT_EQ(fake.tokens().first(), "Bearer stale");
    EXPECT_EQ(fake.tokens().last(), "Bearer " + harness.oauth().lastAccessToken().toUtf8());
    EXPECT_EQ(fake.files().last().parents, QStringList{fake.folders().last().id});
    ASSERT_EQ(harness.stored().size(), 1);
    EXPECT_EQ(harness.stored()[0].first, CloudProvider::googleDrive);
}

TEST_F(GoogleDriveTest, RejectedUploadGetsOneRefreshAndOneResend)
{
    auto p = provider();
    // With every token accepted, the queued status codes are the only refusals.
    fake.setTokenCheck([](const QString&) { return true; });
    fake.failNext("upload", 401);
    auto run = FakeCloudProviderHarness::upload(*p, archive, "a.zip");
    ASSERT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(harness.oauth().refreshCount(), 1);
    EXPECT_EQ(fake.kinds(), (QStringList{"upload", "upload"}));
    EXPECT_EQ(fake.tokens()[1], "Bearer " + harness.oauth().lastAccessToken().toUtf8());

    // 403 then 401: one refresh, one resend, then false.
    fake.failNext("upload", 403);
    // Queued failures are used up in order: the 403 meets the first send, this 401 the resend.
    fake.failNext("upload", 401);
    run = FakeCloudProviderHarness::upload(*p, archive, "a.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), 2);
    EXPECT_EQ(fake.kinds().mid(2), (QStringList{"upload", "upload"}));

    // Other refusals are not retried.
    fake.failNext("upload", 500);
    run = FakeCloudProviderHarness::upload(*p, archive, "a.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), 2);
    EXPECT_EQ(fake.kinds().mid(4), QStringList{"upload"});
    EXPECT_TRUE(run.progress.isEmpty());
}

TEST_F(GoogleDriveTest, RefusedRefreshOrUnreadableArchive)
{
    auto p = std::make_unique<GoogleDriveProvider>(harness.setup(CloudProvider::googleDrive, "stale", "revoked"));
    p->setHostForTesting(fake.origin());
    auto run = FakeCloudProviderHarness::upload(*p, archive, "B/a.zip");
    EXPECT_FALSE(run.uploaded);
    // Once the refresh is refused, the search is not sent again.
    EXPECT_EQ(fake.kinds(), QStringList{"search"});
    EXPECT_NE(run.output.find("Failed to refresh Google Drive token: "), std::string::npos);

    run = FakeCloudProviderHarness::upload(*p, TestEnvironment::makeTempDir() + "/gone.zip", "B/a.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_NE(run.output.find("Google Drive upload failed: "), std::string::npos);
    // Still the one search from the first upload: a missing archive is noticed before any request,
    // so no folders are created for it.
    EXPECT_EQ(fake.kinds().size(), 1);
}

TEST_F(GoogleDriveTest, LargeArchivesStreamFromTheFile)
{
    // The fake runs in this process, so a logged 200 MiB body would count towards the peak
    // measured below.
    fake.http().setLogBodyLimit(0);
    const qint64 size = 200LL * 1024 * 1024;
    const QString big = FakeCloudProviderHarness::makeFile(size, 1 << 20);
    // Taken after the big file is made, so the cost of making it is not counted.
    const qint64 before = FakeCloudProviderHarness::peakResidentKiB();
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, big, "big.zip", 120'000);
    ASSERT_TRUE(run.uploaded) << run.output;
    ASSERT_EQ(fake.files().size(), 1);
    EXPECT_EQ(fake.files()[0].size, size);
    const qint64 after = FakeCloudProviderHarness::peakResidentKiB();
    // Without a usable reading on both sides the memory check is skipped. The limit is 64 MiB,
    // well under the 200 MiB that holding the whole archive would take.
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 64 * 1024) << "peak resident size grew by " << (after - before) << " KiB";
    }
}
