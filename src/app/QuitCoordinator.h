#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace wisp {

// The one road out of the process, for the quit entry, SIGTERM and the end
// of the session alike: refuse new work and end a sign-in that waits for the
// browser (at once, though the quit may wait a while), let the archive job
// that runs finish (a backup or a restore is never cut off half way), close
// the secondary window (its on-close action runs), then leave the event loop.
class QuitCoordinator : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> jobRunning;           // an archive job runs or waits
        std::function<void()> refuseNewJobs;        // stop timers and triggers, end sign-ins
        std::function<void()> closeSecondaryWindow; // ModalWindowController
        std::function<void(int)> exit;              // leaves the event loop
    };

    explicit QuitCoordinator(Hooks hooks, QObject* parent = nullptr);

    // The coordinator the application uses (null before start-up made one).
    static QuitCoordinator* instance();
    static void setInstance(QuitCoordinator* coordinator);

    // Starts the road; later calls while on it do nothing.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }

    // How often a running job is checked; idle must be seen twice in a row.
    static constexpr int kPollMs = 100;

signals:
    // The road started: whoever starts work must start no more.
    void quitRequested();

private:
    void check();

    Hooks m_hooks;
    bool m_quitting = false;
    bool m_announcedWait = false;
    int m_idleChecks = 0;
    QTimer m_poll;
};

// Waits until what runs in the background has ended: the history files
// handed to the file writer are on disk, the global thread pool's jobs and
// the worker's are done. The process does so before it goes, so that no job
// outlives the objects it reads, the static ones included.
void waitForBackgroundWork();
// The way out for a process that cannot go on (its store cannot be opened):
// on the application's thread, waits for the background work as a quit does,
// then ends the process with `code`. From another thread (which may be one
// of those waited for) only the file writer is waited for, and the process
// ends without destroying its static objects, which a job may still read.
[[noreturn]] void leaveWithCode(int code);

// From this call on SIGTERM, SIGINT and SIGHUP no longer end the process at
// once: each is kept until a coordinator takes it (deliverQuitSignals). The
// process calls it before it takes its single-instance lock, so that a signal
// at any moment of start-up leaves through the quit road and lets go of the
// lock. Needs no application object.
void catchQuitSignals();
// Turns the quit signals caught, those that came before this call too, into
// requestQuit() on `coordinator`'s thread (catching them first if need be).
void deliverQuitSignals(QuitCoordinator* coordinator);

} // namespace wisp
