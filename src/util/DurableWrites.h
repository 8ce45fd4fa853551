#pragma once

#include <QByteArray>
#include <QList>

namespace wisp {

// Makes what this process wrote into one file system survive a power cut,
// flushing as little of anybody else's data as the file system allows.
//
// Two ways, chosen by the file system that holds the folder it was made for:
// - a file system that commits its metadata in one ordered journal (ext3/ext4
//   with a journal, XFS): a file's data only has to be written out (no flush
//   of its own), and flushing the folders changed last commits every earlier
//   change, its cache flush covering the data written before it. Nothing
//   else on the disk is waited for;
// - any other (no journal, copy-on-write, unknown): the file system is flushed
//   whole at the end. Flushing file by file there costs a synchronous inode and
//   parent-folder write for every new file: several times the restore itself.
class DurableWrites {
public:
    // `folder`: a folder on the file system the writes go to.
    explicit DurableWrites(const QByteArray& folder);

    bool commitsInOrder() const { return m_inOrder; }

    // Starts writing the file's data out now, without waiting for it.
    static void startWriteBack(int fd);
    // Whether a file's write-out is to be waited for (settleFile) before the end.
    bool settlesFiles() const { return m_inOrder; }
    // Waits until the file's data is written out. False with errno set on failure.
    bool settleFile(int fd) const;
    // Every settled file, and every change to the `folders` given (the folders
    // changed last), reaches the disk. False with errno set on failure.
    bool flushChanges(const QList<QByteArray>& folders) const;

private:
    // Whether the file system holding `fd` commits metadata in one ordered journal.
    static bool commitsInOrder(int fd);

    QByteArray m_folder;
    bool m_inOrder = false;
};

} // namespace wisp
