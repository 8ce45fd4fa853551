/*
 * Finds the newest modification time in a folder tree, within limits on depth and number of
 * entries. latestModificationDate starts from the folder's own time and hands the open folder to
 * ChangeWalk, whose recursion shares one entry counter and one running maximum. Links below the
 * starting folder are not followed, and entries that cannot be read are passed over. The name
 * lists at the end give the folders the walk leaves out and a set of source extensions that fits
 * its filter.
 */
#include "store/ProjectChangeScan.h"

#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

namespace {

qint64 modificationMs(const struct stat& st)
{
    // Fractions of a millisecond are cut off: 12 s and 345,678,901 ns give 12,345.
    return qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1'000'000;
}

// One walk: a pre-order, depth-first enumeration in name order, so the entry
// bound always cuts the same entries off.
class ChangeWalk {
public:
    // The extension set is borrowed and must outlive the walk; a null or empty one lets files of
    // each kind count.
    ChangeWalk(int maxDepth, int maxFiles, const QSet<QString>* extensions)
        : m_maxDepth(maxDepth), m_maxFiles(maxFiles), m_extensions(extensions)
    {
    }

    std::optional<qint64> latest;

    // Walks the open directory `fd` (taking ownership) whose entries are at `level`.
    // Returns false once the entry bound is reached, which ends the walk.
    bool walk(int fd, int level)
    {
        DIR* dir = fdopendir(fd);
        if (!dir) {
            ::close(fd);
            // fdopendir takes over the descriptor only on success, hence the close by hand.
            // Returning true lets the walk go on with the next entry.
            return true;
        }
        // readdir promises no order, so the names are collected and sorted by bytes first.
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') // ".", ".." and hidden entries
                continue;
            names.emplace_back(entry->d_name);
        }
        std::sort(names.begin(), names.end());

        bool goOn = true;
        for (const std::string& name : names) {
            // Skipped folders and filtered files use up the bound too. With a bound of 3 and
            // entries a, b, c and d, the walk ends at d.
            if (m_examined >= m_maxFiles) {
                goOn = false;
                break;
            }
            ++m_examined;
            struct stat st {};
            // Describes a link itself, not its target, so a link to a folder is handled below like
            // a file.
            if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // unreadable: examined, gives nothing
            const QString qname = QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
            if (S_ISDIR(st.st_mode)) {
                // Levels count from 1, so a depth of 1 covers the direct entries only. A
                // subfolder's own time is not used, just those of the files in it.
                if (skippedScanDirectories().contains(qname) || level >= m_maxDepth)
                    continue;
                const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0)
                    continue;
                // The stop is passed up through each level by break, not return, so that every
                // open directory still reaches closedir.
                if (!walk(child, level + 1)) {
                    goOn = false;
                    break;
                }
                continue;
            }
            if (m_extensions && !m_extensions->isEmpty()) {
                const qsizetype dot = qname.lastIndexOf(QLatin1Char('.'));
                // "Main.CPP" gives "cpp", and "Makefile" gives an empty extension. The set has to
                // hold lower-case names without the dot.
                const QString extension = dot > 0 ? qname.mid(dot + 1).toLower() : QString();
                if (!m_extensions->contains(extension))
                    continue;
            }
            const qint64 ms = modificationMs(st);
            if (!latest || ms > *latest)
                latest = ms;
        }
        closedir(dir);
        return goOn;
    }

private:
    int m_maxDepth;
    int m_maxFiles;
    const QSet<QString>* m_extensions;
    int m_examined = 0;
};

} // namespace

std::optional<QDateTime> latestModificationDate(const QString& folder, int maxDepth, int maxFiles,
                                                const std::optional<QSet<QString>>& extensions)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(folder);

    ChangeWalk walk(maxDepth, maxFiles, extensions ? &*extensions : nullptr);
    struct stat st {};
    // stat and the open below follow links, so a starting folder that is itself a link is scanned.
    if (::stat(path.constData(), &st) == 0)
        walk.latest = modificationMs(st);

    // With either limit at 0, the result is the folder's own time.
    if (maxDepth >= 1 && maxFiles >= 1) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            walk.walk(fd, 1);
    }
    if (!walk.latest)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*walk.latest, QTimeZone::utc());
}

const QSet<QString>& skippedScanDirectories()
{
    // Compared exactly and with case, at each level below the starting folder, whose own name is
    // not checked.
    static const QSet<QString> names = {
        QStringLiteral(".git"), QStringLiteral(".svn"), QStringLiteral(".hg"), QStringLiteral("Pods"),
        QStringLiteral("Carthage"), QStringLiteral("node_modules"), QStringLiteral(".build"),
        QStringLiteral("DerivedData"),
    };
    return names;
}

const QStringList& sourceFileExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("swift"), QStringLiteral("m"), QStringLiteral("mm"), QStringLiteral("h"),
        QStringLiteral("hpp"), QStringLiteral("c"), QStringLiteral("cc"), QStringLiteral("cpp"),
        QStringLiteral("js"), QStringLiteral("jsx"), QStringLiteral("ts"), QStringLiteral("tsx"),
        QStringLiteral("vue"), QStringLiteral("svelte"), QStringLiteral("css"), QStringLiteral("scss"),
        QStringLiteral("less"), QStringLiteral("html"), QStringLiteral("json"), QStringLiteral("java"),
        QStringLiteral("kt"), QStringLiteral("kts"), QStringLiteral("groovy"), QStringLiteral("py"),
        QStringLiteral("rb"), QStringLiteral("go"), QStringLiteral("rs"), QStringLiteral("php"),
        QStringLiteral("cs"), QStringLiteral("fs"), QStringLiteral("dart"), QStringLiteral("yaml"),
        QStringLiteral("yml"), QStringLiteral("toml"), QStringLiteral("ini"), QStringLiteral("gradle"),
        QStringLiteral("settings"), QStringLiteral("plist"), QStringLiteral("xml"), QStringLiteral("md"),
    };
    return extensions;
}

const QSet<QString>& sourceFileExtensionSet()
{
    // Built from the list on first use, so the two cannot differ.
    static const QSet<QString> set(sourceFileExtensions().cbegin(), sourceFileExtensions().cend());
    return set;
}

} // namespace wisp
