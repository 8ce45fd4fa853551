#pragma once

#include "util/AtomicFileWriter.h"
#include "util/BackgroundFileWriter.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <QString>

#include <optional>

namespace wisp {

// A history file: a JSON array of records, newest first, written whole and
// atomically. One shape for every history; what differs between them is in
// `Format`:
//   using Record                    the element; `QJsonObject toJson() const` and
//                                   `static std::optional<Record> fromJson(const QJsonValue&, QString* error)`
//   FileName                        the file's name in its folder
//   Layout                          `QJsonDocument::Compact` or `Indented`
//   Mode                            the permission bits the file is written with
//   NotAList                        why a file whose top level is not an array cannot be read
//   CreateWhenMissing               a missing file (and its folder) is created holding "[]", the file on
//                                   the file writer's thread; then CreateFailed starts the warning when
//                                   that write fails
template <typename FormatT>
class HistoryFile {
public:
    using Format = FormatT;
    using Record = typename Format::Record;
    static constexpr const char* FileName = Format::FileName;

    explicit HistoryFile(QString path) : m_path(std::move(path)) {}
    // The file under its own name in `folder`.
    static HistoryFile inFolder(const QString& folder)
    {
        return HistoryFile(folder + QLatin1Char('/') + QLatin1String(FileName));
    }

    QString path() const { return m_path; }

    struct LoadResult {
        // False when there was no file (then `ok`, with no records).
        bool fileExisted = false;
        // The file was read whole, or there was none.
        bool ok = false;
        // In stored order, neither sorted nor cut.
        QList<Record> records;
        // Why the file could not be read (or created).
        QString error;
        // Where the unreadable file was moved; empty when the move failed (then
        // it must not be overwritten).
        QString movedAsideTo;
    };

    // Reads the file after the writes last handed to the background writer.
    // One record that does not read makes the whole file unreadable; such a
    // file (a link to nothing included) is moved aside, never deleted.
    LoadResult load() const
    {
        LoadResult result;
        BackgroundFileWriter::shared().waitForIdle();
        const QFileInfo info(m_path);
        if (!info.exists() && !info.isSymLink()) {
            if constexpr (Format::CreateWhenMissing) {
                const QString folder = info.absolutePath();
                if (!QDir().mkpath(folder)) {
                    result.error = QStringLiteral("cannot create folder ") + folder;
                    return result;
                }
                BackgroundFileWriter::shared().write(m_path, encode({}), Format::Mode, nullptr,
                                                     [](const QString& why) {
                                                         qWarning().noquote() << Format::CreateFailed << why;
                                                     });
            }
            result.ok = true;
            return result;
        }
        result.fileExisted = true;

        std::optional<QList<Record>> records;
        {
            QFile file(m_path);
            if (!file.open(QIODevice::ReadOnly)) {
                result.error = file.errorString();
            } else {
                const QByteArray data = file.readAll();
                if (file.error() != QFileDevice::NoError)
                    result.error = file.errorString();
                else
                    records = decode(data, &result.error);
            }
        }
        if (records) {
            result.ok = true;
            result.records = std::move(*records);
            return result;
        }
        result.movedAsideTo = AtomicFileWriter::moveAside(m_path);
        return result;
    }

    bool save(const QList<Record>& records, QString* error = nullptr) const
    {
        return AtomicFileWriter::write(m_path, encode(records), Format::Mode, error);
    }

    // Hands the list to the background writer, which encodes and writes it,
    // and returns at once; `failed` runs on the context's thread when the file
    // could not be written.
    void saveInBackground(const QList<Record>& records, QObject* context,
                          BackgroundFileWriter::FailureHandler failed) const
    {
        BackgroundFileWriter::shared().writeEncoded(m_path, [records] { return encode(records); }, Format::Mode,
                                                    context, std::move(failed));
    }

    static QByteArray encode(const QList<Record>& records)
    {
        QJsonArray array;
        for (const Record& r : records)
            array.append(r.toJson());
        return QJsonDocument(array).toJson(Format::Layout);
    }

    // All records or none: `error` says which record did not read and why.
    static std::optional<QList<Record>> decode(const QByteArray& data, QString* error = nullptr)
    {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            if (error)
                *error = parseError.errorString();
            return std::nullopt;
        }
        if (!doc.isArray()) {
            if (error)
                *error = QString::fromUtf8(Format::NotAList);
            return std::nullopt;
        }
        const QJsonArray array = doc.array();
        QList<Record> records;
        records.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString why;
            std::optional<Record> r = Record::fromJson(array.at(i), &why);
            if (!r) {
                if (error)
                    *error = QStringLiteral("record %1: %2").arg(i).arg(why);
                return std::nullopt;
            }
            records.append(std::move(*r));
        }
        return records;
    }

private:
    QString m_path;
};

} // namespace wisp
