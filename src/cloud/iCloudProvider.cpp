/*
 * Copies archives into a local folder that stands for iCloud Drive. An upload checks that folder
 * on the calling thread, then a background job checks the target path, makes the folders, copies
 * and compares sizes; progress and result are posted back. The bytes go into a hidden temporary
 * file beside the target, which is renamed over it at the end, so an aborted copy leaves the old
 * file in place. Temporary names follow a fixed pattern, by which removeInterruptedCopies
 * recognises leftovers. The folder is asked for anew at each sign-in and upload.
 */
#include "cloud/iCloudProvider.h"

#include "util/LogLine.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "util/BackgroundWorker.h"
#include "util/FileNameFit.h"
#include "util/ThreadHandoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

QString ICloudDriveFolder::path()
{
    // An unset key and a stored empty text look alike to callers: both give an empty path.
    return UserDefaults::standard().string(QString::fromLatin1(settingsKey)).value_or(QString());
}

void ICloudDriveFolder::setPath(const QString& path)
{
    // Clearing removes the key, so path() falls back to its empty default.
    if (path.isEmpty())
        UserDefaults::standard().remove(QString::fromLatin1(settingsKey));
    else
        UserDefaults::standard().set(QString::fromLatin1(settingsKey), path);
}

namespace {

const char* const kUnavailableLine = "iCloud Drive unavailable, please ensure you are logged into iCloud account";

bool isFolder(const QString& path)
{
    // isDir() follows links, so a link to a folder counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString errnoText()
{
    // Reads errno as it is now, so call it before any other call that may change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The nearest folder of `path` (itself or an ancestor) that exists.
QString deepestExisting(QString path)
{
    // Climbs one parent at a time: if only /c exists, /c/A/B goes to /c/A and then to /c. The root
    // is its own parent, which ends the loop.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

// `path`, with every link resolved, is `realContainer` or lies below it.
bool resolvesInside(const QString& realContainer, const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist, hence the empty tests: a
    // missing path never counts as inside. The added slash keeps /c/Drive2 from passing as a part
    // of /c/Drive.
    const QString real = QFileInfo(path).canonicalFilePath();
    return !realContainer.isEmpty() && !real.isEmpty() &&
           (real == realContainer || real.startsWith(realContainer + QLatin1Char('/')));
}

// What follows the archive's name in a temporary file's: the mark, then
// mkstemp's six letters and digits.
constexpr char kUploadMark[] = ".upload-";
constexpr qsizetype kRandomBytes = 6;
// sizeof counts the closing zero byte, so this is 9 - 1 + 6 = 14.
constexpr qsizetype kTailBytes = qsizetype(sizeof(kUploadMark) - 1) + kRandomBytes;

// The outcome of the worker's part of an upload.
struct CopyOutcome {
    // False by default, so each early `return {}` in the upload job reports a failure.
    bool ok = false;
};

} // namespace

// Without a function of its own the provider reads the folder from the stored setting.
iCloudProvider::iCloudProvider(std::function<QString()> folder, QObject* parent)
    : CloudProviderProtocol(parent), m_folder(folder ? std::move(folder) : [] { return ICloudDriveFolder::path(); })
{
}

// Success means only that a folder is set and exists; the access token is a fixed text. The
// completion goes through a zero timer bound to this object, so it runs after this call has
// returned, and not at all if the object is destroyed before.
void iCloudProvider::authenticate(AuthCompletion done, const SignInOptions&)
{
    const QString container = m_folder();
    AuthResult result;
    if (container.isEmpty()) {
        result = AuthResult::failure(localized(QStringLiteral("icloud_drive_unavailable")));
    } else if (!isFolder(container)) {
        result = AuthResult::failure(localized(QStringLiteral("icloud_drive_directory_not_found")));
    } else {
        result.success = true;
        result.accessToken = QStringLiteral("iCloud");
    }
    QTimer::singleShot(0, this, [result, done = std::move(done)] {
        if (done)
            done(result);
    });
}

// Judges the text alone; upload checks links separately. An absolute path, an empty component, "."
// or "..", or a zero byte, which would cut the name short in system calls, gives an empty result.
// Under /c, "A/b.zip" becomes /c/A/b.zip, while "A//b.zip", "A/" and "../b.zip" are refused.
QString iCloudProvider::destinationPath(const QString& container, const QString& remotePath)
{
    if (container.isEmpty() || remotePath.isEmpty() || remotePath.startsWith(QLatin1Char('/')))
        return {};
    const QStringList parts = remotePath.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QChar(0)))
            return {};
    }
    QString base = QDir::cleanPath(container);
    // cleanPath() drops a trailing slash except for the root "/", where adding another would
    // double it.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + parts.join(QLatin1Char('/'));
}

