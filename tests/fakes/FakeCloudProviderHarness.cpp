/*
 * Lets provider tests run real uploads while sign-in and refresh go to a local token endpoint. The
 * constructor redirects the process-wide OAuthManager and the destructor undoes it, so a harness
 * must outlive the uploads that may refresh a token. The static helpers make a test file, run one
 * upload to its completion and measure digest and memory.
 */
#include "fakes/FakeCloudProviderHarness.h"

#include "cloud/OAuthManager.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace wisp::test {

FakeCloudProviderHarness::FakeCloudProviderHarness()
    : m_stored(std::make_shared<QList<std::pair<CloudProvider, CloudProviderCredentials>>>())
{
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and set-up goes on.
    if (!m_oauth.start())
        ADD_FAILURE() << "the fake token endpoint did not start";
    m_oauth.acceptRefreshToken(QStringLiteral("refresh-token"));
    OAuthManager::shared().setConfigurationAdjusterForTesting([this](CloudProvider, OAuthConfiguration& c) {
        c.authURL = m_oauth.authorizeUrl();
        c.tokenURL = m_oauth.tokenUrl();
    });
}

FakeCloudProviderHarness::~FakeCloudProviderHarness()
{
    // The adjuster holds a pointer to this harness, and the shared manager lives on after it.
    OAuthManager::shared().setConfigurationAdjusterForTesting({});
}

CloudProviderSetup FakeCloudProviderHarness::setup(CloudProvider kind, const QString& accessToken,
                                                   const QString& refreshToken, std::optional<QDateTime> expiry)
{
    CloudProviderSetup s;
    s.kind = kind;
    s.credentials = {accessToken, refreshToken, expiry};
    // The callback shares ownership of the list, so a provider that outlives the harness can still
    // store credentials.
    auto stored = m_stored;
    s.storeCredentials = [stored](CloudProvider k, const CloudProviderCredentials& c) { stored->append({k, c}); };
    return s;
}

FakeCloudProviderHarness::Run FakeCloudProviderHarness::upload(CloudProviderProtocol& provider, const QString& localPath,
                                                               const QString& remotePath, int timeoutMs)
{
    // Shared with the callbacks because after a timeout the provider may still call them, when
    // this function has already returned.
    auto run = std::make_shared<Run>();
    testing::internal::CaptureStdout();
    provider.upload(
        localPath, remotePath, [run](float f) { run->progress << f; },
        [run](bool ok) {
            run->uploaded = ok;
            run->finished = true;
            ++run->completions;
        });
    // Read before the event loop runs, so it is true only if the completion was called from within
    // upload() itself.
    const bool early = run->finished;
    waitUntil([run] { return run->finished; }, timeoutMs);
    spinEventLoop(30); // a second completion would show up here
    // Capture ends before the expectations, which keeps their failure messages out of the captured
    // output. GoogleTest allows one capture of standard output at a time.
    run->output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(early) << "the completion ran inside upload()";
    EXPECT_TRUE(run->finished) << "the upload did not finish in time";
    EXPECT_LE(run->completions, 1);
    return *run;
}

QString FakeCloudProviderHarness::makeFile(qint64 size, qint64 markEvery)
{
    static int serial = 0;
    const QString path = TestEnvironment::makeTempDir("archives") + QStringLiteral("/archive-%1.zip").arg(++serial);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) {
        ADD_FAILURE() << "cannot make " << path.toStdString();
        return path;
    }
    // Each marker is its own offset in decimal, cut so that the file never grows: with a size of
    // 4098 the marker at 4096 is "40", and the final "E" makes it "4E". markEvery must be positive
    // or the loop does not end.
    for (qint64 at = 0; at < size; at += markEvery) {
        f.seek(at);
        f.write(QByteArray::number(at).left(int(qMin<qint64>(size - at, 20))));
    }
    if (size > 0) {
        f.seek(size - 1);
        f.write("E");
    }
    return path;
}

QByteArray FakeCloudProviderHarness::sha256Of(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The file is read in pieces, not loaded whole. One that cannot be opened gives the digest of
    // empty input.
    if (f.open(QIODevice::ReadOnly))
        h.addData(&f);
    return h.result();
}

qint64 FakeCloudProviderHarness::peakResidentKiB()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and quarantine dwarf what the upload itself
    // holds: no memory cap can be told apart from them.
    return -1;
#endif
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   12345 kB" gives 12345. The peak never falls during the process,
        // so earlier tests count towards it.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace wisp::test
