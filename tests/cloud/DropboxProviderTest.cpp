// label: cloud
#include "cloud/DropboxProvider.h"
#include "cloud/OAuthManager.h"
#include "util/Clock.h"

#include "fakes/FakeCloudDropbox.h"
#include "fakes/FakeCloudProviderHarness.h"
#include "fakes/FakeOAuthBrowser.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Runs DropboxProvider against an in-process fake of the Dropbox content service and checks both
// the requests it sends and the outcome it reports. Tests get a provider from provider(), which
// takes its credentials from the harness and its content URL from the fake, then upload a file and
// compare the fake's recorded calls and stored files with expectations. The harness supplies the
// token endpoint's state and the credentials the provider hands back for storage. GoogleTest
// builds a new fixture for each test, so absolute counts hold within a test, while loops over
// cases take differences against a count read beforehand.
class DropboxTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a fake
    // that did not start.
    void SetUp() override { ASSERT_TRUE(fake.start()); }

    // Without an expiry the provider has no reason to refresh before uploading. The refresh token
    // is fixed; tests that need a refused refresh build their provider directly. The content URL
    // has to be replaced before the first upload for requests to reach the fake.
    std::unique_ptr<DropboxProvider> provider(std::optional<QDateTime> expiry = std::nullopt,
                                              const QString& token = "access-token")
    {
        auto p = std::make_unique<DropboxProvider>(harness.setup(CloudProvider::dropbox, token, "refresh-token", expiry));
        p->setContentURL(fake.contentUrl());
        return p;
    }

    // Offsets of the session requests, in order.
    QList<qint64> offsets() const
    {
        QList<qint64> out;
        // A request without a cursor, such as a simple upload or a session start, yields -1, so it
        // cannot be confused with a real offset of 0.
        for (const auto& c : fake.calls())
            out << qint64(c.arg.value("cursor").toObject().value("offset").toDouble(-1));
        return out;
    }

    // Declared before the fake and therefore destroyed after it, because token checks installed in
    // the fake read this object's OAuth state.
    FakeCloudProviderHarness harness;
    FakeCloudDropbox fake;
};

} // namespace

// Compares whole headers byte for byte, so key order, spacing and default values are pinned along
// with the escaping.
TEST(DropboxApiArg, AsciiJsonWithEscapedSlashesAndUpperCaseUnicode)
{
    DropboxUploadArg upload;
    // The last character before the extension lies outside the 16-bit range, so it must come out
    // as the surrogate pair D83D DE00, two escapes for one character.
    upload.path = QString::fromUtf8("/Ünïcode/Proj \"q\" \\x/\xF0\x9F\x98\x80.zip");
    EXPECT_EQ(*DropboxProvider::makeAPIArgHeader(upload),
              QByteArray(R"({"path":"\/\u00DCn\u00EFcode\/Proj \"q\" \\x\/\uD83D\uDE00.zip","mode":"overwrite",)"
                         R"("autorename":false,"mute":false,"strict_conflict":false})"));
    EXPECT_EQ(*DropboxProvider::makeAPIArgHeader(DropboxUploadSessionStartArg{}), QByteArray(R"({"close":false})"));
    // The offset is one 8 MiB piece, 8 * 1048576 = 8388608, and must be written as a plain
    // integer. The slash in the session id is escaped just like one in a path.
    EXPECT_EQ(*DropboxProvider::makeAPIArgHeader(DropboxUploadAppendArg{{"s/1", 8388608}, false}),
              QByteArray(R"({"cursor":{"session_id":"s\/1","offset":8388608},"close":false})"));
    DropboxUploadFinishArg finish;
    // 150994944 is 18 pieces of 8388608 bytes, a nine-digit offset that must not turn into
    // exponent notation.
    finish.cursor = {"id", 150994944};
    // A tab has a short JSON escape, whereas the control character 1 needs the four-digit form.
    finish.commit.path = "/a\tb\x01.zip";
    EXPECT_EQ(*DropboxProvider::makeAPIArgHeader(finish),
              QByteArray(R"({"cursor":{"session_id":"id","offset":150994944},"commit":{"path":"\/a\tb\u0001.zip",)"
                         R"("mode":"overwrite","autorename":false,"mute":false,"strict_conflict":false}})"));
    EXPECT_TRUE(FakeCloudDropbox::argProblems(*DropboxProvider::makeAPIArgHeader(upload)).isEmpty());
}

