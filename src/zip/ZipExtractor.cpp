// Extracting zip archives into a folder.
//
// The entry list, names and kinds come from the archive's central directory
// alone (ZipArchiveEntries: whether a backslash separates folders depends on
// the host the archive says made the entry), and so does every fact of an
// entry's data, date and mode (ZipEntryFacts); each entry's data is read
// where the central directory puts it (ZipEntryDataReader). A link's text is
// read as its data.
//
// Safety rules: entry names are cleaned so they stay inside the destination;
// output files are created without following links (an existing link or file is
// replaced, never written through) and only in folders that are real folders,
// each opened from the one above it (so no path limit applies however deep a
// name goes); links are made after every other entry, as unzip makes them, and
// judged once all exist, on the tree as it then stands (ZipLinkJudge): a link
// that leads outside the allowed folder, alone or through other links, is
// removed and fails its entry. A link's text longer than the system takes
// fails its entry as soon as that is known.
//
// A large archive is extracted on several lanes: an entry belongs to the lane
// its cleaned name hashes to (so entries with one name keep their archive
// order). The entry list is read once (ZipLanePlan) and each lane reads its
// own entries' data from the archive file the lanes share. Links and folder
// dates are gathered from every lane and made once all lanes are done.
//
// A later entry of a name wins over an earlier one, links included: a link
// waiting to be made gives way to a later file, folder or link of its name.
#include "util/DurableWrites.h"
#include "util/LogLine.h"
#include "util/ProcessorCount.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipEntryDataReader.h"
#include "zip/ZipEntryFacts.h"
#include "zip/ZipLanePlan.h"
#include "zip/ZipLinkJudge.h"
#include "zip/ZipOutputFolders.h"
#include "zip/ZipReadFault.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <ctime>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace wisp {

using namespace zipsupport;

namespace {

// What the lanes of one extraction share.
struct LaneShare {
    const ZipLanePlan* plan = nullptr;
    std::atomic<bool> stop{false};
    std::mutex progressMutex; // progress handlers are called one at a time
    qint64 reported = 0;      // entries reported so far, in the order they finish
};

// Files a lane leaves writing out before it waits for the oldest.
constexpr size_t kFilesWritingOut = 256;
// Below this many entries one lane does the work.
constexpr qint64 kEntriesForLanes = 16;
// The longest link text the system takes (symlink() refuses a longer one).
constexpr qsizetype kLongestLinkText = PATH_MAX - 1;
// The most of a link's text a message shows.
constexpr qsizetype kLinkTextShown = 200;

class Extraction {
public:
    Extraction(const QString& path, const QString& destination, bool preserveAttributes, bool overwrite,
               const QString& symlinksValidWithin, int nestedZipLevel, const QString& password,
               ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progress, const DurableWrites* durable)
        : m_path(path), m_destination(destination), m_preserve(preserveAttributes), m_overwrite(overwrite),
          m_validWithin(symlinksValidWithin), m_nested(nestedZipLevel), m_password(password), m_delegate(delegate),
          m_progress(progress), m_durable(durable)
    {
    }

