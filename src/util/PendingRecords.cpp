/*
 * Keeps one JSON file per record until its history file is found to hold it. write() stores an
 * entry, entries() reads them back at a later start, and the remove functions delete them. The
 * object holds just the folder path, so the files themselves are the state, and the two name
 * patterns decide which of them a folder scan considers.
 */
#include "util/PendingRecords.h"

#include "util/AtomicFileWriter.h"
#include "util/BackgroundFileWriter.h"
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
    // Upper-case digits only, as uuidText() writes them; a lower-case name does not match.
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

PendingRecords::PendingRecords(QString folder) : m_folder(std::move(folder)) {}

QString PendingRecords::entryPath(const QUuid& id) const
{
    return m_folder + QLatin1Char('/') + uuidText(id) + QStringLiteral(".json");
}

bool PendingRecords::write(const QUuid& id, const QJsonObject& record, QString* error) const
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create folder ") + m_folder;
        return false;
    }
    // Set on each write, since mkpath() also succeeds on a folder that already exists with wider
    // permissions.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return AtomicFileWriter::write(entryPath(id), QJsonDocument(record).toJson(QJsonDocument::Compact), 0600, error);
}

void PendingRecords::remove(const QUuid& id) const
{
    ::unlink(QFile::encodeName(entryPath(id)).constData());
}

QList<PendingRecords::Entry> PendingRecords::entries() const
{
    QList<Entry> result;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entryName().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        Entry entry;
        entry.file = path;
        // The first 36 characters are the id: 32 digits and four hyphens.
        entry.id = QUuid::fromString(name.left(36));
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            entry.written = st.st_mtim;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Malformed JSON gives a null document, which is no object, so the entry is still
            // listed, without a record, for removeUnreadable().
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            if (document.isObject())
                entry.record = document.object();
        }
        result.append(entry);
    }
    return result;
}

int PendingRecords::removeInterruptedWrites() const
{
    const QDir dir(m_folder);
    QStringList entryFiles;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = entryWriteName().match(name);
        if (match.hasMatch())
            entryFiles.append(dir.filePath(match.captured(1)));
    }
    // Several temporary files can belong to one entry; its path is passed on once.
    entryFiles.removeDuplicates();
    int removed = 0;
    for (const QString& file : std::as_const(entryFiles))
        removed += AtomicFileWriter::removeStaleTemporaryFiles(file);
    return removed;
}

void PendingRecords::removeUnreadable(const Entry& entry) const
{
    // An Entry is a plain struct that a caller can fill, so the name is checked again before the
    // file is deleted.
    if (entryName().match(QFileInfo(entry.file).fileName()).hasMatch())
        ::unlink(QFile::encodeName(entry.file).constData());
}

void PendingRecords::removeStored(const QList<QUuid>& ids, const QString& historyPath) const
{
    // Queued history writes have to finish before the file is read, or a record still on its way
    // would look missing and its entry would stay.
    BackgroundFileWriter::shared().waitForIdle();
    QFile file(historyPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray stored = file.readAll();
    for (const QUuid& id : ids) {
        // A text search without parsing: it relies on the history file spelling ids as uuidText()
        // does.
        if (stored.contains(uuidText(id).toLatin1()))
            remove(id);
    }
}

} // namespace wisp
