// label: cloud
#include "cloud/OneDriveProvider.h"

#include "fakes/FakeCloudGraph.h"
#include "fakes/FakeCloudProviderHarness.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs the real provider against an in-process HTTP fake of the drive service and checks both what
// it asks and what it leaves there. A test arranges items and queued failures first, builds a
// provider pointed at the fake, uploads through the harness, then compares the request kinds in
// order, the stored items and the run's printed output. The request log grows for the whole test,
// so later phases look at it from a remembered offset. Tests that loop over cases start a separate
// fake per case and repoint the provider to it.
class OneDriveTest : public FakeWebDriveTest<FakeCloudGraph, 4000> {
protected:
    // The URL is set after construction and before the first upload, so no request leaves the
    // machine. A test with its own graph calls setApiURL again on the result, and the later call
    // is the one that counts.
    std::unique_ptr<OneDriveProvider> provider(const QString& token = "access-token")
    {
        auto p = std::make_unique<OneDriveProvider>(harness.setup(CloudProvider::oneDrive, token));
        p->setApiURL(fake.apiUrl());
        return p;
    }
    QString fileName() const { return QFileInfo(archive).fileName(); }
};

} // namespace

TEST(OneDrivePaths, QuotesDoubledAndNamesPercentEncoded)
{
    // The quote is doubled before encoding, so one ' becomes %27%27. The percent sign itself turns
    // into %25, and ü gives its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(OneDriveProvider::encodePathComponent(QString::fromUtf8("Tom's #1 100% ü?")),
              "Tom%27%27s%20%231%20100%25%20%C3%BC%3F");
    // Empty components from the leading, double and trailing slashes drop out, while the slash
    // between the two real names stays unencoded.
    EXPECT_EQ(OneDriveProvider::encodeRemotePath("/Backups//Web App/"), "Backups/Web%20App");
    EXPECT_EQ(OneDriveProvider::odataString("it's"), "it''s");
}

TEST_F(OneDriveTest, FolderChainIsCreatedOnceAndReused)
{
    auto p = provider();
    auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Web App/" + fileName());
    ASSERT_TRUE(run.uploaded) << run.output;
    // An archive this small reports a single value, the final 1.0, with no intermediate steps.
    EXPECT_EQ(run.progress, QList<float>{1.0f});
    // Levels are resolved from the top down: look up, create on a miss, then go one deeper. The
    // upload comes last because its URL needs the innermost folder's id.
    EXPECT_EQ(fake.kinds(), (QStringList{"path", "create", "path", "create", "upload"}));
    const auto top = fake.find("Backups", "root");
    ASSERT_TRUE(top && top->folder);
    const auto project = fake.find("Web App", top->id);
    ASSERT_TRUE(project && project->folder);
    EXPECT_EQ(fake.targets()[0], "/v1.0/me/drive/root:/Backups:");
    EXPECT_EQ(fake.targets()[2], "/v1.0/me/drive/root:/Backups/Web%20App:");
    // The folder is addressed by id and just the file name by path, unlike the lookups above,
    // which use the whole path from the root.
    EXPECT_EQ(fake.targets()[4], "/v1.0/me/drive/items/" + project->id.toUtf8() + ":/" + fileName().toUtf8() + ":/content");
    const auto stored = fake.find(fileName(), project->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sha256, FakeCloudProviderHarness::sha256Of(archive));

    // Again: both folders are found by path, the file is replaced (200).
    run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Web App/" + fileName());
    ASSERT_TRUE(run.uploaded);
    // The first run made five requests, so mid(5) starts at the second run. Both lookups are
    // repeated although the provider is the same object: folder ids found by one upload are not
    // reused by the next.
    EXPECT_EQ(fake.kinds().mid(5), (QStringList{"path", "path", "upload"}));
    // Two folders and one file. A fourth item would mean a duplicated folder or a second copy of
    // the archive.
    EXPECT_EQ(fake.items().size(), 3);
}

TEST_F(OneDriveTest, ASingleComponentGoesToTheTopFolderWithoutFolderRequests)
{
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, archive, "/" + fileName());
    ASSERT_TRUE(run.uploaded);
    EXPECT_EQ(fake.kinds(), QStringList{"upload"});
    // With no folder level left after the leading slash is dropped, the id in the URL is the
    // literal "root".
    EXPECT_EQ(fake.targets()[0], "/v1.0/me/drive/items/root:/" + fileName().toUtf8() + ":/content");
}

TEST_F(OneDriveTest, NamesWithQuotesAndUrlCharactersArriveIntact)
{
    const QString dir = TestEnvironment::makeTempDir();
    // Unencoded, # would start a fragment and ? a query, cutting the name short in the URL. The
    // percent sign would be read as the start of an escape.
    const QString odd = dir + QString::fromUtf8("/Tom's #1 100% ü?.zip");
    ASSERT_TRUE(QFile::copy(archive, odd));
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, odd, QString::fromUtf8("Tom's & Ann's/Tom's #1 100% ü?.zip"));
    ASSERT_TRUE(run.uploaded) << run.output;
    const auto folder = fake.find("Tom's & Ann's", "root");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fake.find(QString::fromUtf8("Tom's #1 100% ü?.zip"), folder->id));
}

