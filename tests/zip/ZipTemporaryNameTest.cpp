// label: names_and_languages
// The hidden temporary archive beside an archive with a long name: its own
// name fits the file system, and the clean-up after a killed run knows it as
// ours, and nothing else.
#include "zip/ZipTool.h"

#include "support/TestEnvironment.h"
#include "util/FileNameFit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// The raw names of the hidden entries of `folder`.
QList<QByteArray> hiddenNames(const QString& folder)
{
    // Read as raw bytes, because the test checks that a shortened name is not cut inside a UTF-8
    // sequence, which decoding would hide. A folder that cannot be opened gives an empty list.
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith('.') && name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    return names;
}

// `unit` repeated to `size` bytes of whole characters, ".zip" included.
QString archiveNameOfBytes(const QString& unit, int size)
{
    // Whole characters seldom fill the space exactly, so the rest is made up with "x" in front.
    // For three-byte characters and 200 bytes, 196 are left beside ".zip": 65 characters take 195
    // and one "x" is added.
    const QString body = leadingCharacters(unit.repeated(size), size - 4);
    return QString(size - 4 - int(body.toUtf8().size()), QLatin1Char('x')) + body + QStringLiteral(".zip");
}

} // namespace

TEST(ZipTemporaryName, FitsBesideAnArchiveOfAnyNameAndIsCleanedUpAsOurs)
{
    const struct {
        const char* label;
        QString unit;
    } scripts[] = {
        {"ASCII", QStringLiteral("App ")},
        {"CJK", QStringLiteral("\u9879\u76EE")},
        {"emoji with joiners", QStringLiteral("\U0001F469\u200D\U0001F4BB")},
        {"combining marks", QStringLiteral("e\u0301")},
        {"right to left", QStringLiteral("\u0645\u0634\u0631\u0648\u0639 ")},
    };
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("temporary-names"));
    for (const auto& script : scripts) {
        // The temporary name adds eight bytes: a dot in front, and a dot with six characters
        // behind. So 247 is the longest archive name that fits whole in the 255 bytes a file name
        // may have, 248 the first that must be shortened, and 255 the longest possible.
        for (const int size : {200, 247, 248, 255}) {
            SCOPED_TRACE(testing::Message() << script.label << ", " << size << " bytes");
            const QString name = archiveNameOfBytes(script.unit, size);
            ZipTool zip(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(zip.open());
            ASSERT_TRUE(zip.writeData("x", QStringLiteral("a.txt"), QString()));
            const QList<QByteArray> hidden = hiddenNames(folder);
            ASSERT_EQ(hidden.size(), 1);
            const QByteArray temporary = hidden.first();
            EXPECT_LE(temporary.size(), 255);
            // A sequence cut in the middle would decode to a replacement character and come back
            // as other bytes.
            EXPECT_EQ(QString::fromUtf8(temporary).toUtf8(), temporary) << "whole UTF-8 sequences only";
            if (size <= 247) {
                // The seven bytes taken off are the closing dot and the six characters after it.
                EXPECT_EQ(temporary.chopped(7), "." + name.toUtf8());
            } else {
                // Without the leading dot and the suffix, a shortened name is the start of the
                // archive's name, an ellipsis and ".zip". The ellipsis is one character here
                // though three bytes in the file name, so five characters come off to leave the
                // start.
                const QString stem = QString::fromUtf8(temporary.mid(1).chopped(7));
                EXPECT_TRUE(stem.endsWith(QStringLiteral("\u2026.zip"))) << temporary.toStdString();
                EXPECT_TRUE(name.startsWith(stem.chopped(5))) << temporary.toStdString();
            }
            // A run of this process still writing it keeps it.
            EXPECT_EQ(ZipTool::removeStaleTemporaryArchives(folder), 0);
            // Closing gives the archive its final name, so no hidden file may remain.
            ASSERT_TRUE(zip.close());
            EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + name));
            EXPECT_TRUE(hiddenNames(folder).isEmpty());

            // The same name left by a killed run goes.
            const QByteArray left = QFile::encodeName(folder) + '/' + temporary;
            // Exactly the name that was kept a moment ago: the only difference is that no open
            // archive is using it now.
            QFile file(QFile::decodeName(left));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            EXPECT_EQ(ZipTool::removeStaleTemporaryArchives(folder), 1);
            EXPECT_TRUE(hiddenNames(folder).isEmpty());
        }
    }
}

TEST(ZipTemporaryName, TheCleanUpTakesNothingThatIsNotOurs)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("look-alikes"));
    // The form a shortened name takes: its start, then an ellipsis.
    const QString cut = QString(200, QLatin1Char('a')) + QChar(0x2026);
    enum class Kind { File, Folder, Link };
    // Ours means a regular file named with a leading dot, a name that is not empty, ".zip", a dot
    // and six characters. Each row that is not ours breaks one of these: no dot before "zip", five
    // characters at the end, a folder, a link, no leading dot, another extension, or nothing
    // before ".zip".
    const struct {
        QString name;
        Kind kind;
        bool ours;
    } cases[] = {
        {QStringLiteral(".App_2025-03-07_1405.zip.Ab3dE9"), Kind::File, true},
        {QStringLiteral(".") + cut + QStringLiteral(".zip.Ab3dE9"), Kind::File, true},
        {QStringLiteral(".") + cut + QStringLiteral("zip.Ab3dE9"), Kind::File, false},
        {QStringLiteral(".") + cut + QStringLiteral(".zip.Ab3dE"), Kind::File, false},
        {QStringLiteral(".") + cut + QStringLiteral(".zip.Ab3dE9"), Kind::Folder, false},
        {QStringLiteral(".") + cut + QStringLiteral(".zip.Ab3dE9"), Kind::Link, false},
        {cut + QStringLiteral(".zip.Ab3dE9"), Kind::File, false},
        {QStringLiteral(".notes.txt.Ab3dE9"), Kind::File, false},
        {QStringLiteral(".zip.Ab3dE9"), Kind::File, false},
    };
    const QString target = folder + QStringLiteral("/target.txt");
    // One look-alike at a time, so the count returned can only be about that one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = folder + QLatin1Char('/') + c.name;
        const QByteArray native = QFile::encodeName(path);
        if (c.kind == Kind::Folder) {
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
        } else if (c.kind == Kind::Link) {
            // The link leads to a real file, so a clean-up that followed it would take it for a
            // regular one.
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
        }
        EXPECT_EQ(ZipTool::removeStaleTemporaryArchives(folder), c.ours ? 1 : 0);
        struct stat st;
        // lstat looks at the entry itself; for the link, stat would report on its target.
        EXPECT_EQ(::lstat(native.constData(), &st) == 0, !c.ours);
        if (c.kind == Kind::Link) {
            EXPECT_TRUE(QFile::exists(target));
        }
        // Several rows share one name, so each must be gone before the next is made, or mkdir and
        // symlink would fail. The first call removes only a folder, the second a file or the link
        // itself.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}
