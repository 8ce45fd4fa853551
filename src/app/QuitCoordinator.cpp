#include "app/QuitCoordinator.h"
#include "util/BackgroundFileWriter.h"
#include "util/BackgroundWorker.h"
#include "util/LogLine.h"
#include "util/PoolJob.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wisp {

namespace {

QuitCoordinator*& instanceSlot()
{
    static QuitCoordinator* instance = nullptr;
    return instance;
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the GUI thread does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

QuitCoordinator::QuitCoordinator(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &QuitCoordinator::check);
}

QuitCoordinator* QuitCoordinator::instance() { return instanceSlot(); }

void QuitCoordinator::setInstance(QuitCoordinator* coordinator) { instanceSlot() = coordinator; }

void QuitCoordinator::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    emit quitRequested();
    if (m_hooks.refuseNewJobs)
        m_hooks.refuseNewJobs();
    check();
}

void QuitCoordinator::check()
{
    const bool running = m_hooks.jobRunning && m_hooks.jobRunning();
    if (running) {
        m_idleChecks = 0;
        if (!m_announcedWait) {
            m_announcedWait = true;
            logLine(QStringLiteral("Waiting for the running backup or restore to finish before quitting"));
        }
    } else {
        ++m_idleChecks;
    }
    // Idle twice in a row: a job's completion may hand on to one more job.
    if (m_idleChecks < 2 || running) {
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    m_poll.stop();
    if (m_hooks.closeSecondaryWindow)
        m_hooks.closeSecondaryWindow();
    if (m_hooks.exit)
        m_hooks.exit(0);
}

void waitForBackgroundWork()
{
    // History lists handed over in the last turns reach the disk before we go.
    BackgroundFileWriter::shared().waitForIdle();
    // No job of a pool (a folder scan, an archive listing, a clean-up) may
    // outlive the objects it reads, the static ones included.
    PoolJob::waitForAll(QThreadPool::globalInstance());
    BackgroundWorker::shared().waitForIdle();
}

void leaveWithCode(int code)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        waitForBackgroundWork();
        std::exit(code);
    }
    BackgroundFileWriter::shared().waitForIdle();
    std::quick_exit(code);
}

void catchQuitSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void deliverQuitSignals(QuitCoordinator* coordinator)
{
    catchQuitSignals();
    if (g_signalPipe[0] < 0)
        return;
    // A signal caught before now waits in the pipe, so the notifier sees it
    // in its first turn of the event loop.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, coordinator);
    QObject::connect(notifier, &QSocketNotifier::activated, coordinator, [coordinator] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], buffer, sizeof buffer);
        coordinator->requestQuit();
    });
}

} // namespace wisp
