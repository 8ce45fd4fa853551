#pragma once

// Test helpers for the zip layer: hand-built archives (hostile names, links,
// broken checksums, missing central directories, records that disagree), a
// reader that lists an archive's entries, extraction as a restore does it on
// one lane and on many, and a runner for the command-line zip tools.

#include "zip/ZipTool.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace wisp::test {

// One stored (uncompressed) entry of a hand-built archive.
struct FixtureEntry {
    QByteArray name;
    QByteArray data;
    quint32 unixMode = 0100644; // 0: written by an MS-DOS host, no UNIX mode
    bool utf8Flag = true;
    bool encryptedFlag = false; // sets the flag bit only (the data is not encrypted)
    bool badCrc = false;
    quint16 method = 0; // the method recorded in the headers (the data is always stored)
    QByteArray localExtra; // extra fields of the local header (the central one has none)
    // The host that "version made by" names (its high byte); -1: UNIX for an
    // entry with a mode, MS-DOS for one without.
    int host = -1;
    // The local header's name when it is not the central record's.
    std::optional<QByteArray> localName;
    // Extra fields of the central record (the local header's: localExtra).
    QByteArray centralExtra;
    // What `data` inflates to when the data is compressed (method 8): the
    // headers' CRC and size are its. Empty: the data is stored as it is.
    QByteArray inflated;
    // A central record without a local header of its own: it points at the
    // local header of entry `pointsAt` (an index into the list), moved on by
    // `pointsAtShift` bytes (into that entry's data when past its header).
    // Its data only gives its CRC and sizes.
    int pointsAt = -1;
    quint32 pointsAtShift = 0;

    static FixtureEntry file(const QByteArray& name, const QByteArray& data, quint32 mode = 0100644)
    {
        return {name, data, mode};
    }
    static FixtureEntry folder(const QByteArray& name) { return {name, {}, 040755}; }
    static FixtureEntry link(const QByteArray& name, const QByteArray& target) { return {name, target, 0120777}; }
    // A file as an MS-DOS or Windows host writes it: no UNIX mode.
    static FixtureEntry madeOn(int host, const QByteArray& name, const QByteArray& data)
    {
        FixtureEntry e{name, data, 0};
        e.host = host;
        return e;
    }
};

// The archive's bytes; without the central directory when asked.
QByteArray buildZip(const QList<FixtureEntry>& entries, bool withCentralDirectory = true);
bool writeZip(const QString& path, const QList<FixtureEntry>& entries, bool withCentralDirectory = true);
// Raw deflate data of `data` (what method 8 stores).
QByteArray deflated(const QByteArray& data);
// Moves the entry counts of an archive's last end record on by `delta`
// (nothing else changes: the records still say where they lie).
void changeEndRecordCount(QByteArray& archive, int delta);
// An Info-ZIP Unicode Path extra field (0x7075): `name` again, in UTF-8, for
// an entry whose header stores `stored`.
QByteArray unicodePathField(const QByteArray& stored, const QByteArray& name);

// Enough entries ("pad/0" and on, `count` of them) behind an archive's own
// for it to be extracted on lanes; withoutPadding() leaves out of a tree or
// a listing every row of a folder "pad" (at the top or deeper) and in it.
QList<FixtureEntry> padded(QList<FixtureEntry> entries, int count = 20);
QStringList withoutPadding(QStringList rows);

// What libarchive sees in an archive.
struct ListedEntry {
    QString name;
    bool encrypted = false;
    quint32 mode = 0;
    QString symlink;
    qint64 size = 0;
};
QList<ListedEntry> listZip(const QString& path);
QStringList zipNames(const QString& path); // sorted

// Extracts as a restore does: attributes kept, existing files overwritten,
// links kept inside the destination; nested archives expanded `nested` deep.
bool extractAsRestore(const QString& zip, const QString& destination, const QString& password, ZipError* error,
                      int nested = 0);

// Zips `folder` with the folder writer (the library's deflate level; WinZip
// AES when a password is given) on one lane, or on as many as the machine
// has. False when it could not.
bool zipFolder(const QString& zip, const QString& folder, bool keepParentDirectory, const QString& password,
               bool oneLane);

// What extracting as a restore does gave.
struct Extracted {
    bool ok = false;
    ZipError error;
    QString destination;
    QStringList tree; // byteTree() of the destination, without the padding
};
Extracted extractTree(const QString& zip, const QString& destination, const QString& password = {});
// The extraction on one lane and, where the machine has more than one
// processor, on many (lanes = "one lane", "many lanes"); `check` judges each.
void expectOnAnyNumberOfLanes(const QString& zip, const std::function<void(const Extracted&, const char* lanes)>& check,
                              const QString& password = {});

// Names by their very bytes: Qt's file classes take names as UTF-8 only, and
// Linux allows any bytes.
// A name as a test message shows it: control characters as <0a>, a
// combining mark as <U+0301> (so a decomposed name does not read like its
// composed twin), and in a name that is not UTF-8 every byte outside ASCII as
// <e9>.
QString shownName(const QByteArray& name);
bool writeBytes(const QByteArray& path, const QByteArray& contents);
QByteArray readBytes(const QByteArray& path);
// One item met by walkTree(): its path below the walked folder, its full
// path, what stat says of it and, for a link, the link's text.
struct TreeItem {
    QByteArray relative;
    QByteArray path;
    struct stat status;
    QByteArray linkText;
};
// Calls `visit` for every item under `folder`, a folder before what it holds.
// With `followLinks`, a link reads as what it leads to (as a backup, which
// follows links, stores it). Items that vanish or cannot be read are left out.
void walkTree(const QByteArray& folder, bool followLinks, const std::function<void(const TreeItem&)>& visit);
// Every item under `folder`, sorted, names shown as shownName() shows them:
// "name/" for a folder, "name@ text" for a link, "name = contents" for a file.
QStringList byteTree(const QByteArray& folder);

// Command-line tools.
struct ToolRun {
    int exitCode = -1;
    QByteArray output; // stdout and stderr
};
bool hasTool(const QString& program);
ToolRun runTool(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});
// Extracts `archive` into `out` with "unzip" (-^: names keep every byte,
// control characters included; existing files overwritten) or "7z" (which
// keeps names as they are).
ToolRun extractWithTool(const QString& program, const QString& archive, const QString& out,
                        const QString& password = {});

// The CRC-32 a zip header holds for `data`.
quint32 zipChecksum(const QByteArray& data);

// Where an entry's central record and local header start in an archive's
// bytes (one without a comment or zip64 end records); -1 when it is not there.
struct Headers {
    qsizetype central = -1;
    qsizetype local = -1;
};
Headers headersOf(const QByteArray& bytes, const QByteArray& name);

} // namespace wisp::test