TEST_F(DropboxTest, SimpleUploadSendsTheWholeFileUnderTheRemotePath)
{
    const QString file = FakeCloudProviderHarness::makeFile(100'000);
    auto p = provider();
    const auto run = FakeCloudProviderHarness::upload(*p, file, QString::fromUtf8("Web Äpp/archive.zip"));
    ASSERT_TRUE(run.uploaded) << run.output;
    // A simple upload reports progress once, on completion, with no intermediate values.
    EXPECT_EQ(run.progress, QList<float>{1.0f});
    EXPECT_EQ(fake.endpoints(), QStringList{"upload"});
    // The upload was given a path without a leading slash; the provider adds it.
    const auto stored = fake.files().value(QString::fromUtf8("/Web Äpp/archive.zip"));
    EXPECT_EQ(stored.size, 100'000);
    EXPECT_EQ(stored.sha256, FakeCloudProviderHarness::sha256Of(file));
    EXPECT_TRUE(fake.problems().isEmpty()) << fake.problems().join("; ").toStdString();
    // The searched text stops after the path's closing quote, so the remaining header fields are
    // not pinned here.
    EXPECT_NE(run.output.find(R"(Dropbox simple upload header: {"path":"\/Web \u00C4pp\/archive.zip")"),
              std::string::npos)
        << run.output;

    // An empty archive is a simple upload with an empty body.
    const auto empty = FakeCloudProviderHarness::upload(*p, FakeCloudProviderHarness::makeFile(0), "empty.zip");
    EXPECT_TRUE(empty.uploaded);
    EXPECT_EQ(fake.files().value("/empty.zip").size, 0);
    EXPECT_EQ(fake.calls().last().endpoint, "upload");
}

TEST_F(DropboxTest, SessionPiecesAroundTheLimit)
{
    // The real limits scaled down from MiB to KiB: 150 KiB single, 8 KiB pieces.
    constexpr qint64 K = 1024, limit = 150 * K, piece = 8 * K;
    // Offset -1 marks a simple upload. Otherwise the start carries the first piece, appends carry
    // full pieces and the finish carries the rest, which is never empty. For 160 KiB the start and
    // 18 appends cover 19 * 8 = 152 KiB, and the last full piece goes with the finish. One byte
    // more needs a 19th append and leaves a finish of 1 byte.
    struct Case {
        qint64 size;
        int appends;
        qint64 finishOffset;
        qint64 finishBytes;
    } cases[] = {
        {limit, 0, -1, -1},
        {limit + 1, 17, 144 * K, 6 * K + 1},
        {160 * K, 18, 152 * K, 8 * K},
        {160 * K + 1, 19, 160 * K, 1},
    };
    auto p = provider();
    p->setUploadLimitsForTesting(limit, piece);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fake.http().clearRequests();
        // The fake lives across all cases, so this index separates the current case's calls from
        // earlier ones.
        const qsizetype before = fake.calls().size();
        const QString file = FakeCloudProviderHarness::makeFile(c.size, 1000);
        // The size in the name keeps an earlier case's stored file from satisfying the hash check.
        const QString remote = QStringLiteral("P/size-%1.zip").arg(c.size);
        const auto run = FakeCloudProviderHarness::upload(*p, file, remote);
        ASSERT_TRUE(run.uploaded) << run.output;
        const auto calls = fake.calls().mid(before);
        EXPECT_EQ(fake.files().value("/" + remote).sha256, FakeCloudProviderHarness::sha256Of(file));
        EXPECT_TRUE(fake.problems().isEmpty()) << fake.problems().join("; ").toStdString();
        if (c.finishOffset < 0) {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].endpoint, "upload");
            continue;
        }
        // One start, the appends and one finish. A fatal check, since the indexing below relies on
        // the count.
        ASSERT_EQ(calls.size(), 2 + c.appends);
        EXPECT_EQ(calls.first().endpoint, "start");
        EXPECT_EQ(calls.first().bodySize, piece);
        for (int i = 1; i <= c.appends; ++i) {
            EXPECT_EQ(calls[i].endpoint, "append_v2");
            EXPECT_EQ(calls[i].bodySize, piece);
            // The start already delivered piece 0, so append i begins at i pieces: the first at
            // 8192, the second at 16384.
            EXPECT_EQ(calls[i].arg.value("cursor").toObject().value("offset").toInteger(), i * piece);
        }
        EXPECT_EQ(calls.last().endpoint, "finish");
        EXPECT_EQ(calls.last().arg.value("cursor").toObject().value("offset").toInteger(), c.finishOffset);
        EXPECT_EQ(calls.last().bodySize, c.finishBytes);
        EXPECT_EQ(calls.last().arg.value("commit").toObject().value("path").toString(), "/" + remote);
        // Progress: bytes acknowledged over size, rising, then 1.0.
        ASSERT_EQ(run.progress.size(), c.appends + 2);
        EXPECT_FLOAT_EQ(run.progress.first(), float(double(piece) / double(c.size)));
        EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
        EXPECT_EQ(run.progress.last(), 1.0f);
    }
}


