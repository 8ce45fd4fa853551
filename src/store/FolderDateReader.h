#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace wisp {

// The modification time of a folder entry itself (one stat, no walk of its
// contents; a symbolic link is followed to the folder it names). Absent when
// it cannot be read. Runs on the caller's thread; safe on any thread.
std::optional<QDateTime> folderModificationDate(const QString& path);

// Reads the modification times of a set of folders on the thread pool and
// publishes them on the GUI thread, so a slow or hung mount never stalls the
// interface. One read at a time: a request made while a read is still running
// is dropped, and the running read's result is published as usual. A read
// that is over before read() returns may publish at once.
class FolderDateReader : public QObject {
    Q_OBJECT
public:
    // Path -> modification time; folders that could not be read are left out.
    using Dates = QHash<QString, QDateTime>;

    explicit FolderDateReader(QObject* parent = nullptr);

    // Starts a read of `paths`; false when one is still running.
    bool read(const QStringList& paths);
    bool isReading() const { return m_reading; }

    // ---- published state ----
    // The result of the last read that finished (empty before the first).
    const Dates& dates() const { return m_dates; }

signals:
    // A read finished (also when the dates did not change).
    void datesRead();

private:
    bool m_reading = false;
    Dates m_dates;
};

} // namespace wisp
