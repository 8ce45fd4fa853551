// label: cloud
#include "cloud/CloudProviderFactory.h"
#include "cloud/CloudSyncManager.h"
#include "cloud/DropboxProvider.h"
#include "cloud/GoogleDriveProvider.h"
#include "cloud/OAuthManager.h"
#include "cloud/OneDriveProvider.h"
#include "store/UserDefaults.h"
#include "util/AppPaths.h"

#include "fakes/FakeCloudDropbox.h"
#include "fakes/FakeCloudProviderHarness.h"
#include "fakes/FakeOAuthBrowser.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

// Builds each web provider through the registry from one setup in which only the kind changes,
// then checks that the class fits the kind and that the tokens arrive unchanged.
TEST(OAuthProviderRegistration, TheRegistryBuildsTheWebProvidersWithTheirTokens)
{
    CloudProviderSetup setup;
    setup.credentials = {"a", "r", QDateTime::fromSecsSinceEpoch(2'000'000'000, QTimeZone::utc())};
    struct Case {
        CloudProvider kind;
        std::function<bool(CloudProviderProtocol*)> isRightClass;
    } cases[] = {
        {CloudProvider::dropbox, [](CloudProviderProtocol* p) { return dynamic_cast<DropboxProvider*>(p) != nullptr; }},
        {CloudProvider::googleDrive, [](CloudProviderProtocol* p) { return dynamic_cast<GoogleDriveProvider*>(p) != nullptr; }},
        {CloudProvider::oneDrive, [](CloudProviderProtocol* p) { return dynamic_cast<OneDriveProvider*>(p) != nullptr; }},
    };
    for (const Case& c : cases) {
        setup.kind = c.kind;
        const CloudProviderPointer p = CloudProviderRegistry::shared().make(setup);
        ASSERT_TRUE(c.isRightClass(p.get())) << rawValue(c.kind).toStdString();
        // The cast is unchecked, so it relies on the ASSERT above: a null pointer or a wrong class
        // ends the test there.
        auto* web = static_cast<OAuthWebProvider*>(p.get());
        EXPECT_EQ(web->kind(), c.kind);
        EXPECT_EQ(web->accessToken(), "a");
        EXPECT_EQ(web->refreshToken(), "r");
        EXPECT_EQ(web->tokenExpiry(), setup.credentials.tokenExpiry);
        // All three share the one OAuth manager, so a browser set on that instance serves their
        // sign-ins as well.
        EXPECT_EQ(web->oauthManager(), &OAuthManager::shared());
    }
}

namespace {

// The sync manager with the real Dropbox provider aimed at the fake service.
class ManagerWithDropbox : public ::testing::Test {
protected:
    // The service starts before its URL is read. The factory keeps a copy of that URL and changes
    // only where content is sent; everything else in the provider stays real. With autoSync off,
    // the test itself decides when an upload starts.
    void SetUp() override
    {
        ASSERT_TRUE(dropbox.start());
        CloudSyncManager::Dependencies deps;
        const QString url = dropbox.contentUrl();
        deps.makeProvider = [url](const CloudProviderSetup& setup) {
            auto* p = new DropboxProvider(setup);
            p->setContentURL(url);
            return adoptCloudProvider(p);
        };
        deps.backupHistory = [] { return QList<CloudSyncArchive>(); };
        deps.syncHistoryPath = AppPaths::documentsWispFolder() + "/sync_history.json";
        manager = std::make_unique<CloudSyncManager>(deps);
        CloudSyncConfiguration c = manager->configuration();
        c.isEnabled = true;
        c.autoSync = false;
        c.provider = CloudProvider::dropbox;
        manager->setConfiguration(c);
        ASSERT_TRUE(manager->saveConfiguration());
    }

    // The manager is declared last and so destroyed first, before the fake service and the harness
    // it talks to.
    FakeCloudProviderHarness harness;
    FakeCloudDropbox dropbox;
    std::unique_ptr<CloudSyncManager> manager;
};

} // namespace

TEST_F(ManagerWithDropbox, SignInThenUploadWithARefreshAlongTheWay)
{
    auto browser = std::make_shared<FakeOAuthBrowser>();
    OAuthManager::shared().setBrowser(browser);
    std::optional<bool> signedIn;
    manager->authenticate([&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }, 10'000));
    ASSERT_TRUE(*signedIn);
    const QString first = harness.oauth().lastAccessToken();
    EXPECT_EQ(manager->configuration().accessToken, first);
    EXPECT_TRUE(manager->isAuthenticated());
    // Reads the settings back from storage, because the manager's own copy would look right even
    // if nothing had been saved.
    const auto saved = CloudSyncConfiguration::fromJson(*UserDefaults::standard().data("CloudSyncConfiguration"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->storedCredentials.value("Dropbox").accessToken, first);

    // The service has since dropped that token: the upload refreshes once
    // and the new tokens reach the settings.
    dropbox.setTokenCheck([&](const QString& t) { return t != first && t == harness.oauth().lastAccessToken(); });
    CloudSyncArchive archive;
    archive.backupRecordId = QUuid::createUuid();
    archive.projectName = "Web App";
    archive.backupPath = FakeCloudProviderHarness::makeFile(2048);
    archive.fileSize = 2048;
    std::optional<bool> uploaded;
    manager->syncBackup(archive, [&](bool ok) { uploaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return uploaded.has_value(); }, 10'000));
    EXPECT_TRUE(*uploaded);
    // Exactly one refresh: none would mean the old token was accepted, and more would mean the new
    // one was not picked up after the first.
    EXPECT_EQ(harness.oauth().refreshCount(), 1);
    EXPECT_NE(manager->configuration().accessToken, first);
    EXPECT_EQ(manager->configuration().accessToken, harness.oauth().lastAccessToken());
    ASSERT_FALSE(manager->syncHistory().isEmpty());
    // The history holds the path without a leading slash, while the service stores the same file
    // under "/Web App/".
    EXPECT_EQ(manager->syncHistory().first().cloudPath, "Web App/" + QFileInfo(archive.backupPath).fileName());
    EXPECT_TRUE(dropbox.files().contains("/Web App/" + QFileInfo(archive.backupPath).fileName()));
}
