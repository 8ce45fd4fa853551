/*
 * Gives a test process a private root folder and the helpers that tests use for waiting, files and
 * processor affinity. Setting up makes the root, which the later temporary folders and homes hang
 * from, so it has to run before them; tearing down removes it unless the environment asks to keep
 * it. The waiting helpers run the event loop on the calling thread, so queued calls and timers go
 * on while a test waits. The tree helpers turn a folder into sorted text rows that two snapshots
 * can be compared by.
 */
#include "support/TestEnvironment.h"

#include "store/UserDefaults.h"
#include "support/OpenerGuard.h"
#include "util/BackgroundFileWriter.h"
#include "util/PrivateHome.h"
#include "util/TreeRemoval.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wisp::test {

namespace {
QString g_root;
// Shared by all hints and atomic, so that folders asked for from several threads still get
// different names.
std::atomic<int> g_counter{0};
}

void TestEnvironment::setUpProcess()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray templ = base + "/wisp-test-XXXXXX";
    // mkdtemp replaces the X's inside the buffer of `templ` and returns a pointer into it, so the
    // name is copied to g_root while that buffer lives.
    char* made = mkdtemp(templ.data());
    if (!made)
        std::abort();
    g_root = QString::fromLocal8Bit(made);
    usePrivateHome(g_root + QStringLiteral("/home"), g_root + QStringLiteral("/runtime"));
    OpenerGuard::install(g_root + QStringLiteral("/openers"));
    qputenv("TZ", qgetenv("WISP_TEST_TZ").isEmpty() ? QByteArray("UTC") : qgetenv("WISP_TEST_TZ"));
}

void TestEnvironment::useFreshHome()
{
    // What the last test handed to the writer lands in its own home.
    BackgroundFileWriter::shared().waitForIdle();
    // The homes change only after the writer is idle, and the settings are reloaded last, when
    // HOME and the XDG folders already point at the new place.
    const QString name = makeTempDir(QStringLiteral("test"));
    usePrivateHome(name + QStringLiteral("/home"), name + QStringLiteral("/runtime"));
    UserDefaults::reloadStandardForTesting();
}

void TestEnvironment::tearDownProcess()
{
    // removeTree: a test may leave a tree deeper than a path can name.
    if (!g_root.isEmpty() && qEnvironmentVariableIsEmpty("WISP_KEEP_TEST_DIRS"))
        removeTree(g_root);
}

QString TestEnvironment::root() { return g_root; }

QString TestEnvironment::makeTempDir(const QString& hint)
{
    // The number alone makes the path unique: two calls with the hint "store" may give "store-4"
    // and "store-5".
    const QString path = QStringLiteral("%1/%2-%3").arg(g_root, hint).arg(g_counter.fetch_add(1));
    QDir().mkpath(path);
    return path;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const int budget = budgetMs(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // One last check after the budget, for a condition that came true since the loop tested
        // it.
        if (timer.elapsed() > budget)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinEventLoop(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void processPendingEvents()
{
    // Events posted while these are delivered wait for the next round; a few
    // rounds cover a queued call that queues another.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    // Missing parent folders are made first, since QFile creates the file but not the folders
    // above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(contents) == contents.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A row is "link -> target", "folder/" or "file digest", with the mode appended when asked for.
QStringList treeFingerprint(const QString& root, bool includeModes)
{
    QStringList rows;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString row = base.relativeFilePath(path);
        // Links are tested first, because isDir() follows them and would report a link to a folder
        // as a folder.
        if (info.isSymLink()) {
            row += QStringLiteral(" -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            row += QStringLiteral("/");
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(&f);
            row += QStringLiteral(" ") + QString::fromLatin1(hash.result().toHex());
        }
        if (includeModes && !info.isSymLink()) {
            // The permission bits with setuid, setgid and sticky, as four octal digits: 0644 for a
            // plain file, 1777 for a sticky folder open to everyone. Links are left out, as their
            // own mode means nothing on Linux.
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
                row += QStringLiteral(" %1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
        rows << row;
    }
    rows.sort();
    return rows;
}

QStringList listTree(const QString& root)
{
    QStringList rows;
    for (const QString& row : treeFingerprint(root)) {
        // Undoes the row format of treeFingerprint() without modes. The digest is cut at the last
        // space, so "my file.txt 9f..." still gives "my file.txt".
        if (row.contains(QLatin1String(" -> ")))
            rows << row.left(row.indexOf(QLatin1String(" -> "))) + QLatin1Char('@');
        else if (row.endsWith(QLatin1Char('/')))
            rows << row;
        else
            rows << row.left(row.lastIndexOf(QLatin1Char(' '))); // without the digest
    }
    return rows;
}

QString linkText(const QString& path)
{
    char buffer[4096];
    // readlink does not end the text with a null, so the returned length bounds it; it fails with
    // -1 on anything that is not a link.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QString::fromUtf8(buffer, n);
}

bool runOnOneProcessor(const std::function<void()>& work)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    if (::sched_getaffinity(0, sizeof saved, &saved) != 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest-numbered processor in the saved mask, as one outside it might not be
    // allowed to this thread.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    if (::sched_setaffinity(0, sizeof one, &one) != 0)
        return false;
    work();
    ::sched_setaffinity(0, sizeof saved, &saved);
    return true;
}

} // namespace wisp::test
