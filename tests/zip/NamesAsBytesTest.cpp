// label: names_as_bytes
// Archives made elsewhere (Python's zipfile, zip, 7z, bsdtar and hand-made
// records) come back as unzip gives them back: every name by its very
// bytes, with no Unicode normalisation, whatever the library would make of
// it; links by their real text. And the product's own archives keep names
// that differ only in normalisation apart.
#include "restore/RestoreArchiveAccess.h"
#include "util/FileNameBytes.h"
#include "util/ProcessorCount.h"
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

using E = FixtureEntry;

QByteArray fs(const QString& path) { return QFile::encodeName(path); }

// "é" as one code point and as "e" and a combining acute accent (as macOS
// writes names).
const QByteArray kComposed("\xC3\xA9");
const QByteArray kDecomposed("e\xCC\x81");

// One entry Python's zipfile writes: its name (written UTF-8 and flagged so
// when it is not ASCII), the host byte of "version made by" and the mode.
struct PyEntry {
    QByteArray name;
    QByteArray data;
    int host = 3;
    quint32 mode = 0100644;
    QByteArray extra; // both headers'
};

// Archives Python's zipfile writes, all in one run of the interpreter.
class PythonArchives {
public:
    explicit PythonArchives(const QString& dir) : m_dir(dir) {}

    // Where the archive of `entries` and 20 padding entries will be.
    QString add(QList<PyEntry> entries)
    {
        for (int i = 0; i < 20; ++i)
            entries.append({"pad/" + QByteArray::number(i), QByteArray::number(i)});
        QJsonArray spec;
        for (const PyEntry& e : entries)
            spec.append(QJsonArray{QString::fromUtf8(e.name), QString::fromUtf8(e.data), e.host, qint64(e.mode),
                                   QString::fromLatin1(e.extra.toHex())});
        const QString path = m_dir + QStringLiteral("/python-%1.zip").arg(m_specs.size());
        m_specs.insert(path, spec);
        return path;
    }

    bool write() const
    {
        static const char* const writer = R"(import binascii, json, sys, zipfile
for out, spec in json.loads(sys.argv[1]).items():
    with zipfile.ZipFile(out, "w") as archive:
        for name, data, host, mode, extra in spec:
            info = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
            info.create_system = host
            info.external_attr = mode << 16
            info.extra = binascii.unhexlify(extra)
            archive.writestr(info, data)
)";
        const ToolRun run = runTool(
            "python3", {"-c", writer, QString::fromUtf8(QJsonDocument(m_specs).toJson(QJsonDocument::Compact))});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return run.exitCode == 0;
    }

private:
    QString m_dir;
    QJsonObject m_specs;
};

// A file, or a link when `link` is set, in a folder a tool archives.
struct Item {
    QByteArray name;
    QByteArray data;
    std::optional<QByteArray> link;
};

// What `program` run with `arguments` in a folder holding `items` (and,
// when `pad`, a folder "pad" of 20 files) writes at "@", an argument.
QByteArray toolZip(const QString& dir, const QString& program, QStringList arguments, const QList<Item>& items,
                   bool pad = true)
{
    const QByteArray source = fs(dir) + "/source";
    QList<Item> all = items;
    for (int i = 0; pad && i < 20; ++i)
        all.append({"pad/" + QByteArray::number(i), QByteArray::number(i)});
    for (const Item& item : all) {
        const QByteArray path = source + "/" + item.name;
        std::filesystem::create_directories(path.left(path.lastIndexOf('/')).toStdString());
        if (item.link)
            EXPECT_EQ(::symlink(item.link->constData(), path.constData()), 0) << shownName(item.name).toStdString();
        else
            EXPECT_TRUE(writeBytes(path, item.data)) << shownName(item.name).toStdString();
    }
    arguments.replaceInStrings(QRegularExpression("^@$"), dir + "/tool.zip");
    const ToolRun run = runTool(program, arguments, QFile::decodeName(source));
    EXPECT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.output.toStdString();
    return readFile(dir + "/tool.zip");
}

struct Case {
    std::string label;
    std::function<QByteArray(const QString& dir)> make; // the archive's bytes, made in `dir`
    std::function<void(QByteArray&)> damage = {};       // what is done to them after
    QString password = {};
    // The tree expected: what this tool extracts of the archive: "unzip",
    // or "7z" (for WinZip AES, which unzip cannot read, and where unzip
    // takes a folder entry for a file).
    QString reference = QStringLiteral("unzip");
    // Names made on MS-DOS, OS/2 and Windows: a backslash separates folders
    // (and the later entry of a path wins), where unzip does so for FAT
    // only: the tree expected is `tree`.
    bool madeOnWindows = false;
    QStringList tree = {};
};

