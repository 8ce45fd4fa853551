// label: cloud_setup
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSignInModel.h"

#include "support/CloudSyncPrinters.h"

#include <gtest/gtest.h>

using namespace wisp;

// Checks the state behind the sign-in window without any window or browser. The model takes the
// configured drive, falls back to Google Drive when that is not a web drive, and lets only web
// drives be highlighted. An attempt begins with startSignIn() and ends with finishSignIn() or
// abandonSignIn(); browserUnavailable() comes in between and leaves the attempt waiting with an
// address to open. Banner and address belong to the current attempt, so starting again clears
// both.
TEST(CloudSignInModel, HighlightsTheConfiguredWebDriveElseGoogleDrive)
{
    const struct {
        CloudProvider configured;
        CloudProvider highlighted;
    } cases[] = {
        {CloudProvider::iCloud, CloudProvider::googleDrive},  {CloudProvider::custom, CloudProvider::googleDrive},
        {CloudProvider::dropbox, CloudProvider::dropbox},     {CloudProvider::oneDrive, CloudProvider::oneDrive},
        {CloudProvider::googleDrive, CloudProvider::googleDrive},
    };
    for (const auto& c : cases) {
        CloudSignInModel model(c.configured);
        EXPECT_EQ(model.highlighted(), c.highlighted) << rawValue(c.configured).toStdString();
    }

    CloudSignInModel model(CloudProvider::dropbox);
    // A refused highlight returns false and must leave the earlier choice alone, so Dropbox is
    // still highlighted here.
    EXPECT_FALSE(model.highlight(CloudProvider::iCloud));
    EXPECT_EQ(model.highlighted(), CloudProvider::dropbox);
    EXPECT_TRUE(model.highlight(CloudProvider::oneDrive));
    EXPECT_EQ(CloudSignInModel::providers(),
              (QList<CloudProvider>{CloudProvider::googleDrive, CloudProvider::dropbox, CloudProvider::oneDrive}));
}

TEST(CloudSignInModel, BannerShowsOnlyThisAttempt)
{
    CloudSignInModel model(CloudProvider::dropbox);
    const struct {
        bool success;
        std::optional<QString> error;
        QString text;
    } cases[] = {
        {false, QString("Sign-in was cancelled"), "Sign-in was cancelled"},
        {false, std::nullopt, localized("cloud_auth_authentication_failed")},
        {false, QString(""), localized("cloud_auth_authentication_failed")},
        {true, std::nullopt, localized("cloud_auth_authenticated_successfully")},
    };
    // All four attempts share one model. From the second pass on there is a banner left to clear,
    // which gives the check after startSignIn() its meaning.
    for (const auto& c : cases) {
        model.startSignIn();
        EXPECT_TRUE(model.isSigningIn());
        EXPECT_FALSE(model.connectEnabled());
        EXPECT_FALSE(model.banner().has_value()) << "Connect clears the last banner";
        // A missing error and an empty one both fall back to the general failure text, so a failed
        // attempt never shows a blank banner.
        model.finishSignIn(c.success, c.error);
        EXPECT_TRUE(model.connectEnabled());
        ASSERT_TRUE(model.banner().has_value());
        EXPECT_EQ(model.banner()->text, c.text);
        EXPECT_EQ(model.banner()->success, c.success);
    }
}

TEST(CloudSignInModel, NoBrowserFailsTheAttemptButKeepsTheAddressWhileItWaits)
{
    CloudSignInModel model(CloudProvider::dropbox);
    const QUrl page("https://www.dropbox.com/oauth2/authorize?client_id=x");
    model.startSignIn();
    model.browserUnavailable(page);
    // Two states overlap here: Connect can be pressed again although the first attempt still waits
    // for its page to be opened by hand.
    EXPECT_TRUE(model.connectEnabled());
    EXPECT_TRUE(model.isWaiting());
    ASSERT_TRUE(model.banner());
    EXPECT_EQ(model.banner()->text, localized("cloud_auth_browser_unavailable"));
    EXPECT_FALSE(model.banner()->success);
    EXPECT_EQ(model.addressToOpen(), page);

    // The page opened by hand signs in; Connect again, or giving up, drops the address.
    model.finishSignIn(true, std::nullopt);
    EXPECT_FALSE(model.addressToOpen());
    EXPECT_FALSE(model.isWaiting());
    model.startSignIn();
    model.browserUnavailable(page);
    model.startSignIn();
    EXPECT_FALSE(model.addressToOpen());
    EXPECT_FALSE(model.banner());
    // The restart above dropped the address, so it is set once more to give abandonSignIn()
    // something to clear.
    model.browserUnavailable(page);
    model.abandonSignIn();
    EXPECT_FALSE(model.addressToOpen());
    EXPECT_FALSE(model.isWaiting());
}
