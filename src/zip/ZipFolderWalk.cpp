// Writing a folder tree into a zip archive: the walk over the tree and the
// folder form of ZipTool that drives it, on one writer or on several lanes.
#include "zip/ZipEntryWriter.h"
#include "util/LogLine.h"
#include "zip/ZipParallelEntries.h"
#include "zip/ZipSupport.h"
#include "zip/ZipTool.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace wisp {

using namespace zipsupport;

namespace {

// Walks a folder tree in sorted pre-order. Run once to count the items and once
// to write them, so memory stays bounded by the depth and the largest folder.
class FolderWalk {
public:
    enum class Kind { File, Folder, Link };
    // The name is the raw bytes from the listing, so the path built from it reaches the same file
    // even where decoding to text would change it. The kind is the one after links are resolved: a
    // followed link to a folder is a Folder here.
    struct Child {
        QByteArray name;
        Kind kind;
    };

    // The filter and the progress handler are kept as references, so both must outlive the walk.
    FolderWalk(EntryWriter* writer, const QByteArray& root, const QString& namePrefix, bool keepSymlinks,
               const ZipEntryFilter& filter, int level, const QString& password, bool aes,
               const ZipProgressHandler& progress)
        : m_writer(writer), m_root(root), m_prefix(namePrefix), m_keepSymlinks(keepSymlinks), m_filter(filter),
          m_level(level), m_password(password), m_aes(aes), m_progress(progress)
    {
    }

    // Dry run over the same listing and filter, writing and logging nothing. The root is not
    // counted: a root holding a.txt and sub/b.txt gives 3, for a.txt, sub and b.txt. The filter is
    // asked again in the writing pass, so it should answer the same both times.
    quint64 count()
    {
        m_counting = true;
        m_count = 0;
        seedAncestors();
        walk(m_root, QString(), false);
        return m_count;
    }

    // Writes every item; false when one failed (the walk goes on unless the
    // archive itself can no longer be completed).
    bool write(quint64 total)
    {
        m_counting = false;
        m_total = total;
        m_done = 0;
        m_ok = true;
        seedAncestors();
        walk(m_root, QString(), false);
        return m_ok && !m_writer->damaged;
    }

    // Hands the entries to several lanes; their progress is reported as they
    // are written.
    void setParallel(ParallelEntries* parallel) { m_parallel = parallel; }

    void reportItem()
    {
        ++m_done;
        // The tree may have grown since it was counted, so the total never falls below the items
        // done: after a count of 5, a sixth item reports 6 of 6.
        if (m_progress)
            m_progress(m_done, std::max(m_total, m_done));
    }

private:
    QString entryName(const QString& relative) const { return m_prefix + relative; }

