// label: shell
#include "app/ModalWindowController.h"
#include "app/QuitCoordinator.h"
#include "util/BackgroundWorker.h"

#include "support/TestEnvironment.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace wisp;
using wisp::test::waitUntil;

// The coordinator gets four callbacks: is work running, refuse new work, close the windows, exit
// with a code. Three of them, the job's completion and the window's onClose all lead to entries in
// one log, so a single comparison at the end checks the whole order of a quit.
TEST(QuitCoordinator, WaitsForTheRunningArchiveJob)
{
    QStringList log;
    // Atomic because the job sets it while the test reads it from its own thread.
    std::atomic<bool> jobDone{false};
    ModalWindowController::shared().present(new QLabel("restore"),
        {.title = "Restore", .onClose = [&] { log << "on-close"; }, .width = 300, .height = 200});
    BackgroundWorker::shared().run(&ModalWindowController::shared(), [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        jobDone = true;
    }, [&] { log << "job finished"; });

    QuitCoordinator quit({[] { return BackgroundWorker::shared().isBusy(); }, [&] { log << "refuse"; },
                          [] { ModalWindowController::shared().closeAll(); },
                          [&](int code) { log << QString("exit %1").arg(code); }});
    QSignalSpy requested(&quit, &QuitCoordinator::quitRequested);
    quit.requestQuit();
    quit.requestQuit(); // a second quit (menu, then SIGTERM) changes nothing
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(quit.isQuitting());
    // The job sleeps for 500 ms, so at this point requestQuit has returned without waiting for it.
    // The single "refuse" also shows that the second request did not run that step again.
    EXPECT_EQ(log, QStringList{"refuse"});
    ASSERT_TRUE(waitUntil([&] { return log.contains("exit 0"); }, 5000));
    EXPECT_TRUE(jobDone);
    // "on-close" must follow "job finished": closing the windows while the job still runs would
    // swap the two.
    EXPECT_EQ(log, (QStringList{"refuse", "job finished", "on-close", "exit 0"}));
    ModalWindowController::resetForTesting();
}

TEST(QuitCoordinator, IdleQuitsPromptly)
{
    int exits = 0;
    // The refuse and close callbacks are left empty, so the coordinator has to get through a quit
    // without them.
    QuitCoordinator quit({[] { return false; }, {}, {}, [&](int) { ++exits; }});
    QElapsedTimer t;
    t.start();
    quit.requestQuit();
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }, 2000));
    EXPECT_LT(t.elapsed(), wisp::test::budgetMs(1000));
    wisp::test::spinEventLoop(300); // a second exit would have no event to wait for
    EXPECT_EQ(exits, 1);
}

TEST(QuitCoordinator, SigtermTakesTheSameRoad)
{
    bool busy = true;
    int busyChecks = 0;
    int exits = 0;
    QuitCoordinator quit({[&] {
                              ++busyChecks;
                              return busy;
                          },
                          {}, {}, [&](int) { ++exits; }});
    // Must come before the raise: with no handler installed, SIGTERM's default action would end
    // the test program itself.
    deliverQuitSignals(&quit);
    std::raise(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quit.isQuitting(); }, 2000));
    // Counted from here, so that checks made before the quit was seen to start don't pass for
    // repeats: with 1 so far, the wait is for 4.
    const int checksAtStart = busyChecks;
    ASSERT_TRUE(waitUntil([&] { return busyChecks >= checksAtStart + 3; }, 2000)); // the busy check repeats
    EXPECT_EQ(exits, 0); // still waiting for the job
    // Nothing tells the coordinator of this change; it finds out at its next busy check.
    busy = false;
    EXPECT_TRUE(waitUntil([&] { return exits == 1; }, 2000));
}