QList<Case> archivesMadeElsewhere(PythonArchives& python)
{
    const auto made = [](const QString& path) { return [path](const QString&) { return readFile(path); }; };
    const QList<Item> links = {{"d/t.txt", "target"},
                               {"rel", {}, "d/t.txt"},
                               {"d/here", {}, "t.txt"},
                               {"dangling-utf8", {}, "caf" + kComposed},
                               {"ln-" + kDecomposed, {}, "d/" + kDecomposed}};
    const auto prepend = [](QByteArray& bytes) { bytes.prepend(QByteArray(100, 'S')); };
    const auto append = [](QByteArray& bytes) { bytes.append(QByteArray(100, 'T')); };
    const auto countOneShort = [](QByteArray& bytes) { changeEndRecordCount(bytes, -1); };

    QList<Case> cases = {
        // Twins that differ only in normalisation: both come back, each
        // under its bytes (Python flags them UTF-8; zip does not flag them).
        {"python-twins", made(python.add({{kDecomposed + ".txt", "decomposed"}, {kComposed + ".txt", "composed"}}))},
        {"zip-twins",
         [](const QString& dir) {
             return toolZip(dir, "zip", {"-q", "-r", "@", "."},
                            {{kDecomposed + ".txt", "decomposed"}, {kComposed + ".txt", "composed"}});
         }},
        // A lone decomposed name, of a file and of a folder, keeps its bytes.
        {"python-lone-decomposed",
         made(python.add({{"caf" + kDecomposed + ".txt", "lone"},
                          {"r" + kDecomposed + "sum" + kDecomposed + "/cv.txt", "cv"}}))},
        // A Unix entry carrying a Unicode Path field keeps its backslash.
        {"unicode-path-field",
         made(python.add({{"u\\v.txt", "uv", 3, 0100644, unicodePathField("u\\v.txt", "u\\v.txt")},
                          {"u/v.txt", "slash"}}))},
        // bsdtar flags Latin-1 names UTF-8: they keep their bytes and folder,
        // with and without enough entries for lanes.
        {"bsdtar-latin1-alone",
         [](const QString& dir) {
             return toolZip(dir, "bsdtar", {"--format", "zip", "-cf", "@", "dir"}, {{"dir/caf\xE9.txt", "latin"}},
                            false);
         }},
        {"bsdtar-latin1",
         [](const QString& dir) {
             return toolZip(dir, "bsdtar", {"--format", "zip", "-cf", "@", "dir", "pad"},
                            {{"dir/caf\xE9.txt", "latin"}, {"dir/caf\xE8.txt", "latin e8"}});
         }},
        // A Unix folder entry named with a backslash, without a trailing
        // slash: a folder by its mode (unzip makes an empty file of it).
        {"unix-folder-without-slash",
         [](const QString&) { return buildZip(padded({E::folder("e\\x"), E::file("f\\g.txt", "fg")})); },
         {},
         {},
         "7z"},
        // The central record names a Unix file "x\", its local header "x/".
        {"central-file-local-folder",
         [](const QString&) {
             E file = E::file("x\\", "the file's data");
             file.localName = QByteArray("x/");
             return buildZip(padded({file}));
         }},
        // Links: their texts come back, decrypted where they are encrypted.
        {"zip-links",
         [links](const QString& dir) { return toolZip(dir, "zip", {"-q", "-y", "-r", "@", "."}, links); }},
        {"zip-zipcrypto-links",
         [links](const QString& dir) { return toolZip(dir, "zip", {"-q", "-y", "-P", "pw", "-r", "@", "."}, links); },
         {},
         "pw"},
        {"7z-zipcrypto-links",
         [links](const QString& dir) {
             return toolZip(dir, "7z", {"a", "-snl", "-mem=ZipCrypto", "-ppw", "@", "."}, links);
         },
         {},
         "pw"},
        {"7z-aes-links",
         [links](const QString& dir) {
             return toolZip(dir, "7z", {"a", "-snl", "-mem=AES256", "-ppw", "@", "."}, links);
         },
         {},
         "pw",
         "7z"},
    };

    // "a\b.txt" beside "a/b.txt" from every host, and the same archives
    // with bytes before them (offsets not adjusted), bytes after them, and
    // an end record that counts one entry too few.
    const QList<std::pair<const char*, std::function<void(QByteArray&)>>> variants = {
        {"", {}},
        {", 100 bytes before it", prepend},
        {", 100 bytes after it", append},
        {", counted one entry short", countOneShort}};
    for (const int host : {0, 3, 6, 10, 11, 14, 19}) {
        const bool windows = host != 3 && host != 19;
        const quint32 mode = windows ? 0 : 0100644;
        const QString archive =
            python.add({{"a\\b.txt", "backslash", host, mode}, {"a/b.txt", "slash", host, mode}});
        for (const auto& [variant, damage] : variants) {
            Case c{"host " + std::to_string(host) + variant, made(archive), damage};
            if (windows) {
                c.madeOnWindows = true;
                c.tree = {"a/", "a/b.txt = slash"};
            }
            cases.append(c);
        }
    }
    return cases;
}

