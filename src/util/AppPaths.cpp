#include "util/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace wisp {

namespace {
QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// Our own folders hold the store (archive passwords) and the settings (cloud
// tokens): the user's alone, also when an older version made them readable.
QString ensuredPrivate(const QString& path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

QString AppPaths::dataDirectory()
{
    return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/wisp-backup"));
}

QString AppPaths::configDirectory()
{
    return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/wisp-backup"));
}

QString AppPaths::documentsDirectory()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + QStringLiteral("/Documents");
    return ensured(docs);
}

QString AppPaths::documentsWispFolder()
{
    return ensured(documentsDirectory() + QStringLiteral("/WispBackup"));
}

} // namespace wisp
