#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <mutex>

namespace wisp {

// Writes whole files (history lists, the settings) atomically on a thread of
// its own, so a slow or busy disk never holds up the GUI thread, which keeps
// the published state and only hands the bytes over (or a function that makes
// them there: encoding a long list is no work for the GUI thread either). The
// thread ends when nothing is left to write. Files are written in the order they
// were handed over; bytes for a file that is still waiting are replaced by
// newer ones (only the newest contents need writing), so a later write never
// loses to an earlier one.
class BackgroundFileWriter {
public:
    // Called on the GUI thread with the reason when a file could not be
    // written, unless the context object (a GUI-thread object) is gone by then;
    // without a context it is called on the writer's thread.
    using FailureHandler = std::function<void(const QString& error)>;
    // Called on the writer's thread after each write with whether it succeeded
    // (only for the newest bytes of a path: bytes replaced before they were
    // written are never written).
    using WrittenHandler = std::function<void(bool written)>;
    // Does the writing (AtomicFileWriter::write unless a test hands in another).
    using WriteFunction = std::function<bool(const QString& path, const QByteArray& data, unsigned mode, QString* error)>;

    static BackgroundFileWriter& shared();

    explicit BackgroundFileWriter(WriteFunction write = {});
    ~BackgroundFileWriter();

    void write(const QString& path, QByteArray data, unsigned mode, QObject* context = nullptr,
               FailureHandler failed = {}, WrittenHandler written = {});
    // Makes the bytes on the writer's thread, just before they are written
    // (never for contents a newer write replaced). `encode` must only read
    // what it holds: copies of implicitly shared values are fine.
    using Encoder = std::function<QByteArray()>;
    void writeEncoded(const QString& path, Encoder encode, unsigned mode, QObject* context = nullptr,
                      FailureHandler failed = {}, WrittenHandler written = {});

    // True while a file waits or is being written.
    bool isBusy() const;
    // Blocks until every file handed over is on disk (quitting, reading a
    // file back, tests).
    void waitForIdle();

private:
    struct Pending {
        Encoder encode;
        unsigned mode = 0644;
        QPointer<QObject> context; // made on the caller's thread
        bool hasContext = false;
        FailureHandler failed;
        WrittenHandler written;
    };
    void drain();

    WriteFunction m_write;
    mutable std::mutex m_mutex;
    QStringList m_order;             // paths waiting, oldest first
    QHash<QString, Pending> m_pending; // the newest bytes per waiting path
    bool m_draining = false;
    QThreadPool m_pool;
};

} // namespace wisp
