// label: one_authority
// Every entry's data is read where its central record puts it and held to
// that record: its sizes, its CRC, its authentication code. Nothing a local
// header says besides where the data starts changes what is written; an
// entry whose data does not fill its central sizes exactly is damaged and
// nothing past them is written; a damaged encrypted entry is told from a
// wrong password; and entries of other compression methods come back as 7z
// gives them, or are refused naming the entry and its method.
#include "restore/RestoreArchiveAccess.h"
#include "util/FileNameBytes.h"
#include "zip/ZipArchiveEntries.h"
#include "zip/ZipEntryFacts.h"
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

// A little-endian value's bytes.
template <typename T>
QByteArray le(T v)
{
    QByteArray bytes(sizeof v, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}

void set16(QByteArray& bytes, qsizetype at, quint16 v) { qToLittleEndian(v, bytes.data() + at); }
void set32(QByteArray& bytes, qsizetype at, quint32 v) { qToLittleEndian(v, bytes.data() + at); }
quint32 get32(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }

// An extra field.
QByteArray field(quint16 id, const QByteArray& data)
{
    return le(id) + le(quint16(data.size())) + data;
}

// The "xl" field bsdtar --options zip:experimental writes in every local
// header: "version made by" (UNIX), the internal attributes and the external
// ones, here saying `mode`.
QByteArray xlField(quint32 mode)
{
    return field(0x6c78, QByteArray("\x07\x1e\x03\x00\x00", 5) + le(quint32(mode << 16)));
}

// An extended timestamp field ("UT") with a modification time.
QByteArray timestampField(quint32 seconds)
{
    return field(0x5455, QByteArray("\x01", 1) + le(seconds));
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Where the tool extracted `zip`.
QString toolExtraction(const QString& tool, const QString& zip, const QString& password = {})
{
    const QString out = TestEnvironment::makeTempDir(tool);
    const ToolRun run = extractWithTool(tool, zip, out, password);
    EXPECT_EQ(run.exitCode, 0) << tool.toStdString() << ": " << run.output.toStdString();
    return out;
}

// Makes `folder` hold `files` (name, contents) and a folder "pad" of 20 files.
void makeFolder(const QString& folder, const QList<std::pair<QByteArray, QByteArray>>& files)
{
    for (const auto& [name, contents] : files)
        ASSERT_TRUE(writeFile(folder + "/" + QString::fromUtf8(name), contents));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/pad/%1").arg(i), QByteArray::number(i)));
}

// Runs `program` with `arguments` in `folder`; false (and a failure) when it fails.
bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    const ToolRun done = runTool(program, arguments, folder);
    EXPECT_EQ(done.exitCode, 0) << program.toStdString() << ": " << done.output.toStdString();
    return done.exitCode == 0;
}

struct EntryData {
    QString name;  // as extraction writes it
    quint64 dataOffset = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
};

// The entries of `zip` whose data is encrypted and not empty, in archive order.
QList<EntryData> encryptedEntries(const QString& zip)
{
    QList<EntryData> found;
    ZipError error;
    const auto entries = zipsupport::ZipArchiveEntries::read(zip, error);
    EXPECT_TRUE(entries) << error.description.toStdString();
    for (qint64 n = 0; entries && n < entries->count(); ++n) {
        zipsupport::ZipEntryFacts facts;
        EXPECT_TRUE(zipsupport::ZipEntryFacts::read(entries->index(), n, facts));
        if (facts.encrypted() && facts.record.uncompressedSize > 0)
            found.append({entries->naming().name(n).path, entries->index().record(n).dataOffset,
                          facts.record.compressedSize, facts.record.uncompressedSize});
    }
    return found;
}

// The sizes of the files under `folder`, by their paths below it.
QMap<QByteArray, qint64> fileSizes(const QString& folder)
{
    QMap<QByteArray, qint64> sizes;
    walkTree(fs(folder), false, [&](const TreeItem& item) {
        if (S_ISREG(item.status.st_mode))
            sizes.insert(item.relative, item.status.st_size);
    });
    return sizes;
}

} // namespace

