#pragma once

#include "backup/BackupConfiguration.h"
#include "store/Entities.h"
#include "store/ProjectHotKeyRegistrar.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wisp {

class DescriptionInputManager;
class GlobalHotKeyService;

// Starts one project's backup; `completion(success)` runs when it ends.
using HotKeyBackupStarter = std::function<void(const ProjectPtr& project, const BackupConfiguration& config,
                                               const std::optional<QString>& description,
                                               std::function<void(bool success)> completion)>;

// Who HotKeyManager works with (tests pass their own).
struct HotKeyManagerDependencies {
    // Null: the X11 service on $DISPLAY.
    std::unique_ptr<GlobalHotKeyService> service;
    // Empty: BackupManager::shared().performBackup.
    HotKeyBackupStarter startBackup;
    // Empty: DataManager::shared().saveContext().
    std::function<void()> saveStore;
    // Null: DescriptionInputManager::shared().
    DescriptionInputManager* prompt = nullptr;
};

// One global hot key per project: pressing it anywhere backs that project up,
// first asking for a description when the project's configuration says so.
// The project registry drives registration (this is its ProjectHotKeyRegistrar;
// the shared instance installs itself as the registry's registrar when it is
// made). GUI thread only.
//
// A shortcut needs at least one of the four modifier bits (key code 0 is the
// A key); Shift alone is refused, as it would take a capital letter or symbol
// from every program. One combination backs up one project: when two projects ask
// for the same combination, the one created later is refused (with the same
// failure line as a refusal by the desktop), in whatever order they register.
class HotKeyManager : public QObject, public ProjectHotKeyRegistrar {
    Q_OBJECT
public:
    // Carbon statuses of a press.
    static constexpr int NoErr = 0;
    static constexpr int EventNotHandledErr = -9874;

    using BackupStarter = HotKeyBackupStarter;

    using Dependencies = HotKeyManagerDependencies;

    enum class RegistrationState {
        NotRegistered, // no shortcut asked for (or it was unregistered)
        Registered,    // live: pressing it backs the project up
        Refused,       // asked for, but the combination could not be taken
    };

    // Made on first use; installs itself as the registry's hot-key registrar.
    static HotKeyManager& shared();
    // Tests: replace the shared instance by one built from `deps`.
    static void resetForTesting(Dependencies deps = {});

    explicit HotKeyManager(Dependencies deps = {}, QObject* parent = nullptr);
    ~HotKeyManager() override;

    // ---- registration (ProjectHotKeyRegistrar)
    void registerHotKey(const ProjectPtr& project, const BackupConfiguration& configuration) override;
    void unregisterHotKey(const ProjectPtr& project) override;
    void unregisterAllHotKeys() override;

    // What became of the project's last registration, for views to show.
    RegistrationState registrationState(const Project& project) const;
    // The status of a refusal (GlobalHotKeyService statuses), 0 otherwise.
    int registrationStatus(const Project& project) const;
    // The signature a project's press is looked up by, while registered.
    std::optional<quint32> signatureFor(const Project& project) const;

    // ---- presses
    // A press of the shortcut registered under `signature` (none: an event
    // without one). Queues the backup and returns NoErr at once; a press that
    // resolves to no project returns EventNotHandledErr.
    int handleHotKeyEvent(std::optional<quint32> signature);
    // Backs the project up with the configuration it was registered with,
    // after the description prompt when it asks for one. A successful backup
    // stamps the project's lastBackupDate and saves the store.
    void triggerBackup(const ProjectPtr& project, const BackupConfiguration& configuration);

    // ---- pausing (the shortcut recorder needs the keyboard to itself)
    // Lets go of every grab until the matching resume; nested pauses count.
    // Registration goes on meanwhile and takes effect on resume.
    void pauseAllHotKeys();
    void resumeAllHotKeys();
    bool isPaused() const { return m_pauseCount > 0; }

    GlobalHotKeyService& service() const { return *m_service; }

signals:
    // The project's registration state changed (project id; a null id for
    // every project at once, after unregisterAllHotKeys).
    void registrationStateChanged(const QUuid& projectId);

private:
    struct Entry {
        ProjectPtr project;
        BackupConfiguration configuration;
    };
    struct Refusal {
        ProjectPtr project;
        int status = 0;
    };

    static quint32 baseSignature(const Project& project);
    static bool sameProject(const Project& a, const Project& b);
    static bool createdBefore(const Project& a, const Project& b);
    static QString nameForLog(const Project& project);

    std::optional<quint32> findSignature(const Project& project) const;
    // Lets go of the project's grab, if it holds one.
    void releaseGrab(const Project& project);
    void dropRefusal(const Project& project);
    // Marks the project refused and logs `line` (the failure line with the
    // status when empty).
    void refuse(const ProjectPtr& project, int status, const QString& line = {});
    void onHotKeyLost(quint32 signature, int status);
    void startBackup(const ProjectPtr& project, const BackupConfiguration& configuration,
                     const std::optional<QString>& description);

    std::unique_ptr<GlobalHotKeyService> m_service;
    BackupStarter m_startBackup;
    std::function<void()> m_saveStore;
    DescriptionInputManager* m_prompt = nullptr;

    // The project and the configuration each shortcut was registered with,
    // by signature; the service holds the grab under the same signature.
    std::map<quint32, Entry> m_registeredHotKeys;
    QList<Refusal> m_refusals;
    int m_pauseCount = 0;
};

} // namespace wisp
