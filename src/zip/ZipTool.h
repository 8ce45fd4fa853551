#pragma once

// Zip archives: write a folder tree, a list of files, single files, data, folders
// and symbolic links (optionally encrypted with WinZip AES-256 or traditional
// PKWARE encryption); extract an archive safely into a folder; answer questions
// about an existing archive. Written with libarchive; entries are read where the
// central directory puts them, by this code itself (libarchive decodes only the
// rarer compression methods, given one entry's bytes at a time).
//
// Everything runs synchronously on the calling thread (the background worker in
// the app); callbacks run on that thread before the call returns. Separate calls
// may run in parallel; one ZipTool instance must not be shared between threads.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace wisp {

namespace zipsupport {
struct EntryWriter;
}

// ---- errors -----------------------------------------------------------------

inline const QString ZipToolErrorDomain = QStringLiteral("ZipToolErrorDomain");
// errno values (code = the system error number, description = its text).
inline const QString ZipPosixErrorDomain = QStringLiteral("NSPOSIXErrorDomain");

enum ZipToolErrorCode : int {
    ZipToolErrorFailedOpenZipFile = -1,     // "failed to open zip file"
    ZipToolErrorFailedOpenFileInZip = -2,   // "failed to open first file in zip file" / "failed to open file in zip file"
    ZipToolErrorFileInfoNotLoadable = -3,   // "failed to retrieve info for file" / "crc check failed for file"
    ZipToolErrorFileContentNotReadable = -4,// "failed to read contents of file entry"
    ZipToolErrorFailedToWriteFile = -5,     // "Failed to write file (check your free space)"
    ZipToolErrorInvalidArguments = -6,      // "received invalid argument(s)"
    ZipToolErrorSymlinkEscapesTargetDirectory = -7, // "Symlink escapes target directory \"~%@ -> %@\""
};

// An error value: a domain, a code and an English description. A default-made
// value is "no error" (isNull()).
struct ZipError {
    QString domain;
    int code = 0;
    QString description;
    // Set when the archive is damaged: the entry where (its name as
    // extraction writes it and the listing shows it; empty when that cannot
    // be told, or the entry has no name).
    std::optional<QString> damagedEntry;
    // Set for every failure of one entry (damaged, not writable, a link
    // leading out, a name too long, ...): the entry, named as damagedEntry is.
    std::optional<QString> failedEntry;
    // Set when the password was refused (a wrong one, or none for an
    // encrypted entry), before any of the entry's data was read.
    bool passwordRefused = false;

