#pragma once

#include "platform/AccessRecords.h"

#include <QHash>

namespace wisp {

// Access records on a plain file system: the absolute path with the device
// and inode of what stood there when the record was made. A record is stale
// when the path now names another file or folder.
class FileSystemAccessRecords final : public AccessRecords {
public:
    std::optional<QByteArray> makeRecord(const QString& path, QString* error) override;
    std::optional<Resolution> resolve(const QByteArray& record, QString* error) override;
    bool startAccessing(const QString& path) override;
    void stopAccessing(const QString& path) override;
    int accessCount(const QString& path) const override;

private:
    QHash<QString, int> m_counts;
};

} // namespace wisp
