// label: cloud
#include "cloud/CloudProviderFactory.h"
#include "cloud/CustomProvider.h"
#include "cloud/iCloudProvider.h"
#include "store/LanguageManager.h"
#include "util/BackgroundWorker.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace wisp;
using test::readFile;
using test::TestEnvironment;
using test::waitUntil;
using test::writeFile;

namespace {

// Checks the provider that uploads by copying archives into a local iCloud Drive folder, and the
// registry that builds providers by kind. The helpers turn callbacks into plain results:
// startUpload collects them in a shared outcome, and upload and signIn wait until the callback has
// come. Tests then look at the folder on disk for the copy, for escapes from the folder and for
// unfinished temporary files. The folder comes from a lambda given to the provider or, by default,
// from the settings, so the order in which the settings are written matters.
struct UploadOutcome {
    bool finished = false;
    bool uploaded = false;
    QList<float> progress;
};

// Returns as soon as the upload has been started. Both callbacks hold their own reference to the
// outcome, so one that arrives after the caller has stopped waiting still writes to live memory.
std::shared_ptr<UploadOutcome> startUpload(CloudProviderProtocol& provider, const QString& local,
                                           const QString& remote)
{
    auto outcome = std::make_shared<UploadOutcome>();
    provider.upload(
        local, remote, [outcome](float f) { outcome->progress.append(f); },
        [outcome](bool ok) {
            outcome->finished = true;
            outcome->uploaded = ok;
        });
    return outcome;
}

// The result is a snapshot. If the wait runs out, it says "not uploaded" like a real failure, but
// the expectation on the wait has failed the test by then.
UploadOutcome upload(CloudProviderProtocol& provider, const QString& local, const QString& remote)
{
    auto outcome = startUpload(provider, local, remote);
    EXPECT_FALSE(outcome->finished) << "completion must not run inside the call";
    EXPECT_TRUE(waitUntil([&] { return outcome->finished; }, 20000));
    return *outcome;
}

AuthResult signIn(CloudProviderProtocol& provider)
{
    std::optional<AuthResult> result;
    provider.authenticate([&](const AuthResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    // After a wait that ran out there is no value, and the default result lets the caller's checks
    // go on without reading an empty optional.
    return result.value_or(AuthResult{});
}

// Files left anywhere under `root` whose names mark an unfinished copy.
QStringList temporaryFiles(const QString& root)
{
    QStringList found;
    for (const QString& entry : test::treeFingerprint(root))
        if (entry.contains(".upload-"))
            found << entry;
    return found;
}

// The process's highest resident size so far, in KiB on Linux. It does not go down, so callers
// compare two readings. Under a sanitizer both are 0, the difference is 0 and the limit holds
// trivially.
long peakRssKb()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's own memory hides the cap: it is not checked there.
    return 0;
#endif
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(iCloudProvider, CopiesIntoTheFolderAndReplacesAnOlderCopy)
{
    const QString container = TestEnvironment::makeTempDir("icloud");
    const QString source = TestEnvironment::makeTempDir("src") + "/Proj_2025.zip";
    // The extra 17 bytes keep the size from being a whole number of MiB, so a copy that loses a
    // short last piece would show.
    ASSERT_TRUE(writeFile(source, QByteArray(3 * 1024 * 1024 + 17, 'n')));
    // The lambda supplies the folder, so the settings play no part in this test.
    iCloudProvider provider([container] { return container; });

    UploadOutcome first = upload(provider, source, "WispBackup/Proj/Proj_2025.zip");
    EXPECT_TRUE(first.uploaded);
    const QString dest = container + "/WispBackup/Proj/Proj_2025.zip";
    EXPECT_EQ(readFile(dest), readFile(source));
    ASSERT_FALSE(first.progress.isEmpty());
    EXPECT_EQ(first.progress.last(), 1.0f);
    // Values may repeat but must not go back.
    for (int i = 1; i < first.progress.size(); ++i)
        EXPECT_LE(first.progress[i - 1], first.progress[i]);

    // A second upload of the same name replaces the file.
    ASSERT_TRUE(writeFile(source, "newer"));
    // Five bytes replace more than 3 MiB: any tail of the older copy left behind would make the
    // comparison below fail.
    EXPECT_TRUE(upload(provider, source, "WispBackup/Proj/Proj_2025.zip").uploaded);
    EXPECT_EQ(readFile(dest), "newer");

    // A remote path without a folder lands in the container's root.
    EXPECT_TRUE(upload(provider, source, "root.zip").uploaded);
    EXPECT_EQ(readFile(container + "/root.zip"), "newer");
    // Looks through the whole container once, after all three uploads.
    EXPECT_TRUE(temporaryFiles(container).isEmpty()) << temporaryFiles(container).join(", ").toStdString();
}

TEST(iCloudProvider, FailsCleanlyWithoutFolderSourceOrSafePath)
{
    const QString source = TestEnvironment::makeTempDir("src") + "/a.zip";
    ASSERT_TRUE(writeFile(source, "zip"));

    // No folder chosen (the default reads the settings, where none is set).
    iCloudProvider unset;
    EXPECT_FALSE(upload(unset, source, "WispBackup/a.zip").uploaded);
    const AuthResult noFolder = signIn(unset);
    EXPECT_FALSE(noFolder.success);
    // The failure carries a localized text for the user, and the token stays empty.
    EXPECT_EQ(noFolder.errorMessage, localized("icloud_drive_unavailable"));
    EXPECT_TRUE(noFolder.accessToken.isEmpty());

    // A folder that vanished is not recreated as a plain local folder.
    const QString gone = TestEnvironment::makeTempDir("gone") + "/iCloud";
    // The path lies in a real temporary folder but was not itself created, as with a drive folder
    // that has gone away.
    iCloudProvider vanished([gone] { return gone; });
    EXPECT_FALSE(upload(vanished, source, "WispBackup/a.zip").uploaded);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(signIn(vanished).success);

    // The container sits one level inside a folder of the test's own, so a path that climbs out
    // lands where the checks below can find it.
    const QString outer = TestEnvironment::makeTempDir("outer");
    const QString container = outer + "/container";
    ASSERT_TRUE(QDir().mkpath(container));
    // Must come before the sign-in: a provider built the same way failed above while no folder was
    // set.
    ICloudDriveFolder::setPath(container);
    iCloudProvider provider; // reads the chosen folder from the settings
    const AuthResult ok = signIn(provider);
    EXPECT_TRUE(ok.success);
    // There is no account token here. Success is marked by this fixed word.
    EXPECT_EQ(ok.accessToken, "iCloud");
    EXPECT_FALSE(ok.errorMessage.has_value());

    EXPECT_FALSE(upload(provider, source + ".missing", "WispBackup/a.zip").uploaded);
    // A folder as the source is refused like a missing file.
    EXPECT_FALSE(upload(provider, TestEnvironment::makeTempDir("dir"), "WispBackup/a.zip").uploaded);

    // Paths that would leave the folder are refused before anything is made.
    ASSERT_TRUE(QFile::link(outer, container + "/link"));
    // "a/../../escape.zip" goes down one level and up two, ending in `outer`. The link cases
    // contain no ".." at all, so reading the text of the path is not enough: the folders on disk
    // have to be looked at too.
    for (const QString& remote : {QString("../escape.zip"), QString("/abs.zip"), QString("a/../../escape.zip"),
                                  QString("a//b.zip"), QString("./a.zip"), QString("link/escape.zip"),
                                  QString("link/deeper/escape.zip"), QString("")}) {
        EXPECT_FALSE(upload(provider, source, remote).uploaded) << remote.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(outer + "/escape.zip"));
    EXPECT_FALSE(QFileInfo::exists(outer + "/deeper")); // no folder made through the link either

    // A file where a folder should be: the folder step fails and says why.
    ASSERT_TRUE(writeFile(container + "/blocker", "a file"));
    testing::internal::CaptureStdout();
    // upload() waits for completion, so the message is already printed when the capture ends on
    // the next line.
    const bool blocked = upload(provider, source, "blocker/a.zip").uploaded;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(blocked);
    EXPECT_NE(out.find("Failed to create directory: "), std::string::npos) << out;
    // The file in the way must keep its content and not be replaced by a folder.
    EXPECT_EQ(readFile(container + "/blocker"), "a file");
    EXPECT_FALSE(QFileInfo::exists("/abs.zip"));
    // Takes in the container as well, so a refused archive that landed inside it under its own
    // name would also be noticed.
    const QStringList outerFiles = test::treeFingerprint(outer);
    for (const QString& f : outerFiles)
        EXPECT_FALSE(f.contains("escape")) << f.toStdString();
}

TEST(iCloudProvider, DestinationPathsStayInsideTheContainer)
{
    EXPECT_EQ(iCloudProvider::destinationPath("/c", "A/B/x.zip"), "/c/A/B/x.zip");
    // A trailing slash on the container does not double the separator.
    EXPECT_EQ(iCloudProvider::destinationPath("/c/", "x.zip"), "/c/x.zip");
    // Two dots are refused as a whole component, not as the beginning of a name.
    EXPECT_EQ(iCloudProvider::destinationPath("/c", "A/..hidden.zip"), "/c/A/..hidden.zip");
    // A refusal is an empty string. "A//x.zip" has an empty component in the middle, and "A/" has
    // one where the file name belongs.
    for (const char* bad : {"", "/x.zip", "../x.zip", "A/../x.zip", "A/./x.zip", "A//x.zip", "A/"})
        EXPECT_EQ(iCloudProvider::destinationPath("/c", bad), "") << bad;
    // Without a container the join would give "/x.zip", a path at the file system's root, so this
    // is refused too.
    EXPECT_EQ(iCloudProvider::destinationPath("", "x.zip"), "");
}

TEST(iCloudProvider, AFailedCopyLeavesTheDestinationAndNoTemporaryFile)
{
    const QString dir = TestEnvironment::makeTempDir("copy");
    const QString source = dir + "/a.zip";
    ASSERT_TRUE(writeFile(source, "payload"));
    // The rename cannot replace a non-empty folder: the copy fails at the end.
    const QString dest = dir + "/busy";
    // The failure comes at the rename, when the data has already been written to a temporary file,
    // and so it exercises the removal of that file.
    ASSERT_TRUE(QDir().mkpath(dest + "/inside"));
    QString error;
    // The progress callback is empty here, which copyFile has to accept.
    EXPECT_FALSE(iCloudProvider::copyFile(source, dest, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dest + "/inside").isDir());
    EXPECT_TRUE(temporaryFiles(dir).isEmpty());
    // A source that is not a regular file is refused before anything is made.
    EXPECT_FALSE(iCloudProvider::copyFile(dir + "/busy", dir + "/out.zip", {}, &error));
    EXPECT_FALSE(QFileInfo::exists(dir + "/out.zip"));
}

TEST(iCloudProvider, LargeArchiveIsStreamedWithBoundedMemoryAndReplacedWhole)
{
    const QString container = TestEnvironment::makeTempDir("icloud");
    const QString source = TestEnvironment::makeTempDir("big") + "/Big_2025.zip";
    constexpr qint64 size = 200LL * 1024 * 1024;
    {
        // The inner block closes the file, so its buffered end is on disk before the upload reads
        // it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray piece(1024 * 1024, '\0');
        for (qint64 written = 0; written < size; written += piece.size()) {
            // Pieces are numbered 0 to 199 in their first byte.
            piece[0] = static_cast<char>(written / piece.size()); // not all zero, not sparse
            ASSERT_EQ(f.write(piece), piece.size());
        }
    }
    const QString dest = container + "/WispBackup/Big/Big_2025.zip";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dest).absolutePath()));
    // This text is 13 bytes long, the size by which the polling below recognizes the old copy.
    ASSERT_TRUE(writeFile(dest, "previous copy"));