// A local header's extra fields say nothing about an entry: an "xl" field
// (as bsdtar's experimental zip option writes in every local header) saying
// link or folder, a local timestamp, owner or unknown field. The plain file
// comes back whole with its own mode and date, the real link as its link,
// as unzip -^ gives them back; bsdtar's own such archives too; on one lane
// and on many.
TEST(OneAuthority, LocalExtraFieldsChangeNothing)
{
    if (!hasTool("unzip") || !hasTool("bsdtar"))
        GTEST_SKIP() << "needs unzip and bsdtar";
    const QString dir = TestEnvironment::makeTempDir();
    E saysLink = E::file("says-link.txt", "a plain file, its local header says link");
    saysLink.localExtra = xlField(0120777);
    E saysFolder = E::file("says-folder.txt", "a plain file, its local header says folder", 0100640);
    saysFolder.localExtra = xlField(040755);
    E link = E::link("link", "says-link.txt");
    link.localExtra = xlField(0120777);
    E linkSaysFile = E::link("link-says-file", "says-folder.txt");
    linkSaysFile.localExtra = xlField(0100644);
    E otherFields = E::file("other-fields.txt", "local timestamp, owner and unknown fields");
    otherFields.localExtra = timestampField(86400) + field(0x7875, QByteArray("\x01\x04\0\0\0\0\x04\0\0\0\0", 11))
        + field(0x1234, "whatever");
    const QString handMade = dir + "/hand-made.zip";
    ASSERT_TRUE(writeZip(handMade, padded({saysLink, saysFolder, link, linkSaysFile, otherFields})));

    const QString source = dir + "/source";
    makeFolder(source, {{"file.txt", "bsdtar's file"}, {"dir/in.txt", "in a folder"}});
    ASSERT_EQ(::symlink("file.txt", fs(source + "/ln").constData()), 0);
    const QString bsdtar = dir + "/bsdtar.zip";
    ASSERT_TRUE(run("bsdtar", {"--format", "zip", "--options", "zip:experimental", "-cf", bsdtar, "."}, source));
    ASSERT_TRUE(readFile(bsdtar).contains(xlField(0120777).left(2))) << "bsdtar wrote no xl field";

    const mode_t umask = ::umask(0);
    ::umask(umask);
    // The MS-DOS date the hand-made records state, in local time.
    const qint64 statedDate = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)).toSecsSinceEpoch();
    for (const QString& zip : {handMade, bsdtar}) {
        SCOPED_TRACE(zip.toStdString());
        const QStringList expected = withoutPadding(byteTree(fs(toolExtraction("unzip", zip))));
        ASSERT_FALSE(expected.isEmpty());
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
            EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString();
            EXPECT_EQ(ours.tree, expected) << lanes;
            if (zip != handMade)
                return;
            struct stat st;
            ASSERT_EQ(::stat(fs(ours.destination + "/says-folder.txt").constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u & ~umask) << lanes;
            ASSERT_EQ(::stat(fs(ours.destination + "/other-fields.txt").constData(), &st), 0);
            EXPECT_EQ(st.st_mtime, statedDate) << lanes;
        });
    }
}

