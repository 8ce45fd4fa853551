/*
 * Stands in for the system services, the tray and the mail handler, so shell code can run in a
 * test without a desktop. A test sets the public fields first, runs the shell, then reads what was
 * recorded. Actions append a fixed label to one list, which keeps their order, while status,
 * permission and job queries only raise counters. Answers that go through a callback are given
 * before the call returns, so no event loop is needed.
 */
#pragma once

#include "app/ShellServices.h"
#include "platform/MailHandler.h"
#include "platform/TrayIcon.h"

#include <QRect>
#include <QStringList>

#include <functional>

namespace wisp::test {

// Records every call the shell makes of the rest of the system.
class FakeShellServices : public ShellServices {
public:
    // One list for all the actions, so a single comparison checks both which calls came and in
    // what order.
    QStringList calls;
    PermissionStatus status = PermissionStatus::NotDetermined;
    bool grant = true;
    QString requestError;
    int statusQueries = 0;
    int authorizationRequests = 0;
    bool jobRunning = false;
    int jobRunningChecks = 0;
    QString countText = QStringLiteral("3 projects");

    void openStore() override { calls << QStringLiteral("store"); }
    void installNotificationDelegate() override { calls << QStringLiteral("notificationDelegate"); }
    void createDataManager() override { calls << QStringLiteral("DataManager"); }
    void createBackupManager() override { calls << QStringLiteral("BackupManager"); }
    void createRollbackManager() override { calls << QStringLiteral("RollbackManager"); }
    void createHotKeyManager() override { calls << QStringLiteral("HotKeyManager"); }
    void createLanguageManager() override { calls << QStringLiteral("LanguageManager"); }
    void createThemeManager() override { calls << QStringLiteral("ThemeManager"); }
    void createScheduleManager() override { calls << QStringLiteral("ScheduleManager"); }
    void createCloudSyncManager() override { calls << QStringLiteral("CloudSyncManager"); }
    void applyTheme() override { calls << QStringLiteral("applyTheme"); }
    void restoreSavedBookmarks() override { calls << QStringLiteral("restoreSavedBookmarks"); }
    void restoreProjectBookmarks() override { calls << QStringLiteral("restoreProjectBookmarks"); }
    void getNotificationStatus(std::function<void(PermissionStatus)> done) override
    {
        ++statusQueries;
        // The callback runs inside this call, so the caller's state must be ready before it asks.
        done(status);
    }
    void requestNotificationAuthorization(std::function<void(bool, const QString&)> done) override
    {
        ++authorizationRequests;
        // The two values are independent: a refusal with a reason needs both grant = false and
        // requestError set.
        done(grant, requestError);
    }
    ViewEnvironment environment(AppState* appState) override
    {
        ViewEnvironment env;
        env.appState = appState;
        return env;
    }
    QString projectsCountText() override { return countText; }
    // The callback is dropped, so a changed countText shows only when the shell asks for it again.
    void observeProjects(QObject*, std::function<void()>) override {}
    bool archiveJobRunning() override
    {
        ++jobRunningChecks;
        return jobRunning;
    }
    void refuseNewJobs() override { calls << QStringLiteral("refuseNewJobs"); }
};

// A tray whose availability, icon rectangle and clicks a test controls.
class FakeTrayIcon : public TrayIcon {
public:
    bool available = true;
    bool shown = false;
    QRect rect;
    // Only borrowed: whoever made the menu must keep it alive while a test uses this pointer.
    QMenu* menu = nullptr;

    bool isAvailable() const override { return available; }
    void setIcon(const QIcon&) override {}
    void setToolTip(const QString&) override {}
    void setContextMenu(QMenu* m) override { menu = m; }
    void show() override { shown = true; }
    QRect geometry() const override { return rect; }
    // Emits whatever available and shown say, so a test can click without calling show() first.
    void click(const QPoint& cursor) { emit clicked(cursor); }
};

// A mailto: handler whose answer a test sets.
class FakeMailHandler : public MailHandler {
public:
    QString handler;
    bool browser = false;
    bool openSucceeds = true;
    QList<QUrl> opened;

    void lookupDefaultHandler(std::function<void(const QString&)> done) override { done(handler); }
    // With browser = false this still answers true for the known browser ids; the flag only widens
    // the answer.
    bool isBrowser(const QString& id) const override { return browser || isKnownBrowserId(id); }
    bool open(const QUrl& link, const QString&, QString* error) override
    {
        // Recorded before the outcome is decided, so a failed open is listed too.
        opened << link;
        if (!openSucceeds && error)
            *error = QStringLiteral("cannot start");
        return openSucceeds;
    }
};

} // namespace wisp::test
