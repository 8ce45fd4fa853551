// label: engine
#include "util/ProgressRelay.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <thread>

using namespace wisp;

// A job reporting every one of 100,000 entries wakes the GUI thread a handful
// of times, and the last value arrives with the flush at the job's end.
TEST(ProgressRelay, FoldsAFloodOfReportsAndDeliversTheLast)
{
    QObject receiver;
    QList<float> applied;
    ProgressRelay relay(&receiver, [&](float v) { applied << v; }, 40);
    relay.start();
    auto report = relay.reporter();
    std::thread job([report] {
        for (int i = 1; i <= 100'000; ++i)
            report(float(i) / 100'000.0f);
    });
    job.join();
    QCoreApplication::processEvents();
    relay.flush();
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_LE(applied.size(), 5);
    EXPECT_EQ(applied.last(), 1.0f);
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));

    // Closed: a late report of the ended job changes nothing.
    report(0.5f);
    QCoreApplication::processEvents();
    relay.flush();
    EXPECT_EQ(applied.last(), 1.0f);

    // close() drops what is pending; start() opens the relay for the next job.
    relay.start();
    report(0.25f);
    relay.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.last(), 1.0f);
    relay.start();
    report(0.75f);
    EXPECT_TRUE(test::waitUntil([&] { return applied.last() == 0.75f; }));
}