// Where each case is made and read.
struct Archive {
    QString dir;
    QString made; // as made
    QString zip;  // as changed after: what is read
};

Archive makeArchive(const Case& c)
{
    Archive a;
    a.dir = TestEnvironment::makeTempDir();
    QByteArray bytes = c.make(a.dir);
    if (bytes.isEmpty())
        return a;
    a.made = a.dir + "/made.zip";
    EXPECT_TRUE(writeFile(a.made, bytes));
    if (c.damage)
        c.damage(bytes);
    a.zip = a.dir + "/a.zip";
    EXPECT_TRUE(writeFile(a.zip, bytes));
    return a;
}

// The names the central directory of `zip` stores, as unzip lists them,
// read as the product reads them: a trailing slash left out, backslashes
// separating folders in names made on Windows.
QStringList storedNames(const QString& zip, bool windows)
{
    const ToolRun run = runTool("unzip", {"-Z1", zip});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QStringList names;
    for (QByteArray name : run.output.split('\n')) {
        if (name.isEmpty())
            continue;
        if (windows)
            name.replace('\\', '/');
        if (name.endsWith('/'))
            name.chop(1);
        names << shownName(name);
    }
    names = withoutPadding(names);
    names.sort();
    return names;
}

// The uncompressed sizes of the entries that are not links (a link's text
// is no data to write), as unzip lists them.
quint64 payloadOf(const QString& zip)
{
    const ToolRun run = runTool("unzip", {"-Z", zip});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // "-rw-r--r--  3.0 unx   1234 tx defN ... name": the mode, then the size.
    static const QRegularExpression entry(R"(^(\S)\S*\s+\d+\.\d+\s+\S+\s+(\d+)\s)",
                                          QRegularExpression::MultilineOption);
    quint64 total = 0;
    for (const QRegularExpressionMatch& m : entry.globalMatch(QString::fromUtf8(run.output))) {
        if (m.captured(1) != QLatin1String("l"))
            total += m.captured(2).toULongLong();
    }
    return total;
}

bool haveTools()
{
    for (const char* tool : {"unzip", "zip", "7z", "bsdtar", "python3"}) {
        if (!hasTool(tool))
            return false;
    }
    return true;
}

} // namespace