    bool isNull() const { return domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    static ZipError zip(int code, const QString& description) { return {ZipToolErrorDomain, code, description}; }
    // errno error; the description is the system's text for it.
    static ZipError posix(int errnum);
    static ZipError posix(int code, const QString& description) { return {ZipPosixErrorDomain, code, description}; }
};

// ---- entries, progress, delegate ---------------------------------------------

// What is known of one archive entry while it is extracted.
struct ZipEntryInfo {
    QString name;                 // the decoded name as stored (before cleaning)
    bool isDirectory = false;     // a folder entry (its name ends in a folder separator, see entryNamesAtPath)
    bool isSymlink = false;       // a UNIX symbolic-link entry
    bool isEncrypted = false;
    qint64 uncompressedSize = 0;
    qint64 compressedSize = -1;   // bytes the entry takes in the archive, -1 when not known
    quint32 dosDate = 0;          // MS-DOS date and time of the modification date (local time)
    QDateTime modificationDate;   // invalid when the entry carries none
    quint32 mode = 0;             // POSIX mode with file type bits (st_mode)
    quint32 externalAttributes = 0; // mode << 16, as UNIX hosts store it
};

// Writer progress: (entryNumber 1..total, total), after every item.
using ZipProgressHandler = std::function<void(quint64 entryNumber, quint64 total)>;
// Folder-writer filter: consulted for every item at every depth before it is
// written or descended into; relativePath is relative to the zipped folder (no
// leading "/", without the folder's own name). Return false to leave it out (a
// folder left out is not descended into). It may be asked more than once about
// the same item (the tree is walked once to count and once to write), so it must
// give the same answer each time.
using ZipEntryFilter = std::function<bool(const QString& relativePath, bool isDirectory)>;
// Extractor progress: (entry name, its info, entry number counting from 0 and
// including skipped entries, total entries), after each extracted entry.
using UnzipProgressHandler =
    std::function<void(const QString& entryName, const ZipEntryInfo& info, qint64 entryNumber, qint64 total)>;
// Extractor completion, once at the end: (archive path or empty, succeeded, error or null).
using UnzipCompletionHandler = std::function<void(const QString& path, bool succeeded, const ZipError& error)>;

// Summary of the whole archive handed to the archive-level delegate calls.
struct ZipArchiveInfo {
    qint64 numberOfEntries = 0;
};

// Extraction delegate: every member is optional; a member left empty is not called.
struct ZipToolUnzipDelegate {
    std::function<void(const QString& path, const ZipArchiveInfo& info)> willUnzipArchive;
    // (bytes of the archive read so far, archive file size)
    std::function<void(quint64 loaded, quint64 total)> progressEvent;
    // Returning false stops the whole extraction with NO.
    std::function<bool(qint64 index, qint64 total, const QString& archivePath, const ZipEntryInfo& info)> shouldUnzipFile;
    std::function<void(qint64 index, qint64 total, const QString& archivePath, const ZipEntryInfo& info)> willUnzipFile;
    std::function<void(qint64 index, qint64 total, const QString& archivePath, const ZipEntryInfo& info)> didUnzipFile;
    // Called instead of didUnzipFile when that one is empty.
    std::function<void(qint64 index, qint64 total, const QString& archivePath, const QString& unzippedFilePath)>
        didUnzipFileAtPath;
    std::function<void(const QString& path, const ZipArchiveInfo& info, const QString& unzippedPath)> didUnzipArchive;
};

// What a listing of an archive's entries found.
struct ZipEntryNames {
    bool ok = false;
    QStringList names; // in archive order
    ZipError error;    // null when ok
};
using ZipEntryNamesHandler = std::function<void(const ZipEntryNames& listing)>;

// ---- the class ---------------------------------------------------------------

class ZipTool {
public:
    // ---- writing a folder, a list of files (class forms) ---------------------
    // All return true when the archive was written and every item succeeded.
    // A null or empty password means no encryption. Level -1 is the library's
    // default, 0 stores, 1..9 deflate. The archive is written under a temporary
    // name beside the final path and renamed into place when complete; when the
    // result is false nothing is left at the path (an older file there stays).
    // Links are followed (a link to a folder as zip -r does, with a guard
    // against cycles); dangling links, FIFOs, sockets and devices are skipped
    // with a log line; a folder that cannot be listed makes the result false.
    // Names are stored as UTF-8 and marked so; a name whose bytes are not
    // UTF-8 (a FileNameBytes text, as the walk reads it) is stored as those
    // very bytes, unmarked, as Info-ZIP's zip stores it on UNIX.

