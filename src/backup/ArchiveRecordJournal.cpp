#include "backup/ArchiveRecordJournal.h"

#include "util/AppPaths.h"
#include "util/AtomicFileWriter.h"
#include "util/JsonValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace wisp {

namespace {

// "<UUID>.json": the entries' names; nothing else in the folder is touched
// but the temporary files of their writes (".<UUID>.json.tmp-XXXXXX").
const QRegularExpression& entryName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));
    return pattern;
}

const QRegularExpression& entryWriteName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json)\\.tmp-"));
    return pattern;
}

} // namespace

ArchiveRecordJournal::ArchiveRecordJournal(QString folder)
    : m_folder(folder.isEmpty() ? AppPaths::dataDirectory() + QStringLiteral("/unrecorded_archives")
                                : std::move(folder))
{
}

QString ArchiveRecordJournal::entryPath(const QUuid& id) const
{
    return m_folder + QLatin1Char('/') + uuidText(id) + QStringLiteral(".json");
}

bool ArchiveRecordJournal::announce(const BackupRecord& record, QString* error) const
{
    // Records carry archive passwords: owner-only folder and files.
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create folder ") + m_folder;
        return false;
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return AtomicFileWriter::write(entryPath(record.id), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact),
                                   0600, error);
}

void ArchiveRecordJournal::clear(const QUuid& id) const
{
    ::unlink(QFile::encodeName(entryPath(id)).constData());
}

QList<ArchiveRecordJournal::Entry> ArchiveRecordJournal::entries() const
{
    QList<Entry> result;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entryName().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        Entry entry;
        entry.file = path;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            entry.written = st.st_mtim;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            entry.record = BackupRecord::fromJson(document.object());
        }
        result.append(entry);
    }
    return result;
}

int ArchiveRecordJournal::removeInterruptedWrites() const
{
    const QDir dir(m_folder);
    QStringList entryFiles;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = entryWriteName().match(name);
        if (match.hasMatch())
            entryFiles.append(dir.filePath(match.captured(1)));
    }
    entryFiles.removeDuplicates();
    int removed = 0;
    for (const QString& file : std::as_const(entryFiles))
        removed += AtomicFileWriter::removeStaleTemporaryFiles(file);
    return removed;
}

void ArchiveRecordJournal::removeUnreadable(const Entry& entry) const
{
    if (entryName().match(QFileInfo(entry.file).fileName()).hasMatch())
        ::unlink(QFile::encodeName(entry.file).constData());
}

} // namespace wisp