    // Returns the result; `error` receives the error to hand out (null for none).
    bool run(ZipError& error, bool& reportPath)
    {
        reportPath = false;
        if (m_path.isEmpty() || m_destination.isEmpty()) {
            error = ZipError::zip(ZipToolErrorInvalidArguments, QStringLiteral("received invalid argument(s)"));
            return false;
        }
        tuneAllocatorOnce();
        // A delegate sees entries one by one in archive order, and nested
        // archives are expanded in place: one lane.
        const int usable = (m_delegate || m_nested > 0) ? 1 : std::clamp(usableProcessorCount(), 1, 8);
        // The entry list is read once, for the names and for the lanes.
        m_entries = ZipArchiveEntries::read(m_path, error, usable);
        if (!m_entries) {
            logLine(QStringLiteral("[ZipTool] %1%2").arg(error.description,
                                                        error.damagedEntry ? QStringLiteral(": ") + *error.damagedEntry
                                                                           : QString()));
            return false;
        }
        m_total = m_entries->count();
        struct stat archiveStat;
        const quint64 fileSize = ::fstat(m_entries->fd(), &archiveStat) == 0 ? quint64(archiveStat.st_size) : 0;
        m_archiveSize = qint64(fileSize);
        if (usable > 1 && m_total >= kEntriesForLanes) {
            reportPath = true;
            const ZipLanePlan plan(m_entries, usable);
            return runLanes(usable, &plan, error);
        }

        reportPath = true;
        ZipArchiveInfo archiveInfo;
        archiveInfo.numberOfEntries = m_total;
        if (m_delegate && m_delegate->willUnzipArchive)
            m_delegate->willUnzipArchive(m_path, archiveInfo);
        if (m_delegate && m_delegate->progressEvent)
            m_delegate->progressEvent(0, fileSize);

        bool result = prepareDestination();
        m_reader = std::make_unique<ZipEntryDataReader>(m_passwordBytes);
        for (qint64 number = 0; result && number < m_total; ++number) {
            const Step extracted = extractEntry(number);
            if (extracted == Step::Refused)
                m_refused = true;
            result = extracted == Step::Next;
        }
        m_reader.reset();
        result = result && settleFiles();

        if (result)
            result = makeLinks();
        if (result && m_preserve)
            m_folders.finish();
        if (!m_refused) {
            if (result && m_delegate && m_delegate->didUnzipArchive)
                m_delegate->didUnzipArchive(m_path, archiveInfo, m_destination);
            if (m_delegate && m_delegate->progressEvent)
                m_delegate->progressEvent(fileSize, fileSize);
        }
        if (!m_error.isNull())
            error = m_error;
        return result;
    }

private:
    enum class Step { Next, Stop, Refused };

    const ZipEntryNaming& naming() const { return m_entries->naming(); }

    // `error` as a failure of entry `entry`.
    static ZipError forEntry(ZipError error, const QString& entry)
    {
        error.failedEntry = entry;
        return error;
    }

    // An error of an archive damaged where entry `entry` lies (empty: not known).
    static ZipError damage(int code, const QString& description, const QString& entry)
    {
        ZipError error = forEntry(ZipError::zip(code, description), entry);
        error.damagedEntry = entry;
        return error;
    }

    // Extracts this lane's share of the entries; links and folder dates are
    // left for the first lane to make.
    bool runLane()
    {
        bool result = prepareDestination();
        m_reader = std::make_unique<ZipEntryDataReader>(m_passwordBytes);
        for (const quint32 number : m_share->plan->laneEntries(m_lane)) {
            if (!result || m_share->stop.load(std::memory_order_relaxed))
                break;
            result = extractEntry(number) == Step::Next;
        }
        m_reader.reset();
        result = result && settleFiles();
        if (!result)
            m_share->stop.store(true, std::memory_order_relaxed);
        return result && !m_share->stop.load(std::memory_order_relaxed);
    }

    bool runLanes(int count, const ZipLanePlan* plan, ZipError& error)
    {
        LaneShare share;
        share.plan = plan;
        std::vector<std::unique_ptr<Extraction>> lanes;
        for (int i = 0; i < count; ++i) {
            lanes.push_back(std::make_unique<Extraction>(m_path, m_destination, m_preserve, m_overwrite, m_validWithin,
                                                         0, m_password, nullptr, m_progress, m_durable));
            lanes.back()->m_share = &share;
            lanes.back()->m_lane = i;
            lanes.back()->m_total = m_total;
            lanes.back()->m_entries = m_entries;
        }
        std::vector<char> results(size_t(count), 0);
        {
            std::vector<std::thread> threads;
            for (int i = 1; i < count; ++i)
                threads.emplace_back([&, i] { results[size_t(i)] = lanes[size_t(i)]->runLane(); });
            results[0] = lanes[0]->runLane();
            for (std::thread& thread : threads)
                thread.join();
        }

        bool result = std::all_of(results.begin(), results.end(), [](char ok) { return ok != 0; });
        for (const auto& lane : lanes) {
            if (m_error.isNull() && !lane->m_error.isNull())
                m_error = lane->m_error;
            for (const PendingLink& link : lane->m_links)
                if (!link.superseded)
                    m_links.push_back(link);
            m_folders.takeNotes(lane->m_folders);
        }
        lanes.clear();
        if (result)
            result = prepareDestination() && makeLinks();
        if (result && m_preserve)
            m_folders.finish();
        if (!m_error.isNull())
            error = m_error;
        return result;
    }

