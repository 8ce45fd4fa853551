#pragma once

#include "cloud/CloudProviderProtocol.h"

#include <functional>

namespace wisp {

// The local folder that stands for the iCloud Drive container (the iCloud
// Drive folder of a sync client), chosen in the cloud settings and kept under
// the settings key "iCloudDriveFolder". iCloud Drive is unavailable while none
// is set.
class ICloudDriveFolder {
public:
    static constexpr const char* settingsKey = "iCloudDriveFolder";
    // The chosen folder, or empty when none is set.
    static QString path();
    static void setPath(const QString& path); // empty clears it
};

// Copies archives into the iCloud Drive folder. The copy runs on the
// background worker, goes to a temporary name beside the destination and is
// renamed over it when complete, so an older copy is replaced only by a whole
// new one; the archive is streamed in pieces, never read whole.
class iCloudProvider : public CloudProviderProtocol {
    Q_OBJECT
public:
    // `folder` yields the container folder (empty: unavailable); by default
    // ICloudDriveFolder::path().
    explicit iCloudProvider(std::function<QString()> folder = {}, QObject* parent = nullptr);

    CloudProvider kind() const override { return CloudProvider::iCloud; }
    using CloudProviderProtocol::authenticate;
    void authenticate(AuthCompletion done, const SignInOptions& options) override;
    void upload(const QString& localPath, const QString& remotePath, Progress progress,
                UploadCompletion done) override;

    // The destination of `remotePath` inside `container`, or empty when the
    // path is absolute, empty, or has an empty, "." or ".." component.
    static QString destinationPath(const QString& container, const QString& remotePath);

    // Streams `source` to a temporary file beside `destination`, flushes it and
    // renames it over `destination`. `progress(done, total)` after each piece.
    // On failure the temporary file is removed and `destination` untouched.
    static bool copyFile(const QString& source, const QString& destination,
                         const std::function<void(qint64, qint64)>& progress, QString* error);

    // The mkstemp template of the temporary file beside a destination named
    // `fileName`: ".<fileName>.upload-XXXXXX" within `nameMax` bytes; a name
    // too long for that gives its start and "….zip" (archiveNameWithin).
    static QByteArray temporaryNameTemplate(const QString& fileName, int nameMax);
    // `name` has the form of such a temporary file (of an archive: ".zip",
    // in any case, before ".upload-").
    static bool isTemporaryName(const QByteArray& name);
    // Start-up: removes from `folder` the temporary files of copies a crash
    // cut short: names of that form only, regular files of this user, never
    // through a link (`folder` must lie in `container` with every link
    // resolved, and is opened without following a link). Run it on the
    // background worker, where the copies run, so none is under way. Returns
    // how many went.
    static int removeInterruptedCopies(const QString& container, const QString& folder);

private:
    std::function<QString()> m_folder;
};

} // namespace wisp
