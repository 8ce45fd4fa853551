#include "util/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace wisp {

namespace {
QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppPaths::dataDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/wisp-backup"));
}

QString AppPaths::configDirectory()
{
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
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