// Each archive made elsewhere is extracted as a restore does, on one lane
// and on many, and gives the tree unzip -^ gives (7z for WinZip AES, which
// unzip cannot read): every name by its bytes, every kind, every file's
// contents and every link's text; names made on Windows keep their rule.
// The listing names what the central directory stores, the payload size is
// unzip's sum of the sizes of entries other than links, the password check
// passes the password (and no other) and the pre-restore check passes the
// archive.
TEST(NamesAsBytes, ArchivesMadeElsewhereComeBackAsUnzipGivesThem)
{
    if (!haveTools())
        GTEST_SKIP() << "needs unzip, zip, 7z, bsdtar and python3";
    PythonArchives python(TestEnvironment::makeTempDir("python"));
    const QList<Case> cases = archivesMadeElsewhere(python);
    ASSERT_TRUE(python.write());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Archive a = makeArchive(c);
        if (a.zip.isEmpty()) {
            ADD_FAILURE() << "the archive was not made";
            continue;
        }
        QStringList expected = c.tree;
        if (!c.madeOnWindows) {
            const QString out = a.dir + "/" + c.reference;
            const ToolRun run = extractWithTool(c.reference, a.zip, out, c.password);
            // unzip: 1 for a warning, 3 for bytes it read past (it goes on).
            EXPECT_TRUE(run.exitCode == 0 || (c.reference == "unzip" && (run.exitCode == 1 || run.exitCode == 3)))
                << run.output.toStdString();
            expected = withoutPadding(byteTree(fs(out)));
        }
        ASSERT_FALSE(expected.isEmpty());
        expectOnAnyNumberOfLanes(
            a.zip,
            [&](const Extracted& ours, const char* lanes) {
                EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString() << " ("
                                     << ours.error.damagedEntry.value_or("-").toStdString() << ")";
                EXPECT_EQ(ours.tree, expected) << lanes;
            },
            c.password);

        const ZipEntryNames listing = ZipTool::entryNamesAtPath(a.zip);
        EXPECT_TRUE(listing.ok) << listing.error.description.toStdString();
        QStringList listed;
        for (const QString& name : listing.names)
            listed << shownName(fileNameBytes(name));
        listed = withoutPadding(listed);
        listed.sort();
        EXPECT_EQ(listed, storedNames(a.made, c.madeOnWindows)) << "listing";

        ZipError error;
        EXPECT_EQ(ZipTool::payloadSizeForArchiveAtPath(a.zip, &error), payloadOf(a.made)) << "payload size";
        EXPECT_TRUE(error.isNull()) << error.description.toStdString();
        if (!c.password.isEmpty()) {
            EXPECT_TRUE(ZipTool::isFilePasswordProtectedAtPath(a.zip));
            EXPECT_TRUE(ZipTool::isPasswordValidForArchiveAtPath(a.zip, c.password, nullptr)) << "password check";
            EXPECT_FALSE(ZipTool::isPasswordValidForArchiveAtPath(a.zip, "wrong", nullptr)) << "password check";
        }
        testing::internal::CaptureStdout();
        const bool checked = RestoreArchiveAccess::test(a.zip, c.password, a.dir);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(checked) << "pre-restore check";
    }
}

// A link whose text cannot be read (its checksum wrong, its compressed text
// cut short) and central records that cannot be matched with local headers
// entry for entry (one lying inside another entry's data, two sharing one,
// which unzip refuses as overlapping) fail as damaged, naming the entry, on
// one lane and on many: no link with made-up text is made, and an archive
// whose records do not match writes nothing at all, no file under a shifted
// name. The pre-restore check fails too (a restore extracts into a scratch
// folder first, so its project folder is never touched).
TEST(NamesAsBytes, UnreadableLinksAndUnmatchedRecordsFailAsDamaged)
{
    const QByteArray longText = "d/" + QByteArray(200, 'x') + "/t.txt";
    E badCrc = E::link("bad-crc", "d/t.txt");
    badCrc.badCrc = true;
    E cut = E::link("cut-short", deflated(longText).chopped(4));
    cut.method = 8;
    cut.inflated = longText;
    // A stored entry holds the local header and data of "evil.txt"; a
    // central record "b.txt" points at that header, or at bytes of the
    // entry's data that are no header.
    const QByteArray carrierName = "carrier.bin";
    const QByteArray inner = buildZip({E::file("evil.txt", "evil")}, false);
    E inside = E::file("b.txt", "evil");
    inside.pointsAt = 0;
    inside.pointsAtShift = quint32(30 + carrierName.size() + 4);
    E intoData = E::file("b.txt", "evil");
    intoData.pointsAt = 0;
    intoData.pointsAtShift = quint32(30 + carrierName.size() + 2);
    E sharing = E::file("t.txt", "shared");
    sharing.pointsAt = 0;
    struct Damaged {
        const char* label;
        QList<E> entries;
        QString entry;
        bool entriesBefore = false; // the entries before the damage may be written
    };
    const QList<Damaged> cases = {
        {"link with a wrong checksum", {E::file("d/t.txt", "t"), badCrc}, "bad-crc", true},
        {"link cut short", {E::file("d/t.txt", "t"), cut}, "cut-short", true},
        {"local header inside another entry", {E::file(carrierName, "head" + inner + "tail"), inside}, "b.txt"},
        {"local header in the middle of data", {E::file(carrierName, "head" + inner + "tail"), intoData}, "b.txt"},
        // The backslash name after them is never read as "c_d.txt".
        {"two central records, one local header",
         {E::file("s.txt", "shared"), sharing, E::file("c\\d.txt", "cd")},
         "t.txt"},
    };
    for (const Damaged& c : cases) {
        for (const bool pad : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (pad ? ", padded" : ""));
            const QString zip = TestEnvironment::makeTempDir() + "/a.zip";
            ASSERT_TRUE(writeZip(zip, pad ? padded(c.entries) : c.entries));
            expectOnAnyNumberOfLanes(zip, [&](const Extracted& ours, const char* lanes) {
                EXPECT_FALSE(ours.ok) << lanes;
                EXPECT_EQ(ours.error.damagedEntry, std::optional<QString>(c.entry))
                    << lanes << ": " << ours.error.description.toStdString();
                const QStringList written = byteTree(fs(ours.destination));
                if (c.entriesBefore) {
                    EXPECT_FALSE(written.join(' ').contains('@')) << lanes << ": no link made";
                } else {
                    EXPECT_EQ(written, QStringList()) << lanes << ": nothing written";
                }
            });
            testing::internal::CaptureStdout();
            const bool checked = RestoreArchiveAccess::test(zip, std::nullopt, TestEnvironment::makeTempDir());
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(checked) << "pre-restore check";
        }
    }
}