// Blocks until the copy ends and calls `progress` on the same thread after each piece, with the
// bytes so far and the total. `progress` may be empty and `error` null.
bool iCloudProvider::copyFile(const QString& source, const QString& destination,
                              const std::function<void(qint64, qint64)>& progress, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        return false;
    };
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(QStringLiteral("cannot open ") + source + QStringLiteral(": ") + errnoText());
    struct stat st {};
    // Asked of the open descriptor, so the answer concerns the very file that is read. A folder
    // can be opened for reading too and is refused here.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(source + QStringLiteral(" is not a regular file"));
    }
    // The size at the start is both the total for progress and the count that the copy must reach.
    const qint64 total = st.st_size;

    const QFileInfo destInfo(destination);
    // The temporary file lies in the destination's own folder because rename() cannot move a file
    // to another file system.
    QByteArray temp = QFile::encodeName(destInfo.absolutePath()) + '/' +
                      temporaryNameTemplate(destInfo.fileName(), fileNameLimit(destInfo.absolutePath()));
    // mkostemp writes its chosen characters over the X's in `temp`, so the later unlink and rename
    // use the real name. It creates the file for the owner only; the source's permission bits are
    // set afterwards.
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        // Taken before close(), which may change errno.
        const QString why = errnoText();
        ::close(in);
        return fail(QStringLiteral("cannot create a temporary file beside ") + destination + QStringLiteral(": ") +
                    why);
    }
    ::fchmod(out, st.st_mode & 0777);
    // For use only while both descriptors are open. It reads errno first, because the clean-up
    // calls may overwrite it.
    auto abandon = [&](const QString& what) {
        const QString why = errnoText();
        ::close(in);
        ::close(out);
        ::unlink(temp.constData());
        return fail(what + QStringLiteral(": ") + why);
    };

    constexpr qint64 kPiece = 1 << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), kPiece);
        if (n < 0) {
            // A signal came before any byte was read, so the read is simply repeated.
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("cannot read ") + source);
        }
        if (n == 0)
            break;
        const char* p = buffer.constData();
        qint64 left = n;
        // write() may take fewer bytes than offered. If 1000000 of 1048576 are taken, the loop
        // offers the remaining 48576 again.
        while (left > 0) {
            const ssize_t w = ::write(out, p, static_cast<size_t>(left));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return abandon(QStringLiteral("cannot write ") + destination);
            }
            p += w;
            left -= w;
        }
        copied += n;
        if (progress)
            progress(copied, total);
    }
    if (copied != total) {
        // No call has failed here, so errno is set by hand for the text that `abandon` appends.
        errno = EIO;
        return abandon(source + QStringLiteral(" changed size while it was copied"));
    }
    // Flushed before the rename, so that a crash does not leave the destination's name on a file
    // whose bytes never reached the disk.
    if (::fsync(out) != 0)
        return abandon(QStringLiteral("cannot flush ") + destination);
    ::close(in);
    // close() can still report a failed write. `abandon` is no longer usable at this point,
    // because it would close both descriptors a second time.
    if (::close(out) != 0) {
        const QString why = errnoText();
        ::unlink(temp.constData());
        return fail(QStringLiteral("cannot flush ") + destination + QStringLiteral(": ") + why);
    }
    if (::rename(temp.constData(), QFile::encodeName(destination).constData()) != 0) {
        const QString why = errnoText();
        ::unlink(temp.constData());
        return fail(QStringLiteral("cannot replace ") + destination + QStringLiteral(": ") + why);
    }
    return true;
}

