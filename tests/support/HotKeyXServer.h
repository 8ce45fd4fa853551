#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace wisp::test {

// A private X server for tests that press keys. Key presses and modifier
// state are global to a server, so tests that type with xdotool (and other
// areas' tests that watch input) must not share one while ctest runs them side
// by side. Starts its own Xvfb (the server chooses a free display number);
// where Xvfb cannot be started it falls back to $DISPLAY.
class HotKeyXServer {
public:
    // True when an X display is there for these tests at all ($DISPLAY set,
    // as the test runner does when X11 tests should run).
    static bool wanted() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

    // A screen of `size` (1280x1024 by default).
    explicit HotKeyXServer(QSize size = QSize(1280, 1024));
    ~HotKeyXServer();
    HotKeyXServer(const HotKeyXServer&) = delete;
    HotKeyXServer& operator=(const HotKeyXServer&) = delete;

    // ":N", empty when no server could be reached.
    QByteArray display() const { return m_display; }
    bool isPrivate() const { return m_process != nullptr; }

    // Runs xdotool against this server (for example {"key", "super+shift+b"});
    // true when it exited 0.
    bool xdotool(const QStringList& args) const { return xdotool(m_display, args); }
    // The same against any display.
    static bool xdotool(const QByteArray& display, const QStringList& args);

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_display;
};

// A test with a private X server of its own, `server`; skipped where no X
// display is wanted. A fixture's SetUp calls this one first and returns when
// the test was skipped or failed (IsSkipped(), HasFatalFailure()).
class PrivateXServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HotKeyXServer::wanted())
            GTEST_SKIP() << "DISPLAY is not set";
        server = std::make_unique<HotKeyXServer>();
        ASSERT_FALSE(server->display().isEmpty());
    }

    std::unique_ptr<HotKeyXServer> server;
};

} // namespace wisp::test
