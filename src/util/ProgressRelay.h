#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace wisp {

// Carries the progress of a job on another thread to the GUI thread without
// waking it for every entry: at most one report waits in the GUI thread's
// queue, and reports that follow the last delivered one within `intervalMs`
// are folded into a later one (or into flush()).
//
//   relay.start();                    // GUI thread, before the job
//   relay.report(0.42f);              // the job's thread, as often as it likes
//   relay.flush();                    // GUI thread, when the job's result arrives
class ProgressRelay {
public:
    ProgressRelay(QObject* receiver, std::function<void(float)> apply, int intervalMs = 40);

    // Opens the relay for a new job; earlier reports are forgotten.
    void start();
    // From any thread. Ignored while the relay is closed.
    void report(float value) const;
    // GUI thread: applies a report not yet applied, then closes the relay so
    // late reports of the ended job are ignored.
    void flush();
    // GUI thread: closes the relay without applying what is still pending.
    void close();

    // What the job's thread calls; holds the relay's state, so it may outlive
    // the relay.
    std::function<void(float)> reporter() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace wisp
