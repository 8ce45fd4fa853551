// label: settings_view
// The About window: its version, its features, and links that open their pages.
#include "ui/settings/AboutView.h"

#include "app/ProductInfo.h"
#include "support/ScreenshotCheck.h"
#include "support/TestEnvironment.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Catches what the view hands to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Addresses are kept in order of arrival with repeats, so comparing the whole list also
    // catches a link that opens twice.
    QList<QUrl> urls;
public slots:
    // Qt calls this slot by its name, "open", so it needs the meta-object data from the moc file
    // included at the end.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST(AboutView, ShowsTheVersionAndFeaturesAndOpensEachLink)
{
    OpenedUrls opened;
    // The handlers must be in place before the first click, or the links would go to the desktop's
    // browser and mail program.
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "open");
    AboutView view;
    view.resize(800, 900);
    view.show();
    // Lets the layout settle, so the mouse clicks land on buttons in their final places.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QLabel*>("aboutVersion")->text(), "Version " + product::shortVersion());
    EXPECT_EQ(view.findChildren<QLabel*>("aboutFeatureTitle").size(), 10);
    for (const char* name : {"aboutWebsite", "aboutTerms", "aboutPrivacy", "aboutSupport"})
        QTest::mouseClick(view.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl("https://wispbackup.app"), QUrl("https://wispbackup.app/terms"),
                                        QUrl("https://wispbackup.app/privacy"), QUrl("mailto:support@wispbackup.app")}));
    // Handlers apply to the whole process, while opened lives only in this test, so they are
    // removed before it goes away.
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

TEST(AboutView, Screenshots)
{
    grabInLooks("about", [] { return new AboutView; }, {.width = 800, .germanWidth = 800, .height = 900});
    // A 1366 x 768 screen leaves the window about 700 px: the content scrolls.
    grabInLooks("about-1366x768", [] { return new AboutView; }, {.width = 800, .germanWidth = 800, .height = 700});
}

#include "AboutViewTest.moc"
