#pragma once

#include <QString>

namespace wisp::bench {

// What the views benchmark fills a private home with.
struct ViewsFixtureSize {
    int projects = 300;
    int backupRecords = 100;  // backup_history.json (more than the app keeps: it loads them whole)
    int restoreRecords = 100; // restore_history.json
    int syncRecords = 100;    // sync_history.json
    int sessions = 30;        // backup sessions in the store
};

// Writes, through the app's own writers, into the home the process already
// uses (usePrivateHome): the projects (each with a small folder of its own)
// and backup sessions in the SQLite store, the backup, restore and sync
// histories, and an archive on disk for every successful backup record (hard
// links of two small archives, one of them AES-256). Needs a QApplication.
// Returns an error text, empty on success.
QString writeViewsFixture(const QString& home, const ViewsFixtureSize& size);

} // namespace wisp::bench
