/*
 * Streams cloud values as JSON text through PrintTo overloads. GoogleTest finds these by
 * argument-dependent lookup, so they have to stay in the same namespace as the types they print.
 */
#pragma once

#include "cloud/CloudSyncConfiguration.h"
#include "cloud/CloudSyncRecord.h"

#include <QJsonDocument>
#include <ostream>

namespace wisp {

// Readable failure output for the cloud value types.
inline void PrintTo(const CloudSyncRecord& r, std::ostream* os)
{
    *os << QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const CloudSyncConfiguration& c, std::ostream* os)
{
    *os << c.toJson().toStdString();
}

inline void PrintTo(const CloudProviderCredentials& c, std::ostream* os)
{
    *os << QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace wisp
