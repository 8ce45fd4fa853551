#pragma once

// A library reader of an archive and the bytes it reads (not part of the
// public interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

struct archive;

namespace wisp::zipsupport {

class ZipEntryNaming;
struct ReaderBytes;

// A seekable zip reader (libarchive) of an archive; frees the reader, then
// what it reads from.
class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    struct archive* archive() const { return m_archive; }
    // The archive file, open for reading (pread only: the reader moves no
    // offset); -1 when the library opened the file itself.
    int fd() const;

    // The archive at `path`: opened by the library itself, or, when `naming`
    // shows the library other bytes than the file holds, read through it.
    // An archive without entries (its end record alone, which the seekable
    // reader does not recognise) is read by the streaming reader. Null when
    // it cannot be opened.
    static std::unique_ptr<ZipReader> open(const QString& path, const QString& password,
                                           const ZipEntryNaming* naming = nullptr);
    // The file's first `fileEnd` bytes as `naming` shows them (null: as they
    // are), then `pieces` (memory that outlives the reader), then `end`.
    static std::unique_ptr<ZipReader> open(const QString& path, const QString& password,
                                           const ZipEntryNaming* naming, quint64 fileEnd,
                                           std::vector<QByteArrayView> pieces, QByteArray end);

private:
    struct archive* m_archive = nullptr;
    std::unique_ptr<ReaderBytes> m_bytes;
};

} // namespace wisp::zipsupport