QByteArray iCloudProvider::temporaryNameTemplate(const QString& fileName, int nameMax)
{
    // The dot and the tail are taken off the limit first: with a limit of 255 bytes, 255 - 1 - 14
    // leaves 240 for the stem.
    const QString stem = archiveNameWithin(fileName, nameMax - 1 - int(kTailBytes));
    return '.' + QFile::encodeName(stem) + kUploadMark + QByteArray(kRandomBytes, 'X');
}

bool iCloudProvider::isTemporaryName(const QByteArray& name)
{
    // The shortest name accepted is the dot, ".zip" and the tail: 1 + 4 + 14 = 19 bytes. In
    // ".a.zip.upload-Ab12Cd", 20 bytes long, the stem is the 5 bytes "a.zip", followed by the mark
    // and six letters or digits.
    if (name.size() < 1 + 4 + kTailBytes || !name.startsWith('.'))
        return false;
    const QByteArray stem = name.mid(1, name.size() - 1 - kTailBytes);
    if (!stem.toLower().endsWith(".zip") ||
        name.mid(name.size() - kTailBytes, kTailBytes - kRandomBytes) != kUploadMark)
        return false;
    const QByteArray random = name.right(kRandomBytes);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Returns how many files were removed, 0 also when the folder cannot be resolved or opened. It
// looks at this one folder, not below it. It must not run while a copy into the folder is under
// way, since that copy's temporary file matches too.
int iCloudProvider::removeInterruptedCopies(const QString& container, const QString& folder)
{
    // The folder by its real path, checked to lie in the container and opened
    // without following a link: nothing outside the container is touched.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (!resolvesInside(QFileInfo(container).canonicalFilePath(), real))
        return 0;
    const int folderFd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // On success the stream owns the descriptor and closedir() closes it; on failure it must be
    // closed here.
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat st;
        // Looks at the entry itself and not at a link's target, and passes over whatever is not a
        // regular file of the current user.
        if (!isTemporaryName(name) || ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) == 0) {
            ++removed;
            logLine(QStringLiteral("Removed ") + real + QLatin1Char('/') + QFile::decodeName(name) +
                    QStringLiteral(", left by a copy to iCloud Drive that was cut short"));
        }
    }
    ::closedir(dir);
    return removed;
}

