/*
 * Throttles progress values between threads through shared atomic state. report() stores the
 * newest value and posts deliver() when the interval has passed and none is queued; deliver() or
 * flush() then takes the value, whichever comes first. Queued calls and reporters hold the state
 * by shared pointer, so it can outlive the relay.
 */
#include "util/ProgressRelay.h"

#include "util/ThreadHandoff.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>

namespace wisp {

struct ProgressRelay::State {
    QPointer<QObject> receiver;
    std::function<void(float)> apply;
    qint64 intervalMs = 40;
    QElapsedTimer clock;
    std::atomic<float> pending{0.0f};
    std::atomic<bool> open{false};
    std::atomic<bool> posted{false};
    std::atomic<bool> unapplied{false};
    // Far enough back that a first report at 0 ms is already past the default interval of 40.
    std::atomic<qint64> lastPostMs{-1'000'000};

    // GUI thread.
    void deliver()
    {
        // Cleared first, so a report that arrives while apply() runs can queue the next delivery.
        posted = false;
        if (!receiver || !open || !unapplied.exchange(false))
            return;
        apply(pending.load());
    }

    void report(const std::shared_ptr<State>& self, float value)
    {
        if (!open)
            return;
        pending = value;
        unapplied = true;
        const qint64 now = clock.elapsed();
        // The interval is tested first: a report held back by it must not set `posted`, or with
        // nothing queued to clear the flag, later reports would not be posted.
        if (now - lastPostMs.load() < intervalMs || posted.exchange(true))
            return;
        lastPostMs = now;
        // The receiver is checked on its own thread: from here it could be
        // destroyed between a check and the post. The application outlives
        // every job.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            posted = false;
            return;
        }
        ThreadHandoff::post(app, [self] { self->deliver(); });
    }
};

ProgressRelay::ProgressRelay(QObject* receiver, std::function<void(float)> apply, int intervalMs)
    : m_state(std::make_shared<State>())
{
    m_state->receiver = receiver;
    m_state->apply = std::move(apply);
    m_state->intervalMs = intervalMs;
    m_state->clock.start();
}

void ProgressRelay::start()
{
    m_state->unapplied = false;
    m_state->lastPostMs = -1'000'000;
    m_state->open = true;
}

void ProgressRelay::report(float value) const { m_state->report(m_state, value); }

void ProgressRelay::flush()
{
    // The exchange lets one caller take the value, so a delivery still queued does not apply it
    // twice.
    if (m_state->open && m_state->unapplied.exchange(false))
        m_state->apply(m_state->pending.load());
    m_state->open = false;
}

void ProgressRelay::close() { m_state->open = false; }

std::function<void(float)> ProgressRelay::reporter() const
{
    auto state = m_state;
    return [state](float value) { state->report(state, value); };
}

} // namespace wisp
