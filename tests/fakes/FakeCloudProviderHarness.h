#pragma once

#include "cloud/CloudProviderProtocol.h"

#include "fakes/FakeOAuthServer.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wisp::test {

// What the provider tests share: a fake token endpoint that the shared
// OAuthManager refreshes against, the credentials a provider hands back, and
// a bounded run of one upload with its output captured.
class FakeCloudProviderHarness {
public:
    struct Run {
        bool finished = false;
        bool uploaded = false;
        int completions = 0;
        QList<float> progress;
        std::string output; // standard output during the upload
    };

    // Starts the token endpoint and points every provider's sign-in and
    // refresh at it; "refresh-token" is a refresh token it accepts.
    FakeCloudProviderHarness();
    ~FakeCloudProviderHarness();

    FakeOAuthServer& oauth() { return m_oauth; }

    // A setup for `kind` with the given tokens; tokens the provider stores are
    // kept in stored().
    CloudProviderSetup setup(CloudProvider kind, const QString& accessToken = QStringLiteral("access-token"),
                             const QString& refreshToken = QStringLiteral("refresh-token"),
                             std::optional<QDateTime> expiry = std::nullopt);
    QList<std::pair<CloudProvider, CloudProviderCredentials>> stored() const { return *m_stored; }

    // Uploads and waits (at most `timeoutMs`) for the completion.
    static Run upload(CloudProviderProtocol& provider, const QString& localPath, const QString& remotePath,
                      int timeoutMs = 20'000);

    // A file of `size` bytes: sparse zeros with a marker every `markEvery`
    // bytes and at the end, so misplaced pieces change its digest.
    static QString makeFile(qint64 size, qint64 markEvery = 4096);
    static QByteArray sha256Of(const QString& path);
    // The process's peak resident size so far (VmHWM), or -1 (unknown, or a
    // sanitizer build, whose own memory hides the caps the tests check).
    static qint64 peakResidentKiB();

private:
    FakeOAuthServer m_oauth;
    std::shared_ptr<QList<std::pair<CloudProvider, CloudProviderCredentials>>> m_stored;
};

// A web drive's provider against its fake server `Fake` (start(),
// problems()): the server runs, a file of `ArchiveBytes` waits to be
// uploaded, and every test ends with the server having seen nothing amiss.
template <typename Fake, qint64 ArchiveBytes>
class FakeWebDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        archive = FakeCloudProviderHarness::makeFile(ArchiveBytes);
    }
    void TearDown() override
    {
        EXPECT_TRUE(fake.problems().isEmpty()) << fake.problems().join("; ").toStdString();
    }

    FakeCloudProviderHarness harness;
    Fake fake;
    QString archive;
};

} // namespace wisp::test
