#pragma once

#include <QByteArray>

namespace wisp {

// Makes what this process wrote into one file system survive a power cut,
// without flushing anybody else's data.
//
// Two ways, chosen by the file system that holds the folder it was made for:
// - a file system that commits its metadata in one ordered journal (ext3/ext4
//   with a journal, XFS): a file's data only has to be written out (no cache
//   flush of its own) and its folder needs no flush; the one flush of a folder
//   changed after them all (the swap's folder) commits every earlier change, and
//   its cache flush covers the data written before it;
// - any other: each file is flushed (fdatasync) and each folder made or changed
//   is flushed (fsync), as POSIX asks.
// Per-file flushes cost a disk cache flush each: on a journalled file system
// that is thousands of flushes for a restore, where one does the same work.
class DurableWrites {
public:
    // `folder`: a folder on the file system the writes go to.
    explicit DurableWrites(const QByteArray& folder);
    // Decided by the caller (tests).
    explicit DurableWrites(bool commitsInOrder) : m_inOrder(commitsInOrder) {}

    bool commitsInOrder() const { return m_inOrder; }

    // Starts writing the file's data out now, without waiting for it.
    static void startWriteBack(int fd);
    // The file's data is written (and, where needed, flushed). False with errno set on failure.
    bool settleFile(int fd) const;
    // Whether a folder made or changed needs a flush of its own.
    bool foldersNeedFlush() const { return !m_inOrder; }

    // Whether the file system holding `fd` commits metadata in one ordered journal.
    static bool commitsInOrder(int fd);

private:
    bool m_inOrder = false;
};

// fsync of a folder; false with errno set when it cannot be opened or flushed.
bool flushFolder(const QByteArray& path);

} // namespace wisp