TEST_F(OneDriveTest, ConflictFallbacks)
{
    // A folder another client made between our lookup and our creation: the
    // lookup misses it, creation answers 409, and the fallbacks find it.
    struct Case {
        const char* name;
        // Runs after the folder is added and before the upload, so the queued failures meet the
        // provider's first requests of that kind.
        std::function<void(FakeCloudGraph&)> arrange;
        QStringList kinds;
    } cases[] = {
        {"in the parent's children",
         [](FakeCloudGraph& g) { g.failNext("path", 404); },
         {"path", "create", "children", "upload"}},
        {"by path at the top level",
         [](FakeCloudGraph& g) {
             // The first lookup uses up this 404. Once the children listing fails too, the second
             // path request is answered normally and finds the folder.
             g.failNext("path", 404);
             g.failNext("children", 500);
         },
         {"path", "create", "children", "path", "upload"}},
        {"by search",
         [](FakeCloudGraph& g) {
             g.failNext("path", 404);
             g.failNext("children", 500);
             // Failures of one kind are used up in order: the first 404 goes to the opening
             // lookup, this one to the fallback lookup, which leaves the search.
             g.failNext("path", 404);
         },
         {"path", "create", "children", "path", "search", "upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new graph per case keeps unused failures and logged requests from reaching the next
        // case.
        FakeCloudGraph graph;
        ASSERT_TRUE(graph.start());
        const QString existing = graph.addItem("Backups", "root", true);
        c.arrange(graph);
        auto p = provider();
        p->setApiURL(graph.apiUrl());
        const auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/" + fileName());
        ASSERT_TRUE(run.uploaded) << run.output;
        EXPECT_EQ(graph.kinds(), c.kinds);
        EXPECT_TRUE(graph.find(fileName(), existing));
        // The existing folder and the new file. A third item would be a second "Backups" beside
        // the first.
        EXPECT_EQ(graph.items().size(), 2);
        EXPECT_TRUE(graph.problems().isEmpty());
    }
}

TEST_F(OneDriveTest, ChildrenListingFollowsEveryPageAndMatchesCaseExactly)
{
    // The second level "Proj" is missed by its path lookup, creation answers
    // 409, and the parent's children come two to a page.
    struct Case {
        const char* name;
        QString existing; // the folder that caused the conflict
        QStringList kinds;
    } cases[] = {
        {"found on the last page", "Proj", {"path", "path", "create", "children", "children", "children", "upload"}},
        {"another case is no match; the search finds it", "proj",
         {"path", "path", "create", "children", "children", "children", "search", "upload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudGraph graph;
        ASSERT_TRUE(graph.start());
        const QString backups = graph.addItem("Backups", "root", true);
        // Three others, Proj.zip and the wanted folder make five children. At two to a page that
        // is 2 + 2 + 1, hence three "children" requests, with the folder alone on the last page.
        for (int i = 0; i < 3; ++i)
            graph.addItem(QStringLiteral("other-%1").arg(i), backups, true);
        // A file whose name begins like the folder's must not be taken for it.
        graph.addItem("Proj.zip", backups, false);
        const QString proj = graph.addItem(c.existing, backups, true);
        graph.setPageSize(2);
        // The last argument lets one path request through first: "Backups" is found and the 404
        // hits the lookup of "Proj".
        graph.failNext("path", 404, 1);
        auto p = provider();
        p->setApiURL(graph.apiUrl());
        const auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Proj/" + fileName());
        ASSERT_TRUE(run.uploaded) << run.output;
        EXPECT_EQ(graph.kinds(), c.kinds);
        EXPECT_TRUE(graph.find(fileName(), proj));
        EXPECT_TRUE(graph.problems().isEmpty());
    }
}

TEST_F(OneDriveTest, NextPageLinksAreFollowedOnlyOnTheGraphHost)
{
    LoopbackHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    // Would answer a followed link with a valid empty page, so the request count below, not an
    // error, shows whether the link was used.
    elsewhere.setHandler([](const HttpRequest&) { return HttpReply::json(200, R"({"value":[]})"); });
    fake.addItem("Backups", "root", true);
    for (int i = 0; i < 3; ++i)
        fake.addItem(QStringLiteral("x%1").arg(i), "root", true);
    // With one item to a page and x2 added last of four, the listing cannot reach it without a
    // next-page link.
    fake.setPageSize(1);
    fake.setNextLinkOrigin(elsewhere.baseUrl());
    // Two path failures cover the opening lookup and its fallback, and the search fails as well.
    // That closes the other ways to find x2 and leaves the upload depending on the next page.
    fake.failNext("path", 404);
    fake.failNext("path", 404, 0);
    fake.failNext("search", 500);
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, archive, "x2/" + fileName());
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(elsewhere.requestCount(), 0);
    EXPECT_NE(run.output.find("OneDrive: not following a next-page link outside the Graph service: 127.0.0.1"),
              std::string::npos)
        << run.output;
}

TEST_F(OneDriveTest, AFolderLevelNamingAFileFailsTheUpload)
{
    // The last argument makes this item a file, so creation conflicts with it and each fallback
    // ends without a folder to use.
    fake.addItem("Backups", "root", false);
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/" + fileName());
    EXPECT_FALSE(run.uploaded);
    // There is no "upload" at the end: the provider gives up instead of choosing another folder.
    EXPECT_EQ(fake.kinds(), (QStringList{"path", "create", "children", "path", "search"}));
    EXPECT_FALSE(fake.find(fileName(), "root")); // nothing landed in the top folder
    EXPECT_NE(run.output.find("OneDrive upload failed: the folder for Backups/"), std::string::npos);
    EXPECT_TRUE(run.progress.isEmpty());
}

TEST_F(OneDriveTest, RejectedTokenGetsOneRefresh)
{
    // On the chain's first request: refresh, then the chain and the upload.
    fake.setTokenCheck([this](const QString& t) { return t == harness.oauth().lastAccessToken(); });
    auto p = provider("stale");
    auto run = FakeCloudProviderHarness::upload(*p, archive, "Backups/" + fileName());
    ASSERT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(harness.oauth().refreshCount(), 1);
    // The first "path" is the refused one. It is repeated with the new token, misses, and the
    // chain goes on from there.
    EXPECT_EQ(fake.kinds(), (QStringList{"path", "path", "create", "upload"}));
    // The refreshed credentials are stored once, under this provider's kind.
    ASSERT_EQ(harness.stored().size(), 1);
    EXPECT_EQ(harness.stored()[0].first, CloudProvider::oneDrive);

    // On the upload: one refresh, one resend; a second refusal ends it.
    fake.setTokenCheck([](const QString&) { return true; });
    fake.failNext("upload", 401);
    qsizetype before = fake.kinds().size();
    run = FakeCloudProviderHarness::upload(*p, archive, fileName());
    EXPECT_TRUE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), 2);
    EXPECT_EQ(fake.kinds().mid(before), (QStringList{"upload", "upload"}));

    // A 403 counts as a refusal just like a 401: it brings the refresh and resend, and the 401
    // then meets the resend.
    fake.failNext("upload", 403);
    fake.failNext("upload", 401);
    before = fake.kinds().size();
    run = FakeCloudProviderHarness::upload(*p, archive, fileName());
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), 3);
    EXPECT_EQ(fake.kinds().mid(before), (QStringList{"upload", "upload"}));

    // Refused at a later level of the chain: no refresh, the upload fails.
    fake.failNext("path", 401, 1);
    // "Backups" exists from the first upload, so its lookup passes and the refusal meets "Deeper".
    // Creation is still tried there, and its own refusal ends the upload with the refresh count
    // unchanged at 3.
    fake.failNext("create", 401);
    before = fake.kinds().size();
    run = FakeCloudProviderHarness::upload(*p, archive, "Backups/Deeper/" + fileName());
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), 3);
    EXPECT_EQ(fake.kinds().mid(before), (QStringList{"path", "path", "create"}));
}