void iCloudProvider::upload(const QString& localPath, const QString& remotePath, Progress progress,
                            UploadCompletion done)
{
    const QString container = m_folder();
    if (!isFolder(container)) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            logLine(QString::fromLatin1(kUnavailableLine));
            if (done)
                done(false);
        });
        return;
    }

    // Progress goes back to this object's (GUI) thread, at most once per
    // percent. Whether this object is still there is asked on that thread:
    // from the copying thread it could go between the question and the post.
    QPointer<iCloudProvider> self(this);
    auto report = [self, progress](qint64 copied, qint64 total) mutable {
        if (!progress)
            return;
        const float fraction = total > 0 ? static_cast<float>(static_cast<double>(copied) / total) : 1.0f;
        ThreadHandoff::post(QCoreApplication::instance(), [self, progress, fraction] {
            if (self)
                progress(fraction);
        });
    };

    // The job captures copies and not `this`, so it can go on when the provider is destroyed
    // meanwhile.
    auto job = [container, localPath, remotePath, report]() mutable -> CopyOutcome {
        if (!QFileInfo(localPath).isFile()) {
            logLine(QStringLiteral("Source file does not exist: ") + localPath);
            return {};
        }
        const QString destination = destinationPath(container, remotePath);
        if (destination.isEmpty()) {
            logLine(QStringLiteral("Refusing remote path outside the iCloud Drive folder: ") + remotePath);
            return {};
        }
        const QString folder = QFileInfo(destination).absolutePath();
        // A link inside the container must not carry the copy (or the folders
        // made for it) out of it: the part of the path that exists already is
        // checked before anything is created, and the whole path after.
        const QString realContainer = QFileInfo(container).canonicalFilePath();
        if (!resolvesInside(realContainer, deepestExisting(folder))) {
            logLine(QStringLiteral("Refusing remote path outside the iCloud Drive folder: ") + remotePath);
            return {};
        }
        std::error_code mkdirError;
        // The error_code form reports a failure as a value. Folders that exist already are no
        // error.
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                            mkdirError);
        if (mkdirError || !QFileInfo(folder).isDir()) {
            logLine(QStringLiteral("Failed to create directory: ") +
                     (mkdirError ? QString::fromLocal8Bit(mkdirError.message().c_str())
                                 : folder + QStringLiteral(" is not a folder")));
            return {};
        }
        if (!resolvesInside(realContainer, folder)) {
            logLine(QStringLiteral("Refusing remote path outside the iCloud Drive folder: ") + remotePath);
            return {};
        }
        logLine(QStringLiteral("Successfully created directory: ") + folder);
        // rename() cannot put a file in a folder's place, so this is refused before any bytes are
        // copied.
        if (QFileInfo(destination).isDir()) {
            logLine(QStringLiteral("Failed to upload file to iCloud Drive: ") + destination +
                     QStringLiteral(" is a folder"));
            return {};
        }
        // Asked before the copy, because afterwards the destination exists in either case.
        const bool replacing = QFileInfo::exists(destination);

        qint64 lastPercent = -1;
        QString error;
        const bool copied = copyFile(
            localPath, destination,
            [&](qint64 done, qint64 total) {
                // Pieces that fall within the same percent are not reported: a 1 GiB file takes
                // about 1024 pieces but at most 100 reports, 0 to 99. The 100 is held back because
                // the flush, the rename and the size check are still to come.
                const qint64 percent = total > 0 ? done * 100 / total : 100;
                if (percent != lastPercent && percent < 100) {
                    lastPercent = percent;
                    report(done, total);
                }
            },
            &error);
        if (!copied) {
            logLine(QStringLiteral("Failed to upload file to iCloud Drive: ") + error);
            logLine(QStringLiteral("Error details: ") + error);
            return {};
        }
        if (replacing)
            logLine(QStringLiteral("Replaced existing file: ") + destination);
        logLine(QStringLiteral("File copied successfully: ") + localPath + QStringLiteral(" -> ") + destination);
        const QFileInfo result(destination);
        // Compares sizes, not contents. The source is measured again, so a change after the copy
        // fails the upload too, although the new file is already in place.
        if (!result.isFile() || result.size() != QFileInfo(localPath).size()) {
            logLine(QStringLiteral("File verification failed after copy"));
            return {};
        }
        logLine(QStringLiteral("File successfully uploaded to iCloud Drive: ") + destination);
        return {true};
    };

    // The completion is always posted, so it never runs inside this call even
    // when the worker finishes before the continuation is attached.
    BackgroundWorker::shared().run(this, std::move(job), [self, progress, done = std::move(done)](CopyOutcome outcome) {
        // Queued for this object, so Qt drops the call if the object is destroyed before it is
        // delivered.
        QMetaObject::invokeMethod(
            self.data(),
            [progress, done, outcome] {
                // The final 1.0 is sent only after success, and before `done`.
                if (outcome.ok && progress)
                    progress(1.0f);
                if (done)
                    done(outcome.ok);
            },
            Qt::QueuedConnection);
    });
}

} // namespace wisp