    // The folders above the root (its real path's parents, up to "/"): a link
    // to one of them holds the root itself, so following it would archive the
    // whole folder again (a link to "/" or ".." would take in the disk or the
    // neighbouring projects). They count as ancestors of every item.
    void seedAncestors()
    {
        m_ancestors.clear();
        // The real path is needed because a root reached through a link has other parents than its
        // spelling suggests. With a null buffer realpath allocates the result, which is why it is
        // freed below.
        char* real = ::realpath(m_root.constData(), nullptr);
        if (!real)
            return;
        QByteArray path(real);
        std::free(real);
        // For /home/u/proj this records /home/u, /home and /, then ends. The root itself is left
        // out, since walk() adds it when it goes through its children.
        for (;;) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash < 0 || path == "/")
                break;
            path.truncate(slash == 0 ? 1 : slash);
            struct stat st;
            if (::stat(path.constData(), &st) == 0)
                m_ancestors.emplace_back(st.st_dev, st.st_ino);
        }
        m_outerAncestors = m_ancestors.size();
    }

    // A single failed item only clears m_ok and does not stop the walk. The counting pass never
    // stops early.
    bool stopped() const { return !m_counting && (m_writer->damaged || (m_parallel && m_parallel->failed())); }

    // Lists one folder into `children` (sorted); false when it cannot be listed.
    bool list(const QByteArray& folder, const QString& relative, std::vector<Child>& children,
              struct stat& folderStat)
    {
        DIR* dir = openFolderForListing(folder.constData());
        if (!dir) {
            // Problems are logged in the writing pass only, or each would appear twice.
            if (!m_counting)
                logLine(QStringLiteral("[ZipTool] Failed to list folder %1: %2").arg(fromFs(folder), errnoText(errno)));
            return false;
        }
        // The descriptor belongs to `dir` and is closed with it. Asking it rather than the path
        // describes the very folder being listed, and it must happen before the loop, which
        // compares link targets with the result.
        const int dfd = ::dirfd(dir);
        ::fstat(dfd, &folderStat);
        bool ok = true;
        for (;;) {
            // readdir returns null both at the end and on an error; only an errno cleared
            // beforehand tells them apart.
            errno = 0;
            struct dirent* item = ::readdir(dir);
            if (!item) {
                if (errno != 0) {
                    if (!m_counting)
                        logLine(QStringLiteral("[ZipTool] Failed to list folder %1: %2")
                                .arg(fromFs(folder), errnoText(errno)));
                    // The children read so far stay in the list and are still walked, but the
                    // false result makes the whole write fail.
                    ok = false;
                }
                break;
            }
            const char* name = item->d_name;
            // Skips exactly "." and ".."; names such as ".git" or "..x" are kept.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            unsigned char type = item->d_type;
            struct stat st;
            // Some file systems do not give the type with the name, so it is looked up without
            // following links.
            if (type == DT_UNKNOWN) {
                if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue; // vanished
                // DT_FIFO stands in for everything else here; it matches none of the branches
                // below and so ends as Special.
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
                                                                                                        : DT_FIFO;
            }
            enum { Keep, Dangling, Special, Cycle, Outer } verdict = Keep;
            Kind kind = Kind::File;
            if (type == DT_REG) {
                kind = Kind::File;
            } else if (type == DT_DIR) {
                kind = Kind::Folder;
            } else if (type == DT_LNK && m_keepSymlinks) {
                // The target is not looked at, so a dangling link is kept as a link too.
                kind = Kind::Link;
            } else if (type == DT_LNK) {
                // Followed, as zip -r does.
                if (::fstatat(dfd, name, &st, 0) != 0) {
                    verdict = Dangling;
                } else if (S_ISDIR(st.st_mode)) {
                    kind = Kind::Folder;
                    // Folders are compared by device and inode, as one folder can be reached by
                    // many paths. With root /a/b, while listing /a/b/c, a link to /a is Outer and
                    // one to /a/b is Cycle. A link to a folder outside this chain is followed,
                    // even if that folder is also archived elsewhere.
                    for (size_t i = 0; i < m_ancestors.size(); ++i)
                        if (m_ancestors[i].first == st.st_dev && m_ancestors[i].second == st.st_ino)
                            verdict = i < m_outerAncestors ? Outer : Cycle;
                    // The folder being listed is not among the ancestors yet, since walk() adds it
                    // only after this listing, so a link to it needs its own check.
                    if (st.st_dev == folderStat.st_dev && st.st_ino == folderStat.st_ino)
                        verdict = Cycle;
                } else if (S_ISREG(st.st_mode)) {
                    kind = Kind::File;
                } else {
                    verdict = Special;
                }
            } else {
                verdict = Special;
            }
            const QByteArray nameBytes(name);
            // The filter is asked before the verdict is acted on, so an item it rejects is dropped
            // without a log line. It sees the path relative to the root, without the archive
            // prefix.
            if (m_filter) {
                const QString childRelative = relative.isEmpty()
                    ? fromFs(nameBytes)
                    : relative + QLatin1Char('/') + fromFs(nameBytes);
                // Rejecting a folder drops everything below it, because it never becomes a child
                // to walk into.
                if (!m_filter(childRelative, verdict == Keep && kind == Kind::Folder))
                    continue;
            }
            // Skipping such an item is not a failure: the result of the write is left as it was.
            if (verdict != Keep) {
                if (!m_counting) {
                    const QString full = fromFs(folder + '/' + nameBytes);
                    if (verdict == Dangling)
                        logLine(QStringLiteral("[ZipTool] Skipping dangling symbolic link: %1").arg(full));
                    else if (verdict == Cycle)
                        logLine(QStringLiteral("[ZipTool] Skipping %1: the link leads back into a folder being archived")
                                .arg(full));
                    else if (verdict == Outer)
                        logLine(QStringLiteral("[ZipTool] Skipping %1: the link leads to a folder that holds the folder "
                                           "being archived")
                                .arg(full));
                    else
                        logLine(QStringLiteral("[ZipTool] Skipping %1: not a regular file, folder or symbolic link")
                                .arg(full));
                }
                continue;
            }
            children.push_back({nameBytes, kind});
        }
        ::closedir(dir);
        // Sorted by bytes, not by language rules, so "B" comes before "a". The order of entries
        // then does not depend on the order the file system returns.
        std::sort(children.begin(), children.end(),
                  [](const Child& l, const Child& r) { return l.name < r.name; });
        return ok;
    }

    // One folder: `isItem` when it is an item of the walk (everything but the root).
    void walk(const QByteArray& folder, const QString& relative, bool isItem)
    {
        // list() closes the folder before the walk goes deeper, so a deep tree does not hold one
        // open descriptor per level.
        std::vector<Child> children;
        struct stat folderStat {};
        const bool listed = list(folder, relative, children, folderStat);
        if (!listed && !m_counting)
            m_ok = false;
        if (isItem) {
            if (m_counting) {
                ++m_count;
            } else if (m_parallel) {
                // Only a folder left with no children gets an entry of its own, including one
                // whose items were all filtered out or skipped; others are implied by their
                // children's names. One that could not be listed gets none. The folder is
                // submitted in either case, because the count included it.
                m_parallel->submit(listed && children.empty() ? ParallelEntries::Kind::Folder
                                                               : ParallelEntries::Kind::None,
                                   folder, entryName(relative));
                if (stopped())
                    return;
            } else {
                if (listed && children.empty()
                    && !m_writer->writeFolder(folder, entryName(relative)))
                    m_ok = false;
                if (stopped())
                    return;
                reportItem();
            }
        }
        if (children.empty())
            return;
        // Reached only with children, so the listing did fill in folderStat. It must be pushed
        // before the recursion for links further down to be recognised as cycles.
        m_ancestors.emplace_back(folderStat.st_dev, folderStat.st_ino);
        for (const Child& child : children) {
            // Avoids a double slash when the root is "/".
            const QByteArray path = folder == "/" ? "/" + child.name : folder + '/' + child.name;
            const QString childRelative = relative.isEmpty()
                ? fromFs(child.name)
                : relative + QLatin1Char('/') + fromFs(child.name);
            if (child.kind == Kind::Folder) {
                walk(path, childRelative, true);
            } else if (m_counting) {
                ++m_count;
            } else if (m_parallel) {
                m_parallel->submit(child.kind == Kind::Link ? ParallelEntries::Kind::Link : ParallelEntries::Kind::File,
                                   path, entryName(childRelative));
            } else {
                // A skipped file is neither a failure nor progress, so the items done may end
                // below the total.
                bool counted = true;
                if (child.kind == Kind::Link) {
                    if (!m_writer->writeLink(path, entryName(childRelative), m_level, m_password, m_aes))
                        m_ok = false;
                } else {
                    const EntryWriter::Outcome outcome =
                        m_writer->writeFile(path, entryName(childRelative), m_level, m_password, m_aes);
                    if (outcome == EntryWriter::Outcome::Failed)
                        m_ok = false;
                    counted = outcome != EntryWriter::Outcome::Skipped;
                }
                // Checked before reporting, so the item that damaged the archive is not reported
                // as done. An ordinary failed item still is.
                if (stopped())
                    break;
                if (counted)
                    reportItem();
            }
            // Needed for the folder and lane branches, which do not check for themselves. It
            // breaks rather than returns so that the ancestor pushed above is still popped.
            if (stopped())
                break;
        }
        m_ancestors.pop_back();
    }

    EntryWriter* m_writer;
    QByteArray m_root;
    QString m_prefix;
    bool m_keepSymlinks;
    const ZipEntryFilter& m_filter;
    int m_level;
    QString m_password;
    bool m_aes;
    const ZipProgressHandler& m_progress;

    bool m_counting = true;
    quint64 m_count = 0;
    quint64 m_total = 0;
    quint64 m_done = 0;
    bool m_ok = true;
    ParallelEntries* m_parallel = nullptr;
    // Used as a stack of device and inode pairs: the folders above the root first, then those from
    // the root down to the one whose children are being walked.
    std::vector<std::pair<dev_t, ino_t>> m_ancestors;
    size_t m_outerAncestors = 0; // the first ones: the folders above the root
};

} // namespace

