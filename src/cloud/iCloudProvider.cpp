#include "cloud/iCloudProvider.h"

#include "store/UserDefaults.h"

#include <QTimer>

namespace wisp {

QString ICloudDriveFolder::path()
{
    return UserDefaults::standard().string(QString::fromLatin1(settingsKey)).value_or(QString());
}

void ICloudDriveFolder::setPath(const QString& path)
{
    if (path.isEmpty())
        UserDefaults::standard().remove(QString::fromLatin1(settingsKey));
    else
        UserDefaults::standard().set(QString::fromLatin1(settingsKey), path);
}

iCloudProvider::iCloudProvider(std::function<QString()> folder, QObject* parent)
    : CloudProviderProtocol(parent), m_folder(folder ? std::move(folder) : [] { return ICloudDriveFolder::path(); })
{
}

void iCloudProvider::authenticate(AuthCompletion done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done(AuthResult::failure(QString()));
    });
}

void iCloudProvider::upload(const QString&, const QString&, Progress, UploadCompletion done)
{
    QTimer::singleShot(0, this, [done = std::move(done)] {
        if (done)
            done(false);
    });
}

QString iCloudProvider::destinationPath(const QString&, const QString&)
{
    return {};
}

bool iCloudProvider::copyFile(const QString&, const QString&, const std::function<void(qint64, qint64)>&, QString*)
{
    return false;
}

} // namespace wisp
