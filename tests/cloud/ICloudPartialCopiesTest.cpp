// label: engine_edges
// The partial copies a copy into the iCloud Drive folder leaves while it runs:
// their names fit the file system however long the archive's name is, and
// the start-up sweep removes only those that are provably ours.
#include "cloud/CloudSyncManager.h"
#include "cloud/iCloudProvider.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace wisp;
using namespace wisp::test;

namespace {

QByteArray repeated(const char* piece, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

// What mkstemp makes of a template.
QByteArray made(QByteArray templ)
{
    return templ.replace(templ.size() - 6, 6, "Ab12Cd");
}

} // namespace

// Archive names up to the 255-byte limit, cut at every position of a multi-byte
// character: the temporary name stays within the limit, whole UTF-8, starts
// with the archive's name, has the recognised form, and the copy through it
// succeeds on the real file system.
TEST(ICloudPartialCopies, TemporaryNamesFitTheNameLimit)
{
    const QString folder = TestEnvironment::makeTempDir("names");
    const int nameMax = int(::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX));
    ASSERT_EQ(nameMax, 255);
    const QString source = folder + "/source.zip";
    ASSERT_TRUE(writeFile(source, "zip bytes"));

    struct Case {
        const char* name;
        QByteArray fileName;
    };
    QList<Case> cases{
        {"short", "Proj_2025-01-01_10-00-00_before refactor.zip"},
        {"240 bytes", repeated("a", 236) + ".zip"},
        {"253 bytes", repeated("b", 249) + ".zip"},
        {"255 bytes", repeated("c", 251) + ".zip"},
        {"255 bytes of four-byte characters", "abc" + repeated("\xF0\x9F\x98\x80", 62) + ".zip"},
    };
    // Three-byte characters after 0, 1 and 2 ASCII bytes, so every cut position
    // falls inside one of them.
    for (int lead = 0; lead < 3; ++lead)
        cases.append({"three-byte characters", repeated("x", lead) + repeated("\xE9\xA1\xB9", 83) + ".zip"});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.fileName.size()) + " bytes");
        ASSERT_LE(c.fileName.size(), 255);
        const QByteArray templ = iCloudProvider::temporaryNameTemplate(QString::fromUtf8(c.fileName), nameMax);
        EXPECT_LE(templ.size(), nameMax);
        EXPECT_GE(templ.size(), std::min<qsizetype>(nameMax - 3, c.fileName.size() + 15));
        EXPECT_EQ(QString::fromUtf8(templ).toUtf8(), templ) << "cut inside a character";
        EXPECT_TRUE(templ.endsWith(".zip.upload-XXXXXX"));
        const QByteArray stem = templ.mid(1, templ.size() - 1 - qsizetype(strlen(".upload-XXXXXX")));
        const QByteArray shortened = "\xE2\x80\xA6.zip"; // "….zip"
        EXPECT_TRUE(stem == c.fileName ||
                    (stem.endsWith(shortened) && c.fileName.startsWith(stem.chopped(shortened.size()))))
            << stem.constData();
        EXPECT_TRUE(iCloudProvider::isTemporaryName(made(templ)));

        const QString destination = folder + "/" + QFile::decodeName(c.fileName);
        QString error;
        EXPECT_TRUE(iCloudProvider::copyFile(source, destination, {}, &error)) << error.toStdString();
        EXPECT_EQ(readFile(destination), "zip bytes");
        QFile::remove(destination);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"source.zip"});
}

// The start's sweep, where the archives of the backup history go: only names
// of the exact form, regular files, never through a link, never outside the
// iCloud Drive folder.
TEST(ICloudPartialCopies, TheSweepRemovesOnlyWhatIsProvablyOurs)
{
    const QString container = TestEnvironment::makeTempDir("icloud");
    const QString outside = TestEnvironment::makeTempDir("outside");
    const QString projectFolder = container + "/WispBackup/proj";
    const QString shortened = QFile::decodeName(
        made(iCloudProvider::temporaryNameTemplate(QString::fromUtf8(repeated("\xE9\xA1\xB9", 83) + ".zip"), 255)));
    const QStringList ours{projectFolder + "/.proj_2025.zip.upload-Ab12Cd",
                           projectFolder + "/.Proj_2025.ZIP.upload-Ab12Cd", projectFolder + "/" + shortened,
                           container + "/WispBackup/.flat_2025.zip.upload-x9Y8z7"};
    const QStringList theirs{projectFolder + "/.proj_2025.zip.upload-Ab12C",
                             projectFolder + "/proj_2025.zip.upload-Ab12Cd",
                             projectFolder + "/.notes.txt.upload-Ab12Cd",
                             projectFolder + "/.proj_2025.zip.upload-Ab_2Cd",
                             projectFolder + "/.proj_2025.zip.tmp-Ab12Cd",
                             projectFolder + "/proj_2025.zip",
                             container + "/Elsewhere/.proj_2025.zip.upload-Ab12Cd",
                             outside + "/.escape_2025.zip.upload-Ab12Cd",
                             outside + "/target.zip"};
    for (const QString& path : ours + theirs)
        ASSERT_TRUE(writeFile(path, "x")) << path.toStdString();
    // A folder of that name, a link of that name to a file outside, and a
    // project folder that is a link out of the iCloud Drive folder.
    ASSERT_TRUE(QDir().mkpath(projectFolder + "/.dir_2025.zip.upload-Ab12Cd"));
    ASSERT_TRUE(QFile::link(outside + "/target.zip", projectFolder + "/.link_2025.zip.upload-Ab12Cd"));
    ASSERT_TRUE(QFile::link(outside, container + "/WispBackup/escape"));

    ICloudDriveFolder::setPath(container);
    CloudSyncManager::Dependencies deps;
    deps.syncHistoryPath = TestEnvironment::makeTempDir("history") + "/sync_history.json";
    deps.backupHistory = [] {
        QList<CloudSyncArchive> archives;
        for (const char* project : {"proj", "escape"}) {
            CloudSyncArchive archive;
            archive.backupRecordId = QUuid::createUuid();
            archive.projectName = QString::fromLatin1(project);
            archive.backupPath = QStringLiteral("/nowhere/%1_2025.zip").arg(archive.projectName);
            archives.append(archive);
        }
        return archives;
    };
    CloudSyncManager manager(deps);
    const std::function<int()> sweep = manager.interruptedCopySweep();
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep(), ours.size());
    for (const QString& path : ours)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : theirs)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(projectFolder + "/.dir_2025.zip.upload-Ab12Cd").isDir());
    EXPECT_TRUE(QFileInfo(projectFolder + "/.link_2025.zip.upload-Ab12Cd").isSymLink());
    EXPECT_EQ(sweep(), 0);

    // No iCloud Drive folder chosen: nothing to look at.
    ICloudDriveFolder::setPath(QString());
    EXPECT_FALSE(manager.interruptedCopySweep());
}