// An entry whose data does not fill its central record's sizes exactly, or
// whose local header states its data otherwise (sizes running over the
// entries after it, a method, an encryption flag), is damaged, named, and
// never written; no file is written past its central size, so the restore
// writes no more than the central sizes add up to. On one lane and on many.
// unzip refuses each too, but for compressed bytes left after the stream and
// a local encryption flag, which it lets pass.
TEST(OneAuthority, TheCentralSizesAreTheEntrysSizes)
{
    QByteArray text;
    for (int i = 0; text.size() < 20000; ++i)
        text += "line " + QByteArray::number(i * 7919 % 10007) + " of the entry\n";
    E deflatedEntry = E::file("a.txt", deflated(text));
    deflatedEntry.method = 8;
    deflatedEntry.inflated = text;
    E trailing = deflatedEntry;
    trailing.data += "junk";
    const QList<E> after = {E::file("b.txt", "the entry after it"), E::file("c.txt", "and the next")};

    // The local header of a.txt states neither CRC nor sizes (they follow the
    // data, as the product writes them): its central record alone does.
    const auto unstated = [](QByteArray& b) {
        const Headers a = headersOf(b, "a.txt");
        for (const qsizetype flags : {a.local + 6, a.central + 8})
            b[flags] = char(b[flags] | 0x08);
        for (const qsizetype at : {a.local + 14, a.local + 18, a.local + 22})
            set32(b, at, 0);
    };
    // Central field `at` (16 CRC, 20 compressed, 24 size) of a.txt moved by `delta`.
    const auto central = [&](qsizetype at, qint64 delta) {
        return [=](QByteArray& b) {
            unstated(b);
            const Headers a = headersOf(b, "a.txt");
            set32(b, a.central + at, quint32(get32(b, a.central + at) + delta));
        };
    };
    struct Case {
        const char* label;
        E entry;
        std::function<void(QByteArray&)> change;
        bool unzipRefuses = true;
    };
    const QList<Case> cases = {
        {"central size one byte short", deflatedEntry, central(24, -1)},
        {"central size one byte over", deflatedEntry, central(24, 1)},
        {"central size a tenth", deflatedEntry, central(24, -qint64(text.size()) * 9 / 10)},
        {"central compressed size short of the stream", deflatedEntry, central(20, -8)},
        {"compressed bytes after the end of the stream", trailing, {}, false},
        {"stored, central size over its bytes", E::file("a.txt", text), central(24, 10)},
        {"stored, central size short of its bytes", E::file("a.txt", text), central(24, -10)},
        // The local sizes take in every entry after it (a 194-byte archive
        // restored a.txt holding the next entry's header and data).
        {"local sizes running over the entries after it", E::file("a.txt", "a"),
         [](QByteArray& b) {
             const Headers a = headersOf(b, "a.txt");
             const quint32 rest = quint32(get32(b, b.size() - 22 + 16) - (a.local + 30 + 5));
             set32(b, a.local + 18, rest);
             set32(b, a.local + 22, rest);
         }},
        {"local method deflate", E::file("a.txt", text),
         [](QByteArray& b) { set16(b, headersOf(b, "a.txt").local + 8, 8); }},
        // Said "the password is wrong" for any password.
        {"local encryption flag", E::file("a.txt", text),
         [](QByteArray& b) { set16(b, headersOf(b, "a.txt").local + 6, 0x0801); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray bytes = buildZip(padded(QList<E>{c.entry} + after));
        if (c.change)
            c.change(bytes);
        const QString zip = TestEnvironment::makeTempDir() + "/a.zip";
        ASSERT_TRUE(writeFile(zip, bytes));
        if (hasTool("unzip") && c.unzipRefuses) {
            EXPECT_NE(runTool("unzip", {"-t", zip}).exitCode, 0) << "unzip reads it";
        }
        // The largest size each file may have: its central size.
        QMap<QByteArray, qint64> centralSizes;
        {
            ZipError error;
            const auto entries = zipsupport::ZipArchiveEntries::read(zip, error);
            for (qint64 n = 0; entries && n < entries->count(); ++n) {
                zipsupport::ZipEntryFacts facts;
                ASSERT_TRUE(zipsupport::ZipEntryFacts::read(entries->index(), n, facts));
                centralSizes.insert(fileNameBytes(entries->naming().name(n).path), qint64(facts.record.uncompressedSize));
            }
        }
        expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
            EXPECT_FALSE(ours.ok) << lanes;
            EXPECT_EQ(ours.error.damagedEntry, std::optional<QString>("a.txt"))
                << lanes << ": " << ours.error.description.toStdString();
            EXPECT_FALSE(ours.error.passwordRefused) << lanes;
            const QMap<QByteArray, qint64> written = fileSizes(ours.destination);
            EXPECT_FALSE(written.contains("a.txt")) << lanes;
            for (auto file = written.begin(); file != written.end(); ++file) {
                EXPECT_LE(file.value(), centralSizes.value(file.key(), -1)) << lanes << ": " << file.key().toStdString();
            }
        });
    }
}

