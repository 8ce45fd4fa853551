#pragma once

#include "support/StoreWorld.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace wisp::test {

// A DataManager over a fresh store file, with fake hot keys and folder chooser.
class ProjectStoreFixture : public ::testing::Test, protected StoreWorld {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store) << "the store file could not be opened";
        processPendingEvents(); // the first loads publish
    }

    // Adds a project straight to the store and waits until it is published.
    ProjectPtr addStored(const QString& name, const std::optional<BackupConfiguration>& configuration = {},
                         bool isActive = true)
    {
        const QString folder = TestEnvironment::makeTempDir(name);
        const qsizetype before = data->projects().size();
        EXPECT_EQ(data->addProject(name, folder, std::nullopt, configuration, isActive), ProjectSaveOutcome::saved);
        EXPECT_TRUE(waitUntil([&] { return data->projects().size() == before + 1; }));
        return data->projects().first();
    }
};

} // namespace wisp::test