    struct PendingLink {
        QByteArray path;      // full output path
        QByteArray parent;    // its folder, relative to the destination
        QByteArray leaf;      // its own name in that folder
        QByteArray text;      // the link text as stored
        QString name;         // the cleaned entry name
        bool superseded = false; // a later entry of its name came after it
    };
    void fail(const ZipError& error, const QString& line)
    {
        if (m_error.isNull())
            m_error = error;
        logLine(line);
    }

    bool prepareDestination()
    {
        m_dest = withoutTrailingSlashes(fsPath(QFileInfo(m_destination).absoluteFilePath()));
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_dest.toStdString()), ec);
        struct stat st;
        if (::stat(m_dest.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            const ZipError error = ZipError::posix(ec ? ec.value() : ENOTDIR);
            fail(error, QStringLiteral("[ZipTool] Error: %1").arg(error.description));
            return false;
        }
        if (!m_folders.setDestination(m_dest)) {
            const ZipError error = ZipError::posix(errno);
            fail(error, QStringLiteral("[ZipTool] Error: %1").arg(error.description));
            return false;
        }
        return true;
    }

    // Makes sure `relative` (below the destination) is a real folder, making
    // it and the folders above it as needed, for entry `entry`, and opens it
    // (`*folder`, valid until the next folder is opened). A link or file in
    // the way, or a name too long, fails that entry.
    bool ensureFolder(const QByteArray& relative, const QString& entry, int* folder)
    {
        const int err = m_folders.open(relative, folder);
        if (err == 0)
            return true;
        fail(forEntry(ZipError::posix(err), entry), QStringLiteral("[ZipTool] Error: %1").arg(errnoText(err)));
        return false;
    }

    static QByteArray parentOf(const QByteArray& relative)
    {
        const qsizetype slash = relative.lastIndexOf('/');
        return slash < 0 ? QByteArray() : relative.left(slash);
    }

    static QByteArray leafOf(const QByteArray& relative) { return relative.mid(relative.lastIndexOf('/') + 1); }

    // A link's text as a message shows it: a long one cut short.
    static QString shownText(const QByteArray& text)
    {
        if (text.size() <= kLinkTextShown)
            return fromFs(text);
        return fromFs(text.left(kLinkTextShown)) + QStringLiteral("… (%1 bytes)").arg(text.size());
    }

    static QString escapeMessage(const QString& name, const QByteArray& text)
    {
        return QStringLiteral("Symlink escapes target directory \"~%1 -> %2\"").arg(name, shownText(text));
    }

    static ZipEntryInfo makeInfo(const ZipEntryFacts& facts, const QString& name, bool isDirectory, bool isLink)
    {
        ZipEntryInfo info;
        info.name = name;
        info.isDirectory = isDirectory;
        info.isSymlink = isLink;
        info.isEncrypted = facts.encrypted();
        info.uncompressedSize = qint64(std::min<quint64>(facts.record.uncompressedSize, quint64(INT64_MAX)));
        info.compressedSize = qint64(std::min<quint64>(facts.record.compressedSize, quint64(INT64_MAX)));
        info.dosDate = facts.dosDateTime();
        if (facts.modified)
            info.modificationDate = QDateTime::fromSecsSinceEpoch(*facts.modified, Qt::UTC);
        const quint32 type = isLink ? S_IFLNK : isDirectory ? S_IFDIR : S_IFREG;
        info.mode = type | facts.permissions(isDirectory);
        info.externalAttributes = info.mode << 16;
        return info;
    }

    // A link still waiting at `relative` gives way to a later entry of that
    // name when overwriting; without overwriting the later entry is left out,
    // as for any item already there. False: leave the later entry out.
    bool supersedePendingLink(const QByteArray& relative)
    {
        const auto pending = m_pendingLinks.find(relative);
        if (pending == m_pendingLinks.end())
            return true;
        if (!m_overwrite)
            return false;
        m_links[size_t(*pending)].superseded = true;
        m_pendingLinks.erase(pending);
        return true;
    }