TEST_F(OneDriveTest, LargeArchivesStreamFromTheFile)
{
    // The fake runs in this process. Keeping the body in its log would add to the memory measured
    // here.
    fake.http().setLogBodyLimit(0);
    const qint64 size = 200LL * 1024 * 1024;
    const QString big = FakeCloudProviderHarness::makeFile(size, 1 << 20);
    // Read after the file is made, because a peak does not fall again: what making the file cost
    // is already in it.
    const qint64 before = FakeCloudProviderHarness::peakResidentKiB();
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, big, "big.zip", 120'000);
    ASSERT_TRUE(run.uploaded) << run.output;
    // Looked up by the local file's own name rather than by the literal remote path passed above.
    const auto stored = fake.find(QFileInfo(big).fileName(), "root");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size, size);
    EXPECT_EQ(stored->sha256, FakeCloudProviderHarness::sha256Of(big));
    const qint64 after = FakeCloudProviderHarness::peakResidentKiB();
    // A reading of zero or less gives nothing to compare, so the limit is skipped.
    if (before > 0 && after > 0) {
        // 64 * 1024 KiB is 64 MiB, under a third of the 200 MiB archive, so holding the whole file
        // in memory would exceed it.
        EXPECT_LT(after - before, 64 * 1024) << "peak resident size grew by " << (after - before) << " KiB";
    }
}