// With the right password, damage in the first encrypted entry (its data or
// its encryption header) or in a later one says "damaged", naming the entry,
// on one lane and on many, and so do the password check and the reason a
// restore gives; a wrong password says the password is wrong, also one that
// passes the first entry's traditional check byte (found with Python's
// zipfile). Archives by the product (WinZip AES, ZipCrypto), Info-ZIP's zip
// and 7z.
TEST(OneAuthority, DamageInAnEncryptedEntryIsNoWrongPassword)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString source = dir + "/source";
    QList<std::pair<QByteArray, QByteArray>> files;
    for (int i = 0; i < 5; ++i)
        files.append({"f" + QByteArray::number(i) + ".bin", randomBytes(4000 + 4 * i)});
    makeFolder(source, files);

    struct Made {
        const char* label;
        QString zip;
        std::function<bool(const QString&)> make;
        bool traditional = false;
    };
    const QList<Made> archives = {
        {"WinZip AES, ours", dir + "/aes.zip",
         [&](const QString& zip) { return ZipTool::createZipFileAtPath(zip, source, false, -1, "pw", true, {}); }},
        {"ZipCrypto, ours", dir + "/zipcrypto.zip",
         [&](const QString& zip) { return ZipTool::createZipFileAtPath(zip, source, false, -1, "pw", false, {}); },
         true},
        {"ZipCrypto, Info-ZIP", dir + "/info-zip.zip",
         [&](const QString& zip) { return hasTool("zip") && run("zip", {"-q", "-r", "-P", "pw", zip, "."}, source); },
         true},
        {"WinZip AES, 7z", dir + "/7z.zip",
         [&](const QString& zip) {
             return hasTool("7z") && run("7z", {"a", "-tzip", "-mem=AES256", "-ppw", zip, "."}, source);
         }},
    };
    for (const Made& made : archives) {
        SCOPED_TRACE(made.label);
        if (!made.make(made.zip)) {
            ADD_FAILURE() << "not made";
            continue;
        }
        const QList<EntryData> encrypted = encryptedEntries(made.zip);
        ASSERT_GE(encrypted.size(), 3);
        const EntryData first = encrypted.first();
        const EntryData later = encrypted[encrypted.size() / 2];
        struct Damage {
            const char* label;
            EntryData entry;
            quint64 at; // in the file
        };
        const QList<Damage> damages = {
            {"the first entry's data", first, first.dataOffset + first.compressedSize / 2},
            {"a later entry's data", later, later.dataOffset + later.compressedSize / 2},
            // The ZipCrypto header's last byte, or the AES verifier's first.
            {"the first entry's encryption header", first, first.dataOffset + (made.traditional ? 11 : 16)},
        };
        const QByteArray bytes = readFile(made.zip);
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.label);
            QByteArray damaged = bytes;
            damaged[qsizetype(d.at)] = char(damaged[qsizetype(d.at)] ^ 0x20);
            const QString zip = dir + "/damaged.zip";
            ASSERT_TRUE(writeFile(zip, damaged));
            for (const QString& password : {QStringLiteral("pw"), QStringLiteral("wrong")}) {
                const bool right = password == "pw";
                expectOnAnyNumberOfLanes(
                    zip,
                    [&](const Extracted& ours, const char* lanes) {
                        EXPECT_FALSE(ours.ok) << lanes;
                        EXPECT_EQ(ours.error.passwordRefused, !right) << lanes;
                        EXPECT_EQ(ours.error.damagedEntry, right ? std::optional<QString>(d.entry.name) : std::nullopt)
                            << lanes << ": " << ours.error.description.toStdString();
                        const RestoreArchiveAccess::Failure why =
                            RestoreArchiveAccess::explain(zip, ours.error);
                        EXPECT_EQ(why.cause, right ? RestoreArchiveAccess::FailureCause::ArchiveDamaged
                                                   : RestoreArchiveAccess::FailureCause::PasswordRefused)
                            << lanes;
                    },
                    password);
                ZipError error;
                testing::internal::CaptureStdout();
                const bool valid = ZipTool::isPasswordValidForArchiveAtPath(zip, password, &error);
                testing::internal::GetCapturedStdout();
                const bool firstDamaged = d.entry.name == first.name;
                EXPECT_EQ(valid, right && !firstDamaged) << "password check";
                EXPECT_EQ(error.damagedEntry, right && firstDamaged ? std::optional<QString>(first.name) : std::nullopt)
                    << "password check";
            }
        }
        if (!made.traditional || !hasTool("python3"))
            continue;
        // A wrong password that passes the first entry's check byte.
        const ToolRun found = runTool("python3", {"-c", R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in range(100000):
    try:
        z.open(sys.argv[2], pwd=b"wrong%d" % i).close()
    except RuntimeError:
        continue
    except Exception:
        pass
    print("wrong%d" % i)
    break
)",
                                                  made.zip, first.name});
        const QString passing = QString::fromUtf8(found.output.trimmed());
        ASSERT_TRUE(passing.startsWith("wrong")) << found.output.toStdString();
        expectOnAnyNumberOfLanes(
            made.zip,
            [&](const Extracted& ours, const char* lanes) {
                EXPECT_FALSE(ours.ok) << lanes;
                EXPECT_TRUE(ours.error.passwordRefused) << lanes << ": " << passing.toStdString();
                EXPECT_EQ(ours.error.damagedEntry, std::nullopt) << lanes;
            },
            passing);
    }
}