    Step extractEntry(qint64 index)
    {
        const EntryName entryName = naming().name(index);
        const bool isDirectory = entryName.isDirectory();
        const bool isLink = entryName.isLink();
        ZipEntryFacts facts;
        if (!ZipEntryFacts::read(m_entries->index(), index, facts)) {
            fail(damage(ZipToolErrorFileInfoNotLoadable, QStringLiteral("failed to retrieve info for file"),
                        entryName.path),
                 QStringLiteral("[ZipTool] The central record of %1 cannot be read").arg(entryName.path));
            return Step::Stop;
        }
        // Worked out only for those who are told of the entry.
        ZipEntryInfo info;
        if (m_delegate || m_progress)
            info = makeInfo(facts, entryName.decoded, isDirectory, isLink);

        if (m_delegate && m_delegate->shouldUnzipFile
            && !m_delegate->shouldUnzipFile(index, m_total, m_path, info))
            return Step::Refused;
        if (m_delegate && m_delegate->willUnzipFile)
            m_delegate->willUnzipFile(index, m_total, m_path, info);
        m_bytesRead += facts.record.compressedSize;
        if (m_delegate && m_delegate->progressEvent)
            m_delegate->progressEvent(m_bytesRead, quint64(m_archiveSize));

        if (entryName.isMacResource)
            return Step::Next;

        const QString& name = entryName.path;
        if (name.isEmpty()) {
            if (isDirectory) {
                // "./" and the like: the destination itself, which exists.
                reportEntry(index, info, QStringLiteral("."), m_dest);
            } else {
                // An empty name, or one of slashes alone: left out, as
                // unzip leaves it out, never written under a made-up name.
                logLine(QStringLiteral("[ZipTool] Skipped an entry whose name \"%1\" names no file")
                            .arg(entryName.decoded));
            }
            return Step::Next;
        }
        const QByteArray relative = fsPath(name);
        const QByteArray fullPath = m_dest + '/' + relative;
        if (const int err = ZipOutputFolders::checkName(relative)) {
            fail(forEntry(ZipError::posix(err), name), QStringLiteral("[ZipTool] Error: %1").arg(errnoText(err)));
            return Step::Stop;
        }

        if (!supersedePendingLink(relative))
            return Step::Next;
        int folder = -1; // the entry's folder, or the folder entry itself
        if (!ensureFolder(isDirectory ? relative : parentOf(relative), name, &folder))
            return Step::Stop;
        if (m_preserve && isDirectory) {
            const ZipEntryIndex::Record& record = m_entries->index().record(index);
            std::optional<struct timespec> modified;
            if (facts.modified)
                modified = timespec{time_t(*facts.modified), 0};
            m_folders.note(relative, modified, ZipOutputFolders::storedMode(record.host, record.externalAttributes));
        }

        const QByteArray leaf = leafOf(relative);
        struct stat st;
        if (!isDirectory && !m_overwrite && ::fstatat(folder, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return Step::Next; // an existing item stays untouched

        if (isLink) {
            // Refused before anything is read when it is longer than the
            // system takes, as symlink() would refuse it.
            if (facts.record.uncompressedSize > quint64(kLongestLinkText)) {
                fail(forEntry(ZipError::posix(ENAMETOOLONG), name),
                     QStringLiteral("[ZipTool] %1: the link's text is longer than %2 bytes (%3)")
                         .arg(name)
                         .arg(kLongestLinkText)
                         .arg(errnoText(ENAMETOOLONG)));
                return Step::Stop;
            }
            // A link's text is its data, read as any file's (decrypted,
            // inflated, checked), up to its first NUL byte.
            QByteArray text;
            const bool read = readEntryData(index, name, [&](const char* bytes, size_t size) {
                text.append(bytes, qsizetype(size));
                return true;
            });
            if (!read)
                return Step::Stop;
            if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
                text.truncate(nul);
            // Made, and judged, once every other entry is in place.
            m_pendingLinks.insert(relative, qsizetype(m_links.size()));
            m_links.push_back({fullPath, parentOf(relative), leaf, text, name});
        } else if (!isDirectory) {
            const Step step = extractFile(facts, index, folder, relative, name);
            if (step != Step::Next)
                return step;
        }

        reportEntry(index, info, name, fullPath);
        return Step::Next;
    }

    void reportEntry(qint64 index, const ZipEntryInfo& info, const QString& name, const QByteArray& fullPath)
    {
        if (m_delegate && m_delegate->didUnzipFile)
            m_delegate->didUnzipFile(index, m_total, m_path, info);
        else if (m_delegate && m_delegate->didUnzipFileAtPath)
            m_delegate->didUnzipFileAtPath(index, m_total, m_path, fromFs(fullPath));
        if (!m_progress)
            return;
        if (!m_share) {
            m_progress(name, info, index, m_total);
            return;
        }
        // Lanes finish entries out of archive order: count them as they come.
        std::lock_guard lock(m_share->progressMutex);
        m_progress(name, info, m_share->reported++, m_total);
    }

    // Creates the output file `leaf` in `folder` without following links; a
    // file or link already there is replaced when overwriting (so nothing
    // outside is written through it).
    int createOutput(int folder, const QByteArray& leaf, bool& skipped)
    {
        skipped = false;
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(folder, leaf.constData(), flags, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        if (!m_overwrite) {
            skipped = true;
            return -1;
        }
        struct stat st;
        if (::fstatat(folder, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (::unlinkat(folder, leaf.constData(), 0) != 0 && errno != ENOENT)
            return -1;
        return ::openat(folder, leaf.constData(), flags, 0666);
    }

    // Records why entry `index` (written as `name`) did not read: a wrong
    // password, damage (naming the entry) or a method not read here.
    void readFailed(ZipEntryDataReader::Status status, qint64 index, const QString& name)
    {
        const QString reason = m_reader->message();
        const ReadFault fault =
            readFault(status, m_reader->cipher(), m_entries->fd(), m_entries->index(), index, m_passwordBytes);
        if (fault != ReadFault::Damaged) {
            ZipError error =
                ZipError::zip(ZipToolErrorFailedOpenFileInZip, QStringLiteral("failed to open file in zip file"));
            error.passwordRefused = fault == ReadFault::WrongPassword;
            fail(forEntry(error, name), QStringLiteral("[ZipTool] %1: %2").arg(name, reason));
            return;
        }
        if (status == ZipEntryDataReader::Status::ChecksumMismatch)
            fail(damage(ZipToolErrorFileInfoNotLoadable, QStringLiteral("crc check failed for file"), name),
                 QStringLiteral("[ZipTool] %1: %2").arg(name, reason));
        else
            fail(damage(ZipToolErrorFileContentNotReadable, QStringLiteral("failed to read contents of file entry"),
                        name),
                 QStringLiteral("[ZipTool] Failed to read %1: %2").arg(name, reason));
    }

    // Reads the data of entry `index` block by block into `take`, which
    // returns false to end the read (having recorded why). False when the
    // data cannot be read (the failure recorded, naming the entry) or `take`
    // ended it.
    template <typename Take>
    bool readEntryData(qint64 index, const QString& name, Take&& take)
    {
        m_reader->open(m_entries->fd(), m_entries->index(), index);
        for (;;) {
            const char* data = nullptr;
            size_t size = 0;
            const ZipEntryDataReader::Status status = m_reader->next(&data, &size);
            if (status == ZipEntryDataReader::Status::End)
                return true;
            if (status != ZipEntryDataReader::Status::Data) {
                readFailed(status, index, name);
                return false;
            }
            if (size > 0 && !take(data, size))
                return false;
        }
    }

    // Writes file entry `index` as `relative`, in `folder` (its folder, open).
    Step extractFile(const ZipEntryFacts& facts, qint64 index, int folder, const QByteArray& relative,
                     const QString& name)
    {
        const QByteArray leaf = leafOf(relative);
        bool skipped = false;
        const int fd = createOutput(folder, leaf, skipped);
        if (skipped)
            return Step::Next;
        if (fd < 0) {
            // A folder or a file in the way of the entry's name among them.
            const ZipError error = forEntry(ZipError::posix(errno), name);
            fail(error, QStringLiteral("[ZipTool] Failed to open file on unzipping.(%1)").arg(error.description));
            return Step::Stop;
        }
        bool ok = readEntryData(index, name, [&](const char* bytes, size_t left) {
            while (left > 0) {
                const ssize_t n = ::write(fd, bytes, left);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    writeFailed(n < 0 ? errno : ENOSPC, name);
                    return false;
                }
                bytes += n;
                left -= size_t(n);
            }
            return true;
        });
        if (ok && m_preserve) {
            if (facts.modified) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(*facts.modified), 0}};
                if (::futimens(fd, times) != 0)
                    logLine(QStringLiteral("[ZipTool] Failed to set attributes - whilst setting modification date"));
            }
            // Owner read and write always; setuid, setgid and sticky never; the
            // process's umask applies, so a 0666 entry is not restored world-writable.
            const mode_t mode = ((facts.permissions(false) & 0777) | 0600) & ~mode_t(processUmask());
            if (::fchmod(fd, mode) != 0)
                logLine(QStringLiteral("[ZipTool] Failed to set attributes - whilst setting permissions"));
        }
        // On a journalled file system each file is written out as the lane
        // goes on and waited for later; elsewhere the flush at the end writes
        // everything at once, and starting each file early only costs CPU.
        if (ok && m_durable && m_durable->settlesFiles())
            DurableWrites::startWriteBack(fd);
        if (::close(fd) != 0 && ok) {
            writeFailed(errno, name);
            ok = false;
        }
        if (!ok) {
            ::unlinkat(folder, leaf.constData(), 0); // never leave a partial file behind
            return Step::Stop;
        }
        if (m_durable && m_durable->settlesFiles()) {
            // Waited for a while later, when its write-out has most likely
            // ended, so the list stays short however many files there are.
            m_written.push_back(relative);
            if (m_written.size() > kFilesWritingOut && !settleFiles(m_written.size() - kFilesWritingOut))
                return Step::Stop;
        }
        if (m_nested > 0 && name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            const QByteArray fullPath = m_dest + '/' + relative;
            const QString nestedPath = fromFs(fullPath);
            if (ZipTool::unzipFileAtPath(nestedPath, QFileInfo(nestedPath).absolutePath(), m_preserve, m_overwrite,
                                         m_validWithin, m_nested - 1, m_password, nullptr, nullptr,
                                         UnzipProgressHandler(), UnzipCompletionHandler()))
                ::unlink(fullPath.constData());
        }
        return Step::Next;
    }

    // Waits until the first `count` files of m_written (all by default) are
    // written out.
    bool settleFiles(size_t count = size_t(-1))
    {
        for (; count > 0 && !m_written.empty(); --count) {
            const QByteArray relative = std::move(m_written.front());
            m_written.pop_front();
            int folder = -1;
            const int fd = m_folders.open(parentOf(relative), &folder, /*create=*/false) == 0
                ? ::openat(folder, leafOf(relative).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                : -1;
            const bool ok = fd >= 0 && m_durable->settleFile(fd);
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            if (!ok) {
                writeFailed(err, fromFs(relative));
                return false;
            }
        }
        return true;
    }

    void writeFailed(int err, const QString& entry)
    {
        const QString message = QStringLiteral("Failed to write file (check your free space)");
        logLine(QStringLiteral("[ZipTool] Failed to write: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
        fail(forEntry(ZipError::zip(ZipToolErrorFailedToWriteFile, message), entry),
             QStringLiteral("[ZipTool] %1").arg(message));
    }

    // Makes the links, once every other entry is in place, then judges each
    // on the finished tree: one that leads outside the allowed folder,
    // directly or through other links, is removed and fails its entry.
    bool makeLinks()
    {
        std::vector<const PendingLink*> made;
        bool ok = true;
        for (const PendingLink& link : m_links) {
            if (link.superseded)
                continue;
            int folder = -1;
            if (!ensureFolder(link.parent, link.name, &folder))
                return false;
            struct stat st;
            const char* leaf = link.leaf.constData();
            if (m_overwrite && ::fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0
                && ::unlinkat(folder, leaf, 0) != 0) {
                const QString message =
                    QStringLiteral("Failed to delete existing symbolic link at \"%1\"").arg(fromFs(link.path));
                fail(forEntry(ZipError::zip(errno, message), link.name), QStringLiteral("[ZipTool] %1").arg(message));
                ok = false;
            }
            if (ok && ::symlinkat(link.text.constData(), folder, leaf) != 0) {
                const int err = errno;
                const QString message =
                    QStringLiteral("Failed to create symbolic link at \"%1\" to \"%2\" - symlink() error code: %3")
                        .arg(fromFs(link.path), shownText(link.text))
                        .arg(err);
                fail(forEntry(ZipError::posix(-1, message), link.name), QStringLiteral("[ZipTool] %1").arg(message));
                ok = false;
            } else if (ok) {
                made.push_back(&link);
            }
            if (!ok)
                break;
        }
        if (m_validWithin.isEmpty() || made.empty())
            return ok;
        ZipLinkJudge judge(m_dest, fsPath(QFileInfo(m_validWithin).absoluteFilePath()));
        if (!judge.ready()) {
            const ZipError error = ZipError::posix(ELOOP);
            fail(error, QStringLiteral("[ZipTool] Error: %1").arg(error.description));
            return false;
        }
        for (const PendingLink* link : made) {
            if (!judge.leadsOutside(link->parent, link->text))
                continue;
            int open = -1;
            if (m_folders.open(link->parent, &open, /*create=*/false) == 0)
                ::unlinkat(open, link->leaf.constData(), 0);
            const QString message = escapeMessage(link->name, link->text);
            fail(forEntry(ZipError::zip(ZipToolErrorSymlinkEscapesTargetDirectory, message), link->name),
                 QStringLiteral("[ZipTool] %1").arg(message));
            ok = false;
        }
        return ok;
    }

    const QString m_path;
    const QString m_destination;
    const bool m_preserve;
    const bool m_overwrite;
    const QString m_validWithin;
    const int m_nested;
    const QString m_password;
    ZipToolUnzipDelegate* const m_delegate;
    const UnzipProgressHandler& m_progress;
    // Set: each file's write-out starts once it is written and, where the
    // file system asks for it, is waited for when the lane is done; the
    // caller's flush (SwapJournal::commit) then puts everything on disk.
    const DurableWrites* const m_durable;

    const QByteArray m_passwordBytes = m_password.toUtf8();
    std::unique_ptr<ZipEntryDataReader> m_reader; // this lane's, while it reads
    std::shared_ptr<const ZipArchiveEntries> m_entries; // shared by the lanes
    qint64 m_total = 0;
    qint64 m_archiveSize = 0;
    quint64 m_bytesRead = 0; // compressed bytes of the entries met so far
    QByteArray m_dest;
    ZipOutputFolders m_folders;
    std::vector<PendingLink> m_links;
    QHash<QByteArray, qsizetype> m_pendingLinks; // relative path -> its link in m_links
    std::deque<QByteArray> m_written; // files whose write-out is yet to be waited for, oldest first
    ZipError m_error;
    bool m_refused = false;
    LaneShare* m_share = nullptr; // null: the only lane
    int m_lane = 0;
};

} // namespace

namespace {

bool extract(const QString& path, const QString& destination, bool preserveAttributes, bool overwrite,
             const QString& symlinksValidWithin, int nestedZipLevel, const QString& password, ZipError* error,
             ZipToolUnzipDelegate* delegate, const UnzipProgressHandler& progressHandler,
             const UnzipCompletionHandler& completionHandler, bool durable)
{
    if (error)
        *error = ZipError();
    ZipError outcome;
    bool reportPath = false;
    bool result;
    {
        std::optional<DurableWrites> durableWrites;
        if (durable) // the destination is made by the extraction: its parent is on the same file system
            durableWrites.emplace(fsPath(QFileInfo(QFileInfo(destination).absoluteFilePath()).absolutePath()));
        Extraction extraction(path, destination, preserveAttributes, overwrite, symlinksValidWithin,
                              nestedZipLevel, password, delegate, progressHandler,
                              durableWrites ? &*durableWrites : nullptr);
        result = extraction.run(outcome, reportPath);
    }
    if (error)
        *error = outcome;
    if (completionHandler)
        completionHandler(reportPath ? path : QString(), result, outcome);
    return result;
}

} // namespace

bool ZipTool::unzipFileAtPath(const QString& path, const QString& destination, bool preserveAttributes,
                              bool overwrite, const QString& symlinksValidWithin, int nestedZipLevel,
                              const QString& password, ZipError* error, ZipToolUnzipDelegate* delegate,
                              const UnzipProgressHandler& progressHandler,
                              const UnzipCompletionHandler& completionHandler)
{
    return extract(path, destination, preserveAttributes, overwrite, symlinksValidWithin, nestedZipLevel, password,
                   error, delegate, progressHandler, completionHandler, /*durable=*/false);
}

bool ZipTool::unzipFileAtPathDurably(const QString& path, const QString& destination, const QString& password,
                                         ZipError* error, const UnzipProgressHandler& progressHandler)
{
    return extract(path, destination, /*preserveAttributes=*/true, /*overwrite=*/true, destination,
                   /*nestedZipLevel=*/0, password, error, nullptr, progressHandler, {}, /*durable=*/true);
}

} // namespace wisp
