// label: polish
// The cloud settings window at its own size: a running sync's progress is in
// view, whether the sync starts while the window is open or was running when
// it opened.
#include "ui/cloud/CloudSyncConfigurationView.h"

#include "support/CloudViewFixture.h"
#include "support/TestEnvironment.h"

#include <QGroupBox>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

bool progressInView(CloudSyncConfigurationView& form)
{
    auto* group = form.findChild<QGroupBox*>("progressGroup");
    auto* scroll = form.findChild<QScrollArea*>();
    if (!group || !scroll || !group->isVisible())
        return false;
    const QRect shown(group->mapTo(scroll->viewport(), QPoint()), group->size());
    return scroll->viewport()->rect().contains(shown);
}

TEST(CloudFormProgress, ARunningSyncIsInView)
{
    CloudViewFixture cloud;
    cloud.enable(CloudProvider::dropbox, /*signedIn=*/true);
    cloud.addBackup("Docs", "Docs_2026-03-09_0800.zip");
    cloud.addBackup("Site", "Site_2026-03-09_0900.zip");
    cloud.script->hold = true;

    {
        CloudSyncConfigurationView form(cloud.manager());
        form.resize(600, 500);
        form.show();
        processPendingEvents();
        cloud.manager().syncAllBackups();
        ASSERT_TRUE(waitUntil([&] { return cloud.script->held.size() == 1; }));
        EXPECT_TRUE(waitUntil([&] { return progressInView(form); })) << "a sync that starts";

        CloudSyncConfigurationView opened(cloud.manager());
        opened.resize(600, 500);
        opened.show();
        EXPECT_TRUE(waitUntil([&] { return progressInView(opened); })) << "a sync that runs as the window opens";
    }
    cloud.script->hold = false;
    cloud.script->releaseNext();
    ASSERT_TRUE(waitUntil([&] { return !cloud.manager().isSyncing(); }, 10'000));
}

} // namespace