// Entries compressed with other methods come back as 7z x gives them back,
// encrypted ones too (decrypted here, then decompressed by the library); a
// method nobody here reads (Deflate64) is refused, naming the entry and the
// method. On one lane and on many.
TEST(OneAuthority, OtherMethodsComeBackAs7zGivesThem)
{
    if (!hasTool("7z") || !hasTool("python3"))
        GTEST_SKIP() << "needs 7z and python3";
    const QString dir = TestEnvironment::makeTempDir();
    const QString source = dir + "/source";
    QByteArray text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "word" + QByteArray::number(i % 977) + (i % 13 ? " " : "\n");
    makeFolder(source, {{"text.txt", text}, {"noise.bin", randomBytes(50000)}, {"empty.txt", {}},
                        {"sub/deep.txt", "deep"}});

    struct Made {
        QString label;
        QString password;
        std::function<bool(const QString&)> make;
        std::optional<QString> refused; // the method named
    };
    QList<Made> archives;
    const auto sevenZip = [&](QStringList options) {
        return [=](const QString& zip) { return run("7z", QStringList{"a", "-tzip"} + options + QStringList{zip, "."}, source); };
    };
    for (const char* method : {"BZip2", "LZMA", "PPMd", "XZ"})
        archives.append({QStringLiteral("7z, %1").arg(method), {}, sevenZip({QStringLiteral("-m0=%1").arg(method)})});
    for (const char* method : {"BZip2", "LZMA", "PPMd"})
        archives.append({QStringLiteral("7z, %1, WinZip AES").arg(method), "pw",
                         sevenZip({QStringLiteral("-m0=%1").arg(method), "-mem=AES256", "-ppw"})});
    archives.append({"7z, bzip2, ZipCrypto", "pw", sevenZip({"-m0=BZip2", "-mem=ZipCrypto", "-ppw"})});
    for (const char* method : {"ZIP_BZIP2", "ZIP_LZMA"}) {
        archives.append({QStringLiteral("Python, %1").arg(method), {}, [=](const QString& zip) {
                             return run("python3",
                                        {"-c", QStringLiteral("import os, sys, zipfile\n"
                                                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.%1) as z:\n"
                                                              "    for top, _, names in os.walk('.'):\n"
                                                              "        for n in names: z.write(os.path.join(top, n))\n")
                                                   .arg(method),
                                         zip},
                                        source);
                         }});
    }
    if (hasTool("zstd")) {
        archives.append({"Zstandard, hand-made", {}, [&](const QString& zip) {
                             const ToolRun frame = runTool("zstd", {"-q", "-c", source + "/text.txt"});
                             E entry = E::file("text.txt", frame.output);
                             entry.method = 93;
                             entry.inflated = text;
                             return frame.exitCode == 0 && writeZip(zip, padded({entry, E::file("sub/deep.txt", "deep")}));
                         }});
    }
    archives.append({"7z, Deflate64", {}, sevenZip({"-m0=Deflate64"}), QStringLiteral("Deflate64")});

    for (const Made& made : archives) {
        SCOPED_TRACE(made.label.toStdString());
        const QString zip = dir + "/" + QString(made.label).replace(QRegularExpression("[^A-Za-z0-9]+"), "-") + ".zip";
        ASSERT_TRUE(made.make(zip));
        // Files by their contents' digests (the text is long).
        const QStringList expected = withoutPadding(treeFingerprint(toolExtraction("7z", zip, made.password)));
        ASSERT_FALSE(expected.isEmpty());
        if (made.refused) {
            testing::internal::CaptureStdout();
            ZipError error;
            EXPECT_FALSE(extractAsRestore(zip, dir + "/refused", made.password, &error));
            const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
            EXPECT_EQ(error.code, ZipToolErrorFailedOpenFileInZip);
            EXPECT_FALSE(error.passwordRefused);
            EXPECT_EQ(error.damagedEntry, std::nullopt);
            const QRegularExpression line(QStringLiteral("\\[ZipTool\\] (.+): compression method \\d+ \\(%1\\)").arg(*made.refused));
            EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
            continue;
        }
        expectOnAnyNumberOfLanes(
            zip,
            [&](const Extracted& ours, const char* lanes) {
                EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString() << " "
                                     << ours.error.damagedEntry.value_or("-").toStdString();
                EXPECT_EQ(withoutPadding(treeFingerprint(ours.destination)), expected) << lanes;
            },
            made.password);
        if (!made.password.isEmpty()) {
            EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(zip, made.password, nullptr));
            EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(zip, "wrong", nullptr));
        }
    }
}

// The payload size is the sum of the central sizes, and a sum past what 64
// bits hold stays at their largest value instead of wrapping round.
TEST(OneAuthority, PayloadSizeNeverWrapsRound)
{
    // Two entries whose central records state 2^63 bytes each (in their zip64
    // fields), their local headers stating no size.
    QList<E> entries;
    for (const char* name : {"a.bin", "b.bin"}) {
        E entry = E::file(name, "x");
        entry.centralExtra = field(0x0001, le(quint64(1) << 63));
        entries.append(entry);
    }
    QByteArray bytes = buildZip(entries);
    for (const char* name : {"a.bin", "b.bin"}) {
        const Headers h = headersOf(bytes, name);
        set32(bytes, h.central + 24, 0xFFFFFFFFu);
        set32(bytes, h.local + 22, 0);
    }
    const QString zip = TestEnvironment::makeTempDir() + "/huge.zip";
    ASSERT_TRUE(writeFile(zip, bytes));
    ZipError error;
    EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(zip, &error), std::numeric_limits<quint64>::max());
    EXPECT_TRUE(error.isNull()) << error.description.toStdString();
}
