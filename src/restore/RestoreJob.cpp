/*
 * Carries out one restore on the calling thread, from archive to swapped folder. run() first
 * settles an interrupted swap, then extracts into a hidden scratch folder, finds the folder
 * holding the contents, checks them and hands their names to swapFolderContents(). Until that swap
 * the project's own items stay where they are, so an earlier failure leaves only the scratch
 * folder to clear away. The outcome names the stage that failed, and extractionFailure() adds the
 * reason when the archive could not be extracted.
 */
#include "restore/RestoreJob.h"

#include "restore/FolderSwap.h"
#include "restore/RollbackSafetyManager.h"
#include "util/FileNameBytes.h"
#include "util/LogLine.h"
#include "util/SwapJournal.h"

#include <QUuid>

#include <sys/stat.h>

namespace wisp {

namespace {

// A folder, or a link to one.
bool isFolder(const QString& path)
{
    struct stat st;
    return ::stat(fileNameBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder itself, not a link to one.
bool isFolderItself(const QString& path)
{
    struct stat st;
    return ::lstat(fileNameBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isMacLeftover(const QString& name)
{
    return name == QLatin1String("__MACOSX") || name == QLatin1String(".DS_Store");
}

} // namespace

// m_ops is a reference, so file operations given in the request must outlive the job. It is bound
// from m_request, which is declared before it and already filled by then.
RestoreJob::RestoreJob(Request request)
    : m_request(std::move(request)),
      m_ops(m_request.fileOperations ? *m_request.fileOperations : SwapFileOperations::standard())
{
    if (!m_request.extractor)
        m_request.extractor = &RestoreArchiveAccess::extract;
}

RestoreJob::Outcome RestoreJob::run()
{
    const QString& target = m_request.target;
    if (!isFolder(target))
        return Outcome::FolderMissing;
    // A restore of this folder that a crash cut short is put right first.
    for (const QString& line : recoverInterruptedSwaps(target).logLines(target))
        logLine(line);

    // Scratch space inside the project folder: the same file system, so the
    // items can be renamed into place.
    const QString scratchName =
        QStringLiteral(".restore_extract_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString scratch = target + QLatin1Char('/') + scratchName;
    QString error;
    if (!m_ops.makePrivateFolder(scratch, &error)) {
        logLine(QStringLiteral("[Restore] Failed to create temp extract dir: ") + error);
        return Outcome::ExtractionFailed;
    }

    Outcome outcome;
    QString root;
    QStringList names;
    // The order matters: contents() reads what extract() wrote and fills root and names for the
    // two steps after it. A scratch folder that cannot be listed also ends as ExtractionFailed,
    // but leaves m_extractionFailure at its default.
    if (!extract(scratch) || !contents(scratch, &root, &names))
        outcome = Outcome::ExtractionFailed;
    else if (!holdsProjectContent(root, names))
        outcome = Outcome::ValidationFailed;
    else
        outcome = swapIn(root, names, scratchName);

    QString why;
    // A failed removal is only logged, because the outcome of the restore is already settled.
    if (!m_ops.removeRecursively(scratch, &why))
        logLine(QStringLiteral("[Restore] Failed to remove scratch folder: ") + why);
    return outcome;
}

bool RestoreJob::extract(const QString& scratch)
{
    const Request& r = m_request;
    std::optional<QString> password = r.password;
    RestoreArchiveAccess::Outcome outcome = r.extractor(r.archive, scratch, password, r.progress);
    if (!outcome.ok && !r.password && r.storedPassword) {
        // What the first try left behind goes; the retry starts empty.
        m_ops.removeRecursively(scratch, nullptr);
        m_ops.makePrivateFolder(scratch, nullptr);
        password = r.storedPassword;
        outcome = r.extractor(r.archive, scratch, password, r.progress);
        if (outcome.ok)
            logLine(QStringLiteral("[Restore] Unzip succeeded on retry using stored password for ") + r.archive);
    }
    if (!outcome.ok) {
        QString line = QStringLiteral("[Restore] Unzip failed for ") + r.archive;
        if (outcome.error)
            line += QStringLiteral(": ") + outcome.error.description;
        if (outcome.error.failedEntry && !outcome.error.failedEntry->isEmpty())
            line += QStringLiteral(" (") + *outcome.error.failedEntry + QLatin1Char(')');
        logLine(line);
        // Told of the try that failed last: a typed password is never
        // followed by the stored one.
        m_extractionFailure = RestoreArchiveAccess::explain(r.archive, outcome.error);
    }
    return outcome.ok;
}

bool RestoreJob::contents(const QString& scratch, QString* root, QStringList* names) const
{
    // The contents of the single top folder of an archive written under the
    // folder's own name, else its top-level entries.
    QString error;
    if (!listFolderNames(scratch, names, &error)) {
        logLine(QStringLiteral("[Restore] Post-unzip move failed: ") + error);
        return false;
    }
    // Dropped before the names are counted, so an archive holding "App" and "__MACOSX" still has a
    // single top folder.
    names->removeAll(QStringLiteral("__MACOSX"));
    names->removeAll(QStringLiteral(".DS_Store"));
    *root = scratch;
    // A recorded layout decides whatever the folder is called. Without one, a lone "App" is
    // unwrapped only if "App" is among projectFolderNames, so a lone "src" stays an item of the
    // project.
    const bool wrapped = m_request.layout ? *m_request.layout == ArchiveLayout::root
                                          : names->size() == 1 && m_request.projectFolderNames.contains(names->first());
    // A lone file or link, or several top entries, are not unwrapped even under the root layout;
    // the scratch folder's own entries are used then.
    if (wrapped && names->size() == 1 && isFolderItself(scratch + QLatin1Char('/') + names->first())) {
        *root = scratch + QLatin1Char('/') + names->first();
        if (!listFolderNames(*root, names, &error)) {
            logLine(QStringLiteral("[Restore] Post-unzip move failed: ") + error);
            return false;
        }
    }
    return true;
}

bool RestoreJob::holdsProjectContent(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        // These names can still turn up, because contents() does not filter the second listing it
        // takes inside an unwrapped folder.
        if (isMacLeftover(name)) {
            // Only a real folder of that name that holds project content counts.
            const QString path = root + QLatin1Char('/') + name;
            if (isFolderItself(path) && RollbackSafetyManager::holdsRestoredContent(path))
                return true;
            continue;
        }
        // One visible name is enough. An archive holding just ".git" and ".env" fails, as does an
        // empty one.
        if (!name.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

RestoreJob::Outcome RestoreJob::swapIn(const QString& root, const QStringList& names, const QString& scratchName)
{
    const QString& target = m_request.target;
    FolderSwapRequest request;
    request.target = target;
    request.incoming = root;
    request.incomingNames = names;
    request.keepExisting = m_request.keepExisting;
    request.protectedPaths = m_request.protectedPaths;
    request.ignoredNames = {scratchName};
    // The id travels beside the JSON, so whoever reads the announcement can check that the two
    // agree.
    if (m_request.record) {
        request.recordId = m_request.record->id;
        request.record = m_request.record->toJson();
    }
    const FolderSwapResult swapped = swapFolderContents(request, m_ops);
    for (const QString& name : swapped.skippedNames)
        logLine(QStringLiteral("[Restore] Kept in place (holds archives): ") + target + QLatin1Char('/') + name);
    if (!swapped.leftover.isEmpty())
        logLine(QStringLiteral("[Restore] Previous contents left in ") + swapped.leftover + QStringLiteral(": ") +
            swapped.error);
    if (swapped.ok())
        return Outcome::Restored;
    if (!swapped.restored)
        logLine(QStringLiteral("[Restore] Could not put every item back: ") + swapped.error);
    // Only a failure to set the current contents aside becomes PermissionDenied. Other failed
    // swaps count as ExtractionFailed although the archive was extracted, so extractionFailure()
    // gives no reason for them.
    if (swapped.status == FolderSwapResult::Status::SetAsideFailed) {
        logLine(QStringLiteral("[Restore] Failed to remove item during clear: ") + swapped.error);
        return Outcome::PermissionDenied;
    }
    logLine(QStringLiteral("[Restore] Post-unzip move failed: ") + swapped.error);
    return Outcome::ExtractionFailed;
}

} // namespace wisp
