#include "util/BackgroundFileWriter.h"

#include "util/AtomicFileWriter.h"
#include "util/PoolJob.h"
#include "util/ThreadHandoff.h"

#include <QCoreApplication>

namespace wisp {

BackgroundFileWriter& BackgroundFileWriter::shared()
{
    static BackgroundFileWriter writer;
    return writer;
}

BackgroundFileWriter::BackgroundFileWriter(WriteFunction write)
    : m_write(write ? std::move(write) : WriteFunction(&AtomicFileWriter::write))
{
    m_pool.setMaxThreadCount(1);
    // An idle writer keeps no thread: it ends at once and a new one starts
    // with the next file.
    m_pool.setExpiryTimeout(0);
}

BackgroundFileWriter::~BackgroundFileWriter() { waitForIdle(); }

void BackgroundFileWriter::write(const QString& path, QByteArray data, unsigned mode, QObject* context,
                                 FailureHandler failed, WrittenHandler written)
{
    writeEncoded(
        path, [data = std::move(data)] { return data; }, mode, context, std::move(failed), std::move(written));
}

void BackgroundFileWriter::writeEncoded(const QString& path, Encoder encode, unsigned mode, QObject* context,
                                        FailureHandler failed, WrittenHandler written)
{
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(path);
    if (it == m_pending.end()) {
        m_order.append(path);
        it = m_pending.insert(path, Pending{});
    }
    *it = Pending{std::move(encode), mode, QPointer<QObject>(context), context != nullptr, std::move(failed),
                  std::move(written)};
    if (!m_draining) {
        m_draining = true;
        PoolJob::start(&m_pool, [this] { drain(); });
    }
}

bool BackgroundFileWriter::isBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_draining;
}

void BackgroundFileWriter::waitForIdle()
{
    m_pool.waitForDone();
    // The last drain left its lock after its last write: taking it orders
    // what the drain did before what the caller does next (the pool's own
    // wait does too, but with locks a ThreadSanitizer build cannot see).
    std::lock_guard lock(m_mutex);
}

void BackgroundFileWriter::drain()
{
    for (;;) {
        QString path;
        Pending next;
        {
            std::lock_guard lock(m_mutex);
            if (m_order.isEmpty()) {
                m_draining = false;
                return;
            }
            path = m_order.takeFirst();
            next = m_pending.take(path);
        }
        QString error;
        const bool ok = m_write(path, next.encode(), next.mode, &error);
        if (next.written)
            next.written(ok);
        QCoreApplication* app = QCoreApplication::instance();
        const bool toldHere = !ok && next.failed && (!next.hasContext || !app);
        if (toldHere)
            next.failed(error);
        if (!app)
            continue;
        // The failure is told on the GUI thread, where the context lives and
        // alone may be checked; a context gone by then hears nothing. What the
        // write held (the encoder's copy of a history list) is let go there
        // too: a Qt list changes in place once its count reads one, with a
        // relaxed read, so the last copy must not go on this thread while the
        // GUI thread's list still shares its elements.
        const bool tellThere = !ok && !toldHere && next.failed;
        ThreadHandoff::post(app, [spent = std::move(next), tellThere, error] {
            if (tellThere && spent.context)
                spent.failed(error);
        });
    }
}

} // namespace wisp
