// Test entry point shared by every test executable.
//
// Each test process gets a private HOME and private XDG folders, so nothing a
// test does can reach the real user's settings, documents or data, stand-ins
// for every browser, mail and file opener (a test that calls one fails), and a
// QApplication on the offscreen platform unless the environment names another
// (the X11 tests run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/OpenerGuard.h"
#include "support/TestEnvironment.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/PoolJob.h"

namespace {

// History files are written in the background: what one test handed over
// reaches the disk before the next test starts in the same folders.
class PendingWritesListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { wisp::BackgroundFileWriter::shared().waitForIdle(); }
};

// Each test starts in a home of its own, as it does when ctest runs it alone
// in a process of its own: the settings, store and histories an earlier test
// of the same process left are not its.
class FreshHomeListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { wisp::test::TestEnvironment::useFreshHome(); }
};

// A test that handed something to a browser, a mail client or a file manager
// fails (a call that comes late fails the test that sees it, or the run).
class OpenerCallsListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const QString& call : wisp::test::OpenerGuard::takeCalls())
            ADD_FAILURE() << "a real opener was asked: " << call.toStdString();
    }
};

} // namespace

int main(int argc, char** argv)
{
    wisp::test::TestEnvironment::setUpProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingWritesListener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OpenerCallsListener);
    int rc = RUN_ALL_TESTS();
    // No pool job outlives the objects it reads, static ones included.
    wisp::PoolJob::waitForAll(QThreadPool::globalInstance());
    wisp::BackgroundWorker::shared().waitForIdle();
    for (const QString& call : wisp::test::OpenerGuard::takeCalls()) {
        std::fprintf(stderr, "a real opener was asked after the last test: %s\n", qPrintable(call));
        rc = 1;
    }
    wisp::test::TestEnvironment::tearDownProcess();
    return rc;
}
