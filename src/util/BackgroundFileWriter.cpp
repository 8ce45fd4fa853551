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
        if (ok || !next.failed)
            continue;
        // Told on the GUI thread, where the context lives and alone may be
        // checked; a context gone by then hears nothing.
        QCoreApplication* app = QCoreApplication::instance();
        if (!next.hasContext || !app) {
            next.failed(error);
            continue;
        }
        ThreadHandoff::post(app, [guard = std::move(next.context), failed = std::move(next.failed), error] {
            if (guard)
                failed(error);
        });
    }
}

} // namespace wisp
