#pragma once

// One zip archive written entry by entry: into a hidden temporary file beside
// its final path, renamed into place when complete, or (a lane of the
// parallel writer) to a callback. Not part of the public interface; ZipTool's
// writing forms, the folder walk and the parallel lanes use it.

#include <QByteArray>
#include <QString>

#include <archive.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace wisp::zipsupport {

struct EntryWriter {
    enum class Outcome { Written, Failed, Skipped };

    QString finalPathText;
    QByteArray finalPath;
    QByteArray tempPath;
    int fd = -1;
    struct archive* a = nullptr;
    bool started = false;  // configured and opened on the file
    bool damaged = false;  // the archive cannot be completed soundly
    bool appending = false;
    QString password;
    bool aes = true;
    dev_t tempDev = 0;
    ino_t tempIno = 0;
    bool hasFinal = false;
    dev_t finalDev = 0;
    ino_t finalIno = 0;
    QByteArray buffer;
    // Set for a writer whose archive bytes go to a callback instead of `fd`.
    void* sinkClient = nullptr;
    archive_write_callback* sinkWrite = nullptr;
    // The archive's bytes were written to `fd` by other means: finish() only
    // completes the file.
    bool writtenElsewhere = false;
    // The archive is being dropped: whatever libarchive still writes goes nowhere.
    bool dropping = false;

    struct PendingFolder {
        QString name;
        mode_t perm;
        struct timespec mtime;
        uid_t uid;
        gid_t gid;
    };
    std::vector<PendingFolder> pendingFolders;

    ~EntryWriter() { discard(); }
    EntryWriter() = default;
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // True for the archive being written (its temporary file, or the final
    // path an archive is appended to): never an entry of itself.
    bool isSelf(const struct stat& st) const;

    // Marks the archive damaged and logs libarchive's reason.
    void archiveFailed(const QString& what);

    // Configures the archive-wide options (libarchive takes them only before the
    // archive is opened) and opens it on the temporary file.
    bool start(int level, const QString& newPassword, bool newAes);

    // Every entry after the first must use the archive's password and method.
    bool accepts(const QString& entryPassword, bool entryAes, const QString& name) const;

    // Makes the archive ready for a file, data or link entry. The first entry
    // configures the archive; `store` keeps this entry uncompressed.
    bool prepare(int level, bool store, const QString& entryPassword, bool entryAes, const QString& name);

    // Writes a header; false when the entry was refused (a fatal error damages the archive).
    bool header(struct archive_entry* entry, const QString& name);

    bool finishEntry(const QString& name);

    bool writeFolderEntry(const PendingFolder& folder);

    bool flushPendingFolders();

    // Copies the entries of the archive being appended to into the new one.
    bool copyExisting();

    // Completes the archive and renames it into place.
    bool finish();

    // Makes the complete archive in the temporary file durable and renames it
    // into place.
    bool commit();

    // Drops the archive being written; nothing appears at the final path.
    void discard();

    // Lets go of libarchive's writer without completing the archive.
    void abandonArchive();

    // libarchive's output: to the sink, else to `fd`; nowhere once dropping.
    static la_ssize_t deliver(struct archive* a, void* client, const void* buffer, size_t length);

    // A file entry from `path` (a link is followed).
    Outcome writeFile(const QByteArray& path, const QString& name, int level, const QString& entryPassword,
                      bool entryAes);

    bool writeFolder(const QByteArray& path, const QString& folderName);

    bool writeLink(const QByteArray& path, const QString& name, int level, const QString& entryPassword,
                   bool entryAes);

    bool writeData(const QByteArray& data, const QString& name, int level, const QString& entryPassword,
                   bool entryAes);
};

} // namespace wisp::zipsupport
