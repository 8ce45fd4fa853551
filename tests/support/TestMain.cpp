// Test entry point shared by every test executable.
//
// Each test process gets a private HOME and private XDG folders, so nothing a
// test does can reach the real user's settings, documents or data, and a
// QApplication on the offscreen platform unless the environment names another
// (the X11 tests run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/TestEnvironment.h"
#include "util/BackgroundFileWriter.h"

namespace {

// History files are written in the background: what one test handed over
// reaches the disk before the next test starts in the same folders.
class PendingWritesListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { wisp::BackgroundFileWriter::shared().waitForIdle(); }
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingWritesListener);
    const int rc = RUN_ALL_TESTS();
    wisp::test::TestEnvironment::tearDownProcess();
    return rc;
}