TEST_F(DropboxTest, RealLimitIs150MiBAndMemoryStaysBounded)
{
    // Bodies kept in the request log would count towards the memory measured at the end.
    fake.http().setLogBodyLimit(0);
    auto p = provider();
    // Has to be read before the first large upload, since a peak never falls again.
    const qint64 before = FakeCloudProviderHarness::peakResidentKiB();

    // A file of exactly the limit still goes out as a single request; the limit is inclusive.
    const QString single = FakeCloudProviderHarness::makeFile(DropboxProvider::simpleUploadLimit, 1 << 20);
    auto run = FakeCloudProviderHarness::upload(*p, single, "single.zip", 120'000);
    ASSERT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(fake.endpoints(), QStringList{"upload"});
    EXPECT_EQ(fake.files().value("/single.zip").sha256, FakeCloudProviderHarness::sha256Of(single));
    QFile::remove(single);

    const QString session = FakeCloudProviderHarness::makeFile(DropboxProvider::simpleUploadLimit + 1, 1 << 20);
    run = FakeCloudProviderHarness::upload(*p, session, "session.zip", 120'000);
    ASSERT_TRUE(run.uploaded) << run.output;
    // The endpoint list covers the whole test, so it begins with the first file's upload. The
    // start and 17 appends of 8 MiB carry 18 * 8 = 144 MiB.
    QStringList expected = {"upload", "start"};
    for (int i = 0; i < 17; ++i)
        expected << "append_v2";
    expected << "finish";
    EXPECT_EQ(fake.endpoints(), expected);
    EXPECT_EQ(offsets().last(), 144LL * 1024 * 1024);
    // 150 MiB + 1 byte less the 144 MiB already sent is 6 * 1048576 + 1 = 6291457 bytes.
    EXPECT_EQ(fake.calls().last().bodySize, 6'291'457);
    EXPECT_EQ(fake.files().value("/session.zip").sha256, FakeCloudProviderHarness::sha256Of(session));
    EXPECT_TRUE(fake.problems().isEmpty()) << fake.problems().join("; ").toStdString();

    // Both 150 MiB uploads streamed: the peak grew by far less than an archive.
    const qint64 after = FakeCloudProviderHarness::peakResidentKiB();
    // The comparison is skipped when either reading is not positive. The allowance of 64 * 1024
    // KiB is 64 MiB, well below one 150 MiB file held in memory.
    if (before > 0 && after > 0) {
        EXPECT_LT(after - before, 64 * 1024) << "peak resident size grew by " << (after - before) << " KiB";
    }
}

TEST_F(DropboxTest, RejectedTokenGetsOneRefreshAndOneResend)
{
    // The provider's token is stale; the service accepts only tokens the
    // token endpoint issued.
    fake.setTokenCheck([this](const QString& t) { return t == harness.oauth().lastAccessToken(); });
    // The check above reads the last issued token at each request, so it refuses "stale" at first
    // and accepts the token that the refresh brings.
    auto p = provider(std::nullopt, "stale");
    const QString file = FakeCloudProviderHarness::makeFile(5000);

    auto run = FakeCloudProviderHarness::upload(*p, file, "a.zip");
    EXPECT_TRUE(run.uploaded) << run.output;
    EXPECT_EQ(harness.oauth().refreshCount(), 1);
    ASSERT_EQ(fake.calls().size(), 2);
    EXPECT_EQ(fake.calls()[0].token, "Bearer stale");
    EXPECT_EQ(fake.calls()[1].token, "Bearer " + harness.oauth().lastAccessToken().toUtf8());
    // The refreshed pair must be handed over for storage exactly once, and the provider itself
    // must switch to the new access token as well.
    ASSERT_EQ(harness.stored().size(), 1);
    EXPECT_EQ(harness.stored()[0].first, CloudProvider::dropbox);
    EXPECT_EQ(harness.stored()[0].second.accessToken, harness.oauth().lastAccessToken());
    EXPECT_EQ(harness.stored()[0].second.refreshToken, harness.oauth().lastRefreshToken());
    EXPECT_EQ(p->accessToken(), harness.oauth().lastAccessToken());

    // Rejected again after the refresh: no second refresh, no third request.
    fake.setTokenCheck([](const QString&) { return false; });
    // The provider now holds a fresh token, yet every token is refused, so this run again costs
    // one refresh and two requests. The expectations are relative to these counts.
    const int refreshes = harness.oauth().refreshCount();
    const qsizetype calls = fake.calls().size();
    run = FakeCloudProviderHarness::upload(*p, file, "b.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(harness.oauth().refreshCount(), refreshes + 1);
    EXPECT_EQ(fake.calls().size(), calls + 2);
    EXPECT_NE(run.output.find("Dropbox simple upload retry failed: status=401 body="), std::string::npos) << run.output;

    // A refresh the token endpoint refuses: the first answer is reported.
    auto q = std::make_unique<DropboxProvider>(harness.setup(CloudProvider::dropbox, "stale", "revoked"));
    q->setContentURL(fake.contentUrl());
    run = FakeCloudProviderHarness::upload(*q, file, "c.zip");
    EXPECT_FALSE(run.uploaded);
    // Both lines are expected: the reason the refresh failed, and the original 401 with its body,
    // because no second answer exists to report.
    EXPECT_NE(run.output.find("Failed to refresh Dropbox token: Network error: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Dropbox simple upload failed: status=401 body={\"error_summary\""), std::string::npos);
}

TEST_F(DropboxTest, SessionRefusals)
{
    auto p = provider();
    // With these limits 2000 bytes become a start of 400, appends at offsets 400, 800 and 1200,
    // and a finish at 1600 with the last 400 bytes. A complete session therefore has three
    // appends.
    p->setUploadLimitsForTesting(1000, 400);
    const QString file = FakeCloudProviderHarness::makeFile(2000);
    // A null endpoint means no failure is injected, and a null line means the upload must succeed.
    // Only a 401 on the start leads to a refresh; on an append or the finish it ends the upload at
    // once.
    struct Case {
        const char* endpoint;
        int status;
        QByteArray body;
        const char* line;
        QStringList endpoints;
        int refreshes;
    } cases[] = {
        {"start", 500, "oops", "Dropbox upload session start failed: status=500 body=oops", {"start"}, 0},
        {"start", 200, "{\"id\":1}", "Dropbox upload session response missing session_id: {\"id\":1}", {"start"}, 0},
        {"start", 200, "\xff", "Dropbox upload session response missing session_id: <invalid json>", {"start"}, 0},
        {"append_v2", 401, "", "Dropbox upload chunk failed: status=401 body=", {"start", "append_v2"}, 0},
        {"finish", 401, "x", "Dropbox upload finish failed: status=401 body=x",
         {"start", "append_v2", "append_v2", "append_v2", "finish"}, 0},
        // A stale token: the start is refused, refreshed and sent once more.
        {nullptr, 401, "", nullptr, {"start", "start", "append_v2", "append_v2", "append_v2", "finish"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "start 401");
        if (c.endpoint)
            fake.failNext(c.endpoint, c.status, c.body);
        const qsizetype before = fake.calls().size();
        const int refreshes = harness.oauth().refreshCount();
        if (c.refreshes)
            fake.setTokenCheck([this](const QString& t) { return t == harness.oauth().lastAccessToken(); });
        const auto run = FakeCloudProviderHarness::upload(*p, file, "s.zip");
        QStringList seen = fake.endpoints().mid(before);
        // The exact list also shows that nothing is sent after the refused request.
        EXPECT_EQ(seen, c.endpoints);
        EXPECT_EQ(harness.oauth().refreshCount() - refreshes, c.refreshes);
        if (c.line) {
            EXPECT_FALSE(run.uploaded);
            EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        } else {
            EXPECT_TRUE(run.uploaded) << run.output;
        }
    }
}

TEST_F(DropboxTest, TokenExpiryDecidesAboutARefreshBeforeUploading)
{
    // A fixed time makes the boundary case exact and the new expiry predictable.
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    fake.setTokenCheck([](const QString&) { return true; });
    const QString file = FakeCloudProviderHarness::makeFile(10);
    struct Case {
        std::optional<QDateTime> expiry;
        int refreshes;
    } cases[] = {
        {std::nullopt, 0},
        {clock.now().addSecs(1), 0},
        {clock.now(), 1}, // exactly at the expiry counts as expired
        {clock.now().addSecs(-60), 1},
    };
    for (const Case& c : cases) {
        const int before = harness.oauth().refreshCount();
        // Each case needs a new provider, because a refresh replaces the token and its expiry.
        auto p = provider(c.expiry);
        const auto run = FakeCloudProviderHarness::upload(*p, file, "t.zip");
        EXPECT_TRUE(run.uploaded);
        EXPECT_EQ(harness.oauth().refreshCount() - before, c.refreshes);
        if (c.refreshes) {
            // The new expiry is counted from the test clock: 12:00 plus 3600 seconds gives 13:00.
            EXPECT_EQ(p->tokenExpiry(), clock.now().addSecs(3600));
        }
    }
    // An expired token whose refresh fails: nothing is sent.
    const qsizetype calls = fake.calls().size();
    // Expired one second ago and holding a refresh token the endpoint refuses. The upload must
    // stop there instead of trying the old access token.
    auto p = std::make_unique<DropboxProvider>(
        harness.setup(CloudProvider::dropbox, "access-token", "revoked", clock.now().addSecs(-1)));
    p->setContentURL(fake.contentUrl());
    EXPECT_FALSE(FakeCloudProviderHarness::upload(*p, file, "t.zip").uploaded);
    EXPECT_EQ(fake.calls().size(), calls);
}

TEST_F(DropboxTest, UnreadableFileOrPlainHttpServiceFailsBeforeSending)
{
    auto p = provider();
    // The directory exists but the file does not, so the failure comes from opening the file.
    auto run = FakeCloudProviderHarness::upload(*p, TestEnvironment::makeTempDir() + "/missing.zip", "m.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_NE(run.output.find("Dropbox upload failed: "), std::string::npos);
    // Replaces the fake's address with a plain http one, which the provider must refuse even
    // though the file is readable.
    p->setContentURL("http://content.example.com/2");
    run = FakeCloudProviderHarness::upload(*p, FakeCloudProviderHarness::makeFile(10), "m.zip");
    EXPECT_FALSE(run.uploaded);
    EXPECT_EQ(fake.calls().size(), 0);
}

TEST_F(DropboxTest, SignInStoresTheNewTokens)
{
    ScopedTestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()));
    auto browser = std::make_shared<FakeOAuthBrowser>();
    // The browser must be in place before authenticate() is called, since the sign-in goes through
    // the shared manager.
    OAuthManager::shared().setBrowser(browser);
    auto p = provider();
    std::optional<AuthResult> result;
    p->authenticate([&](const AuthResult& r) { result = r; });
    // The callback fills the optional, which thus doubles as the completion signal; reading the
    // result before this wait would be too early.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10'000));
    ASSERT_TRUE(result->success);
    EXPECT_EQ(p->accessToken(), harness.oauth().lastAccessToken());
    ASSERT_EQ(harness.stored().size(), 1);
    // Compares all three credentials at once, including an expiry one hour after the fixed clock.
    EXPECT_EQ(harness.stored()[0].second,
              (CloudProviderCredentials{harness.oauth().lastAccessToken(), harness.oauth().lastRefreshToken(),
                                        clock.now().addSecs(3600)}));

    // A failed sign-in changes nothing and carries the error's text.
    harness.oauth().setAuthorizeMode(FakeOAuthServer::AuthorizeMode::redirectWithError);
    // Without the reset the next wait would end immediately on the first sign-in's result.
    result.reset();
    // Capturing starts before the sign-in and ends after its callback, so the failure line falls
    // inside the captured text.
    testing::internal::CaptureStdout();
    p->authenticate([&](const AuthResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10'000));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->errorMessage, QString("access_denied"));
    EXPECT_EQ(result->accessToken, "");
    // Still the single entry from the successful sign-in.
    EXPECT_EQ(harness.stored().size(), 1);
    EXPECT_NE(out.find("Dropbox sign-in failed: access_denied"), std::string::npos);
}
