// label: settings_view
// Launch at login as an XDG autostart entry, on the test's own XDG_CONFIG_HOME.
#include "platform/linux/XdgAutostartEntry.h"

#include "support/TestEnvironment.h"

#include "store/UserDefaults.h"
#include "ui/settings/LaunchAtLoginModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace wisp;
using namespace wisp::test;

namespace {

// Checks that turning launch at login on writes a desktop entry built from a template, and that
// turning it off removes the entry. The entry's path is fixed by the environment and not by the
// object, so the tests share one file, and the fixture clears it before each of them. The last
// test goes through LaunchAtLoginModel, which adds a stored setting and log lines on top of the
// entry. The template here has a TryExec line and an Exec line in each of two groups, so a rewrite
// that reaches too far shows up.
const QByteArray kTemplate = "[Desktop Entry]\nType=Application\nName=Wisp Backup\nTryExec=wisp-backup\n"
                             "Exec=wisp-backup\nIcon=wisp-backup\n\n[Desktop Action New]\nName=New\nExec=other\n";

struct XdgAutostartEntryTest : ::testing::Test {
    QString templatePath;
    void SetUp() override
    {
        templatePath = TestEnvironment::makeTempDir("template") + "/wisp-backup.desktop";
        writeFile(templatePath, kTemplate);
        // The order matters: rmdir removes only an empty folder, so the entry has to go first. A
        // step with nothing to remove just fails, and its result is ignored.
        QFile::remove(XdgAutostartEntry::entryPath());
        QDir().rmdir(QFileInfo(XdgAutostartEntry::entryPath()).absolutePath());
        QFile::remove(QFileInfo(XdgAutostartEntry::entryPath()).absolutePath()); // a file standing in the way
    }
};

} // namespace

TEST_F(XdgAutostartEntryTest, OnWritesTheEntryWithTheProgramsPathAndOffRemovesIt)
{
    XdgAutostartEntry entry(templatePath, "/opt/wisp/bin/wisp-backup");
    EXPECT_FALSE(entry.isEnabled());
    QString error;
    ASSERT_TRUE(entry.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(XdgAutostartEntry::entryPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/wisp-backup.desktop");
    const QByteArray text = readFile(XdgAutostartEntry::entryPath());
    // The leading newline keeps a TryExec= line from matching, and the trailing one rules out
    // anything added after the path.
    EXPECT_TRUE(text.contains("\nExec=/opt/wisp/bin/wisp-backup\n")) << text.constData();
    // The template's TryExec names a bare wisp-backup, which need not be on PATH when the program
    // runs from /opt.
    EXPECT_FALSE(text.contains("TryExec"));
    EXPECT_TRUE(text.contains("[Desktop Action New]\nName=New\nExec=other")); // other groups untouched
    EXPECT_EQ(QFile::permissions(XdgAutostartEntry::entryPath()) & QFile::WriteOther, 0);

    ASSERT_TRUE(entry.setEnabled(false, &error));
    EXPECT_FALSE(QFileInfo::exists(XdgAutostartEntry::entryPath()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(entry.setEnabled(false, &error)); // already off
}

TEST_F(XdgAutostartEntryTest, AnEntryTheDesktopTurnedOffCountsAsOffUntilTurnedOnAgain)
{
    XdgAutostartEntry entry(templatePath, "/usr/bin/wisp-backup");
    // Both lines leave the file and its Exec in place, so isEnabled has to read the contents and
    // not just look for the file.
    for (const QByteArray& line : {QByteArray("Hidden=true"), QByteArray("X-GNOME-Autostart-enabled=false")}) {
        writeFile(XdgAutostartEntry::entryPath(), "[Desktop Entry]\nExec=/usr/bin/wisp-backup\n" + line + "\n");
        EXPECT_FALSE(entry.isEnabled()) << line.constData();
        ASSERT_TRUE(entry.setEnabled(true));
        EXPECT_TRUE(entry.isEnabled()) << line.constData();
    }
    // A missing template still gives a working entry.
    XdgAutostartEntry bare(TestEnvironment::makeTempDir("none") + "/missing.desktop", "/usr/bin/wisp-backup");
    ASSERT_TRUE(bare.setEnabled(true));
    EXPECT_TRUE(readFile(XdgAutostartEntry::entryPath()).contains("Exec=/usr/bin/wisp-backup"));
}

TEST_F(XdgAutostartEntryTest, ExecQuotesPathsTheDesktopWouldSplit)
{
    // A space calls for quotes, while a percent sign is doubled without them. The dollar case is
    // escaped twice: the file holds two backslashes before $x, reading the value leaves one, and
    // undoing the quotes leaves plain $x.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/bin/wisp-backup", "/usr/bin/wisp-backup"},
        {"/home/me/My Apps/wisp-backup", "\"/home/me/My Apps/wisp-backup\""},
        {"/home/me/100%/wisp", "/home/me/100%%/wisp"},
        {"/home/me/$x/wisp", "\"/home/me/\\\\$x/wisp\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartEntry::execValue(c.program), QString::fromUtf8(c.exec)) << c.program;
}

TEST_F(XdgAutostartEntryTest, AFailingWriteLeavesTheSwitchWhereItWas)
{
    // A file where the autostart folder should be: the entry cannot be written.
    const QString folder = QFileInfo(XdgAutostartEntry::entryPath()).absolutePath();
    ASSERT_TRUE(writeFile(folder, "not a folder"));
    XdgAutostartEntry entry(templatePath, "/usr/bin/wisp-backup");
    UserDefaults defaults(TestEnvironment::makeTempDir("settings") + "/settings.json");
    LaunchAtLoginModel setting(entry, defaults);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(setting.set(true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to set launch at login: "), std::string::npos) << out;
    EXPECT_FALSE(setting.lastError().isEmpty());
    EXPECT_FALSE(setting.isOn());
    // The key must be absent, not stored as false: a failed change records nothing.
    EXPECT_FALSE(defaults.contains("launchAtLogin"));
    // With the blocking file gone, the same model object must succeed on a second try.
    QFile::remove(folder);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(setting.set(true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Launch at login registered"), std::string::npos);
    EXPECT_EQ(defaults.boolean("launchAtLogin"), true);
}