    static bool createZipFileAtPath(const QString& path, const QString& directoryPath);
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, const QString& password);
    // (A bare string literal would otherwise pick the bool overload.)
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, const char* password) = delete;
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory);
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                    const QString& password);
    // level -1, AES on
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                    const QString& password, const ZipProgressHandler& progressHandler);
    // The full folder form. keepParentDirectory: entry names begin with the
    // folder's own name. keepSymlinks: links are stored as link entries instead
    // of being followed. filter: see ZipEntryFilter.
    static bool createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                    int compressionLevel, const QString& password, bool aes,
                                    const ZipProgressHandler& progressHandler, bool keepSymlinks = false,
                                    const ZipEntryFilter& filter = {});

    // List of files: a folder in the list gets a folder entry only (not its
    // contents); entry names are the paths' last components.
    static bool createZipFileAtPath(const QString& path, const QStringList& paths);
    static bool createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password);
    static bool createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password,
                                    const ZipProgressHandler& progressHandler);
    static bool createZipFileAtPath(const QString& path, const QStringList& paths, const QString& password,
                                    bool keepSymlinks);

    // ---- writing entry by entry (instance form) ------------------------------
    // Use: ZipTool zip(path); zip.open(); zip.write...(); zip.close();
    // Entries appear in call order. The first file, data or link entry fixes the
    // archive's password, encryption method and compression level; a later entry
    // asking for another password or method is refused, and its level only
    // chooses between storing (0) and the archive's deflate level. A read or
    // write failure inside an entry (a file changing size while read, a full
    // disk) makes the archive incomplete: close() then returns false.
    ZipTool() = delete;
    explicit ZipTool(const QString& path);
    ~ZipTool(); // an archive still open is discarded (nothing appears at the path)
    ZipTool(const ZipTool&) = delete;
    ZipTool& operator=(const ZipTool&) = delete;

    bool open();
    // Adds entries to an existing archive (its entries are copied into the new
    // one, re-encrypted with the first added entry's password and method).
    bool openForAppending();
    // Folder entry "<folderName>/" with the folder's mode and date (never encrypted).
    bool writeFolderAtPath(const QString& path, const QString& folderName, const QString& password);
    // fileName null: the path's last component.
    bool writeFile(const QString& path, const QString& password);
    bool writeFileAtPath(const QString& path, const QString& fileName, const QString& password);
    bool writeFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                         const QString& password, bool aes);
    // Data entry dated now, mode 0600.
    bool writeData(const QByteArray& data, const QString& filename, const QString& password);
    bool writeData(const QByteArray& data, const QString& filename, int compressionLevel, const QString& password,
                   bool aes);
    // Link entry holding the link's own text (stored unencrypted).
    bool writeSymlinkFileAtPath(const QString& path, const QString& fileName, int compressionLevel,
                                const QString& password, bool aes);
    // Finishes the archive and renames it into place. False when the archive
    // could not be completed (then nothing is left at the path).
    bool close();

    QString path() const { return m_path; }
    bool isOpen() const;

    // ---- extracting ----------------------------------------------------------
    // Entry names are cleaned and kept inside the destination; each entry is
    // written under the bytes its central record names it by (as
    // entryNamesAtPath lists it), however deep under the destination (the
    // system's path limit plays no part; a name part longer than a file name
    // may be fails its entry). Links are made after every other entry, their
    // text read as their data (decrypted and inflated like a file's; one
    // longer than the system takes fails its entry unread), and judged on the
    // finished tree: one that leads outside symlinksValidWithin (the
    // destination in every form but the full one; empty there = any target),
    // directly or through other links, is removed and fails its entry. An archive whose central and
    // local records cannot be matched entry for entry fails as damaged before
    // anything is written. Every entry is read as its central record states
    // it: data that does not fill its sizes exactly, or whose CRC or
    // authentication code does not match, fails as damaged naming the entry,
    // and nothing past its size is written; a password refused fails with
    // passwordRefused set; a compression method not read fails naming it in
    // the log. nestedZipLevel n > 0: extracted "*.zip" files are extracted in turn (n - 1)
    // into their folder and removed; 0 leaves them alone.

    static bool unzipFileAtPath(const QString& path, const QString& destination);
    static bool unzipFileAtPath(const QString& path, const QString& destination, ZipToolUnzipDelegate* delegate);
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                                const QString& password, ZipError* error);
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                                const QString& password, ZipError* error, ZipToolUnzipDelegate* delegate);
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool overwrite,
                                const QString& password, const UnzipProgressHandler& progressHandler,
                                const UnzipCompletionHandler& completionHandler);
    static bool unzipFileAtPath(const QString& path, const QString& destination,
                                const UnzipProgressHandler& progressHandler,
                                const UnzipCompletionHandler& completionHandler);
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                                bool overwrite, const QString& password, ZipError* error,
                                ZipToolUnzipDelegate* delegate);
    // nestedZipLevel 0
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                                bool overwrite, const QString& password, ZipError* error,
                                ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
                                const UnzipCompletionHandler& completionHandler);
    // symlinksValidWithin = destination (the form restore, test and preview use)
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                                bool overwrite, int nestedZipLevel, const QString& password, ZipError* error,
                                ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
                                const UnzipCompletionHandler& completionHandler);
    // The full form.
    static bool unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                                bool overwrite, const QString& symlinksValidWithin, int nestedZipLevel,
                                const QString& password, ZipError* error, ZipToolUnzipDelegate* delegate,
                                const UnzipProgressHandler& progressHandler,
                                const UnzipCompletionHandler& completionHandler);
    // The nestedZipLevel 0 form with dates and permissions, overwriting, links
    // kept inside the destination, that readies what it writes for a flush of
    // its own (DurableWrites: each file's write-out started as soon as it is
    // written and, on a file system with an ordered journal, waited for a few
    // files later on its lane), so that the flush at the swap's commit
    // (SwapJournal::commit) puts the whole extraction on disk without waiting
    // for anybody else's data.
    static bool unzipFileAtPathDurably(const QString& path, const QString& destination, const QString& password,
                                       ZipError* error, const UnzipProgressHandler& progressHandler);

    // ---- inspecting ----------------------------------------------------------
    // True when an entry is encrypted by its central record (false for a
    // missing or unreadable archive).
    static bool isFilePasswordProtectedAtPath(const QString& path);
    // True when the password opens the first encrypted file entry (read to its
    // end and checked; empty ones before it are checked and passed over, as
    // they hold nothing to check but one header byte), or when there is none.
    // A wrong password: false, no error. The first encrypted file entry
    // damaged (the password reading another encrypted entry sound): false,
    // error -4 naming it.
    static bool isPasswordValidForArchiveAtPath(const QString& path, const QString& password, ZipError* error);
    // The entries' names as extraction would write them, in archive order:
    // cleaned as sanitizedPath() cleans them, "__MACOSX/" entries left out, a
    // folder entry naming the root itself and an entry whose name leaves
    // nothing to write (an empty name) left out, as extraction leaves them. A backslash separates
    // folders (and a name ending in one is a folder) only in the names of
    // entries the archive says were made on MS-DOS, OS/2 or Windows; in any
    // other entry's name it is a character, as in the product's own archives,
    // which say they were made on UNIX. A name whose bytes are not UTF-8 is
    // those bytes (a FileNameBytes text) in an entry made on UNIX, and is read
    // in the MS-DOS code page in one made on MS-DOS or Windows. Names are
    // the central directory's bytes, never folded into another Unicode form.
    // Extraction, the password check and the payload size read names the same
    // way. Only the headers are read: nothing is decompressed or decrypted, so
    // encrypted archives list without a password, and nothing is written
    // anywhere. Not ok when the archive cannot be opened, or its central and
    // local records cannot be matched entry for entry.
    static ZipEntryNames entryNamesAtPath(const QString& path);
    // The same on a thread of the global thread pool; `done` runs on
    // `context`'s thread in a later event-loop turn, and not at all once
    // `context` is gone.
    static void entryNamesAtPathAsync(const QString& path, QObject* context, ZipEntryNamesHandler done);
    // Sum of the files' central uncompressed sizes (links' texts left out; a
    // sum past 64 bits stays at their largest value).
    static quint64 payloadSizeForArchiveAtPath(const QString& path, ZipError* error);

    // Removes from `folder` the hidden temporary archives (".<name>.zip.XXXXXX")
    // that an interrupted run left behind; those this process is still writing
    // stay. Returns how many went.
    static int removeStaleTemporaryArchives(const QString& folder);

    // ---- helpers -------------------------------------------------------------
    // URL- and file-name-safe base64 (RFC 4648 section 5), "=" padding kept.
    static QString base64RFC4648(const QByteArray& data);
    // Upper-case hexadecimal, two characters per byte.
    static QString hexString(const QByteArray& data);
    // An entry name made relative and safe, as unzip -^ makes that of an
    // entry made on MS-DOS or Windows: backslashes become slashes; empty, "."
    // and ".." segments are dropped where a folder follows them (".." is
    // never resolved: "a/../b" is "a/b"), and a last segment "." or ".." is
    // "_" or "__" ("a/.." is "a/__"). Empty when nothing is left ("./", "/").
    static QString sanitizedPath(const QString& name);
    // True when `target` lies outside `folder` (both standardised, links resolved).
    static bool escapesTargetDirectory(const QString& target, const QString& folder);
    // Entry name bytes as text: UTF-8 when flagged or valid, else code page 437
    // for MS-DOS hosts, else hexadecimal.
    static QString filenameString(const QByteArray& raw, quint16 versionMadeBy, quint16 generalPurposeFlag);
    // MS-DOS date and time <-> date, in the current time zone.
    static QDateTime dateWithMSDOSFormat(quint32 msdosDateTime);
    static quint32 msdosDateFromDate(const QDateTime& date); // 0 outside 1980..2107

private:
    QString m_path;
    std::unique_ptr<zipsupport::EntryWriter> m_zip; // null while not open
};

} // namespace wisp
