// label: settings_view
// The About window's content: the features and their columns, the version line, the links.
#include "ui/settings/AboutModel.h"

#include <gtest/gtest.h>

using namespace wisp;

// Calls the model's static functions directly, without building a widget. The real feature list is
// checked for keys left untranslated, and generated lists of other lengths show how features are
// divided between the two columns.
TEST(AboutModel, FeaturesSplitWithTheLeftColumnTakingTheOddOne)
{
    const QList<AboutFeature> features = AboutModel::features();
    ASSERT_EQ(features.size(), 10);
    for (const AboutFeature& f : features) {
        EXPECT_FALSE(f.title.endsWith("_feature")) << f.title.toStdString(); // looked up
        EXPECT_FALSE(f.subtitle.endsWith("_desc")) << f.subtitle.toStdString();
    }
    // Titles run from "1" to n, so a title tells the position its feature had before the split.
    auto numbered = [](int n) {
        QList<AboutFeature> list;
        for (int i = 1; i <= n; ++i)
            list.append({QString::number(i), {}});
        return list;
    };
    const struct {
        int n;
        int left;
        int right;
    } cases[] = {{10, 5, 5}, {11, 6, 5}, {1, 1, 0}, {0, 0, 0}};
    // With 11 features the left column takes 6 and the right 5, so the right one must start with
    // "7".
    for (const auto& c : cases) {
        const auto [left, right] = AboutModel::columns(numbered(c.n));
        EXPECT_EQ(left.size(), c.left) << c.n;
        EXPECT_EQ(right.size(), c.right) << c.n;
        // Lists of one or none leave the right column empty, and first() must not be called on an
        // empty list.
        if (!right.isEmpty()) {
            EXPECT_EQ(right.first().title, QString::number(c.left + 1)) << c.n;
        }
    }
    const auto [left, right] = AboutModel::columns(features);
    EXPECT_EQ(left.first().title, features[0].title);
    EXPECT_EQ(right.first().title, features[5].title);
}

TEST(AboutModel, VersionFallsBackToUnknownAndLinksGoToTheirPages)
{
    EXPECT_EQ(AboutModel::versionText("1.4.2"), "Version 1.4.2");
    EXPECT_EQ(AboutModel::versionText(""), "Version Unknown");
    EXPECT_EQ(AboutModel::websiteUrl(), QUrl("https://wispbackup.app"));
    EXPECT_EQ(AboutModel::termsUrl(), QUrl("https://wispbackup.app/terms"));
    EXPECT_EQ(AboutModel::privacyUrl(), QUrl("https://wispbackup.app/privacy"));
    EXPECT_EQ(AboutModel::supportMailUrl(), QUrl("mailto:support@wispbackup.app"));
    EXPECT_EQ(AboutModel::supportMailUrl().scheme(), "mailto");
}
