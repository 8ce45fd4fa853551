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
};

} // namespace wisp::test
