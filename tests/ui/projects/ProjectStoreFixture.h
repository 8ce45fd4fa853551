#pragma once

#include "platform/linux/FileSystemAccessRecords.h"
#include "store/DataManager.h"
#include "store/PermissionManager.h"
#include "store/PersistenceController.h"
#include "store/UserDefaults.h"

#include "fakes/RegistryFakes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace wisp::test {

// A DataManager over a fresh store file, with fake hot keys and folder chooser.
class ProjectStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        store = PersistenceController::open(TestEnvironment::makeTempDir("store") + "/Wisp_Backup.sqlite", &error);
        ASSERT_TRUE(store) << error.toStdString();
        defaults = std::make_unique<UserDefaults>(TestEnvironment::makeTempDir("settings") + "/settings.json");
        records = std::make_unique<FileSystemAccessRecords>();
        permissions = std::make_unique<PermissionManager>(
            PermissionManager::Dependencies{defaults.get(), records.get(), &chooser, &revealer});
        data = std::make_unique<DataManager>(*store, DataManager::Dependencies{&hotKeys, permissions.get()});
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

    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<FileSystemAccessRecords> records;
    std::unique_ptr<PermissionManager> permissions;
    FakeFolderChooser chooser;
    FakeFileRevealer revealer;
    RecordingHotKeyRegistrar hotKeys;
    std::unique_ptr<DataManager> data;
};

} // namespace wisp::test