    iCloudProvider provider([container] { return container; });
    // Read after the big source was written, so that the setup's own memory is not charged to the
    // copy.
    const long before = peakRssKb();
    auto outcome = startUpload(provider, source, "WispBackup/Big/Big_2025.zip");
    // While the copy runs the GUI thread stays free and the old copy stays whole.
    int polls = 0;
    bool sawOldCopyDuringCopy = false;
    QList<qint64> otherSizes;
    const bool finished = test::waitUntil(
        [&] {
            if (outcome->finished)
                return true;
            ++polls;
            const qint64 current = QFileInfo(dest).size();
            if (!outcome->finished) {
                // The new size is allowed before `finished` is set, because the file can already
                // be replaced while the completion callback is still on its way. A size that is
                // neither 13 nor the full one would be a half-written file under the final name.
                if (current != 13 && current != size)
                    otherSizes << current;
                // Stays true once set, since later polls may see the new copy.
                sawOldCopyDuringCopy = sawOldCopyDuringCopy || current == 13;
            }
            return false;
        },
        100'000);
    // Checked before `finished`, so a partial size is reported even if the wait ran out. The
    // message is built on failure alone, so first() is not called on an empty list.
    ASSERT_TRUE(otherSizes.isEmpty()) << otherSizes.first();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(outcome->uploaded);
    EXPECT_TRUE(sawOldCopyDuringCopy);
    // More than one poll before completion shows that this thread kept running during the copy.
    EXPECT_GT(polls, 1);
    EXPECT_EQ(QFileInfo(dest).size(), size);
    // The limit is 64 MiB for a 200 MiB archive, so reading it whole would go past it.
    EXPECT_LT(peakRssKb() - before, 64 * 1024) << "peak memory grew by " << (peakRssKb() - before) << " KiB";
    EXPECT_GT(outcome->progress.size(), 2); // intermediate progress arrived
    EXPECT_EQ(outcome->progress.last(), 1.0f);
    EXPECT_TRUE(temporaryFiles(container).isEmpty());
    // Removes the two files of 200 MiB at once.
    QFile::remove(source);
    QFile::remove(dest);
}

TEST(CloudProviders, CustomAndWebStandInsNeverSucceed)
{
    CustomProvider custom("Box", "https://box.example", "tok");
    const AuthResult auth = signIn(custom);
    EXPECT_FALSE(auth.success);
    EXPECT_EQ(auth.errorMessage, "Custom provider authentication not implemented");
    const QString source = TestEnvironment::makeTempDir("src") + "/a.zip";
    ASSERT_TRUE(writeFile(source, "zip"));
    const UploadOutcome up = upload(custom, source, "WispBackup/a.zip");
    EXPECT_FALSE(up.uploaded);
    // A refused upload reports no progress, not even a first value.
    EXPECT_TRUE(up.progress.isEmpty());

    for (CloudProvider kind : {CloudProvider::dropbox, CloudProvider::googleDrive, CloudProvider::oneDrive}) {
        CloudProviderSetup setup;
        setup.kind = kind;
        setup.credentials = {"a", "r", std::nullopt};
        CloudProviderPointer p = CloudProviderRegistry::shared().make(setup);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind(), kind);
        if (CloudProviderRegistry::shared().hasBuilder(kind))
            continue; // the real provider is registered
        const AuthResult r = signIn(*p);
        EXPECT_FALSE(r.success);
        // The message names the service, so the user can tell which one is unavailable.
        EXPECT_TRUE(r.errorMessage.value_or("").contains(displayName(kind)));
        EXPECT_FALSE(upload(*p, source, "a.zip").uploaded);
    }

    // A registered builder replaces the built-in one.
    CloudProviderRegistry::shared().registerBuilder(CloudProvider::custom, [](const CloudProviderSetup& s) {
        return adoptCloudProvider(new CustomProvider("Registered", s.customProviderURL, ""));
    });
    CloudProviderSetup setup;
    setup.kind = CloudProvider::custom;
    // The cast gives null if the registry made another type, and the assertion stops the test
    // before the name is read.
    auto made = std::dynamic_pointer_cast<CustomProvider>(CloudProviderRegistry::shared().make(setup));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Registered");
    // The registry is shared by the whole process: left in place, this builder would also serve
    // later tests that ask for a custom provider.
    CloudProviderRegistry::shared().unregisterBuilder(CloudProvider::custom);
}
