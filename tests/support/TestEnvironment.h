#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace wisp::test {

// The private folders a test process runs in.
class TestEnvironment {
public:
    // Creates a fresh root folder and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
    // XDG_CACHE_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR into it; sets LC_CTYPE
    // to C.UTF-8; puts the stand-in openers first on PATH (OpenerGuard).
    // Called once by the test main before QApplication exists.
    static void setUpProcess();
    static void tearDownProcess();
    // Points HOME and the XDG folders at new empty ones under the root and
    // reloads the settings from there: a first launch's home for the test
    // about to run (the test main calls it before each test).
    static void useFreshHome();

    // The process's root folder (HOME lives inside it).
    static QString root();
    // A new empty folder under the root, unique within the process.
    static QString makeTempDir(const QString& hint = QStringLiteral("tmp"));
};

// How many times longer this build takes for the same work than a plain one
// (a sanitizer build's factor, set by the build).
constexpr int kTimeFactor = WISP_TIME_FACTOR;
// Every time budget of a test goes through this: what a plain build does
// within `plainMs` (a wait, a child program, an upper bound on how long
// something took) gets this long in this build.
constexpr int budgetMs(int plainMs) { return plainMs * kTimeFactor; }

// Runs the event loop until `done` returns true or the budget `timeoutMs`
// (budgetMs) passes. Returns whether `done` became true.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for about `ms` milliseconds. Only for proving that
// something does NOT happen; anything awaited has a condition for waitUntil.
void spinEventLoop(int ms);
// Delivers the events already posted (queued calls, zero-delay single shots),
// those they post in turn, and what the window system has sent, without
// waiting for anything new.
void processPendingEvents();

bool writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// Every regular file, folder and link under `root`, relative paths sorted, each
// with a digest of its contents (files) or target (links); for before/after
// comparisons of whole trees.
QStringList treeFingerprint(const QString& root, bool includeModes = false);
// The relative paths under `root`, sorted: folders end in "/", links in "@".
QStringList listTree(const QString& root);
// The target a symbolic link holds; empty for anything else.
QString linkText(const QString& path);
// Runs `work` with the calling thread held to one of the processors it may
// use, then lets it use them all again; false (and `work` not run) when the
// thread could not be held.
bool runOnOneProcessor(const std::function<void()>& work);

} // namespace wisp::test
