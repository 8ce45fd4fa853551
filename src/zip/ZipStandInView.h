#pragma once

// What the archive library is shown of an archive (not part of the public
// interface).

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <vector>

struct archive_entry;

namespace wisp::zipsupport {

class ZipEntryIndex;
class ZipEntryNaming;
enum class EntryKind;

// The library is used for what it does well, reading an entry's data
// (decrypting, inflating, checking), and never for names: it folds Unicode
// forms together, turns backslashes into slashes, takes the local header's
// name where the central record's is the one that counts, and reads a link's
// stored text without decrypting or inflating it. So it is shown the archive
// with every name replaced by a stand-in of the same length, made of ASCII
// letters that spell the entry's number (a folder's ending in a slash), in
// the local headers (where any Unicode Path field is hidden too) and in a
// central directory made anew: one record per entry, in archive order, at the
// entry's true offset, without comments or Unicode Path fields, and with a
// link or any other kind of file marked as a plain file, so that its data is
// read like any file's. Names, kinds and hosts come from ZipEntryNaming; a
// reader checks that the entry the library read is the one it expected.
// Read-only once made: the lanes of an extraction share it.
class ZipStandInView {
public:
    ZipStandInView(std::shared_ptr<const ZipEntryIndex> index, const ZipEntryNaming& naming);
    ~ZipStandInView();
    ZipStandInView(const ZipStandInView&) = delete;
    ZipStandInView& operator=(const ZipStandInView&) = delete;

    // The archive file is shown up to here (where its central directory starts).
    quint64 entriesEnd() const;
    // The central record shown for entry `number`.
    QByteArrayView record(qint64 number) const;
    // Puts what the library is shown over `size` bytes read from the archive
    // file at `offset`.
    void overlay(quint64 offset, char* bytes, size_t size) const;
    // Whether `entry`, as the library read it, is entry `number`.
    bool isEntry(struct archive_entry* entry, qint64 number) const;

private:
    char standInByte(qint64 number, qsizetype at) const;
    void addRecord(qint64 number, EntryKind kind);

    std::shared_ptr<const ZipEntryIndex> m_index;
    std::vector<bool> m_folders;       // by entry: its stand-in ends in a slash
    QByteArray m_directory;            // the records shown, in archive order
    std::vector<quint32> m_recordStarts; // in m_directory, one more than there are entries
};

} // namespace wisp::zipsupport