// Counts the tree, then writes it, and returns true only if the walk succeeded and the archive
// closed properly. Skipped items do not make it false.
bool ZipTool::createZipFileAtPath(const QString& path, const QString& directoryPath, bool keepParentDirectory,
                                  int compressionLevel, const QString& password, bool aes,
                                  const ZipProgressHandler& progressHandler, bool keepSymlinks,
                                  const ZipEntryFilter& filter)
{
    const Utf8LocaleScope utf8Scope;
    ZipTool zip(path);
    if (!zip.open())
        return false;
    EntryWriter* writer = zip.m_zip.get();

    const QByteArray root = withoutTrailingSlashes(fsPath(directoryPath));
    struct stat st;
    // stat follows links, so a root that is itself a link to a folder is accepted, even when links
    // inside it are kept as links.
    if (root.isEmpty() || ::stat(root.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        logLine(QStringLiteral("[ZipTool] %1 is not a folder").arg(directoryPath));
        return false; // nothing is left at the archive path
    }
    // Made absolute and cleaned first, because "." or "photos/" has no usable last part: "."
    // inside /home/u/photos gives "photos".
    const QString folderName = QFileInfo(QDir::cleanPath(QFileInfo(directoryPath).absoluteFilePath())).fileName();
    const QString prefix = keepParentDirectory ? folderName + QLatin1Char('/') : QString();

    FolderWalk walk(writer, root, prefix, keepSymlinks, filter, compressionLevel, password, aes, progressHandler);
    const quint64 total = walk.count();
    const int lanes = laneCountFor(total);
    if (lanes > 1) {
        // The callback holds a reference to `walk`, which is declared earlier and so outlives the
        // lanes.
        auto parallel = std::make_unique<ParallelEntries>(writer, lanes, compressionLevel, password, aes,
                                                          [&walk] { walk.reportItem(); });
        if (!parallel->begin())
            return false;
        walk.setParallel(parallel.get());
        const bool walked = walk.write(total);
        // finish() is called even after a failed walk and is told the outcome; `walked` is tested
        // again so that such a failure still gives false.
        if (!parallel->finish(walked) || !walked)
            return false;
        return zip.close();
    }
    if (!writer->start(compressionLevel, password, aes))
        return false;
    bool ok;
    if (total == 0 && keepParentDirectory) {
        // An empty folder kept under its own name: one folder entry.
        ok = walk.write(1); // lists the folder: an unreadable one fails
        // The root is not an item of the walk, so its entry is written here. The write stands
        // before `&& ok` so that it runs whatever the listing gave.
        ok = writer->writeFolder(root, folderName) && ok;
        walk.reportItem();
    } else {
        // An empty folder without its own name also comes here and gives an archive with no
        // entries.
        ok = walk.write(total);
    }
    if (!ok)
        return false; // the unfinished archive is discarded with `zip`
    return zip.close();
}

} // namespace wisp
