// label: reading_edges
// A store that cannot be opened ends the program through the quit road:
// its message, exit status 1, and no hang with a pool job running (a
// clean-up of old temporary archives, say): the job ends before the
// process's static objects go, so it never reads one that is gone.
#include "app/LayerHooks.h"
#include "store/PersistenceController.h"
#include "support/TestEnvironment.h"
#include "util/PoolJob.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace wisp;

namespace {

// A static object the job reads as it ends. Made after the pool, so an exit
// that leaves the job running destroys it first.
struct Watched {
    std::atomic<bool> alive{true};
    ~Watched() { alive = false; }
};

Watched& watched()
{
    static Watched instance;
    return instance;
}

} // namespace

TEST(StoreOpenFailureDeathTest, EndsThroughTheQuitRoadWithAPoolJobRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = PersistenceController::defaultStorePath();
    test::writeFile(path, QByteArray(2048, 'x'));
    EXPECT_EXIT(
        {
            LayerHooks::installStoreFailure();
            QThreadPool* pool = QThreadPool::globalInstance();
            watched();
            PoolJob::start(pool, [] {
                // Still running when the store is first asked for.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::fprintf(stderr, "the job ended with what it reads %s\n",
                             watched().alive ? "in place" : "destroyed");
            });
            PersistenceController::shared();
        },
        testing::ExitedWithCode(1), "Unresolved error .*the job ended with what it reads in place");
    EXPECT_EQ(test::readFile(path), QByteArray(2048, 'x'));
}