// A tree holding names that differ only in normalisation (files and
// folders), a lone decomposed name, a backslash and a Latin-1 name, written
// by the folder writer (plain and WinZip AES-256) on one lane and on many:
// the archive stores every name's bytes (as unzip lists them), extraction on
// one lane and on many gives the tree back, and so do unzip -^ (plain) and
// 7z (AES).
TEST(NamesAsBytes, TwinsDifferingInNormalisationMakeTheRoundTrip)
{
    const QString dir = TestEnvironment::makeTempDir();
    const QByteArray project = fs(dir) + "/proj";
    const QList<QByteArray> folders = {"", "/" + kDecomposed, "/" + kComposed,
                                       "/r" + kDecomposed + "sum" + kDecomposed};
    for (const QByteArray& folder : folders)
        ASSERT_EQ(::mkdir((project + folder).constData(), 0755), 0);
    const QList<QByteArray> files = {kDecomposed + ".txt",
                                     kComposed + ".txt",
                                     kDecomposed + "/in.txt",
                                     kComposed + "/in.txt",
                                     "r" + kDecomposed + "sum" + kDecomposed + "/cv.txt",
                                     "back\\slash " + kDecomposed + ".txt",
                                     "caf\xE9.txt"};
    for (const QByteArray& name : files)
        ASSERT_TRUE(writeBytes(project + "/" + name, "contents of " + name));
    ASSERT_EQ(::mkdir((project + "/pad").constData(), 0755), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(writeBytes(project + "/pad/" + QByteArray::number(i), "pad"));
    const QStringList tree = withoutPadding(byteTree(project));
    // The writer stores files, and folders only when empty.
    QStringList names;
    for (const QByteArray& name : files)
        names << shownName(name);
    names.sort();

    const QString zip = dir + "/proj.zip";
    for (const bool oneLane : {true, false}) {
        for (const QString& password : {QString(), QStringLiteral("pw")}) {
            SCOPED_TRACE(std::string(oneLane ? "written on one lane, " : "written on many lanes, ")
                         + (password.isEmpty() ? "plain" : "AES-256"));
            ASSERT_TRUE(zipFolder(zip, dir + "/proj", false, password, oneLane));
            if (hasTool("unzip")) {
                EXPECT_EQ(storedNames(zip, false), names) << "stored names";
            }
            expectOnAnyNumberOfLanes(
                zip,
                [&](const Extracted& ours, const char* lanes) {
                    EXPECT_TRUE(ours.ok) << lanes << ": " << ours.error.description.toStdString();
                    EXPECT_EQ(ours.tree, tree) << lanes;
                },
                password);
            const QString tool = password.isEmpty() ? QStringLiteral("unzip") : QStringLiteral("7z");
            if (hasTool(tool)) {
                const QString out = TestEnvironment::makeTempDir(tool);
                const ToolRun run = extractWithTool(tool, zip, out, password);
                EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
                EXPECT_EQ(withoutPadding(byteTree(fs(out))), tree) << tool.toStdString();
            }
        }
    }
}
