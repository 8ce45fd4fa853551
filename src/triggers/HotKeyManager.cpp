/*
 * Gives each project at most one global shortcut and turns a press of it into a backup.
 * Registration settles conflicts between projects, grabs the combination through the service under
 * a 32-bit signature, and records either an entry or a refusal. A press comes back as that
 * signature, is looked up and queued, and passes through triggerBackup, with an optional
 * description prompt, to startBackup. The entries and the service's grabs must stay in step:
 * whoever removes an entry also releases its grab, except when the service itself reports the grab
 * lost.
 */
#include "triggers/HotKeyManager.h"

#include "backup/BackupManager.h"
#include "platform/CarbonKeyMap.h"
#include "platform/GlobalHotKeyService.h"
#include "platform/x11/XcbHotKeyService.h"
#include "store/DataManager.h"
#include "triggers/DescriptionInputManager.h"
#include "util/Clock.h"
#include "util/LogLine.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QMetaObject>

namespace wisp {

namespace {

std::unique_ptr<HotKeyManager>& sharedInstance()
{
    static std::unique_ptr<HotKeyManager> instance;
    return instance;
}

void installAsRegistrar()
{
    // Hands over a function instead of a pointer, so calling it after resetForTesting gives the
    // replacement, not the destroyed instance.
    ProjectHotKeyRegistrar::setSharedProvider([]() -> ProjectHotKeyRegistrar* { return &HotKeyManager::shared(); });
}

// The grabs and the X connection go while the application object still
// exists (its socket notifier needs the event loop's dispatcher).
void releaseAtExit()
{
    static bool added = false;
    // Without an application object `added` stays false, so a later creation can still add the
    // routine; once added, it is not added twice.
    if (added || !QCoreApplication::instance())
        return;
    added = true;
    qAddPostRoutine([] {
        // The provider goes first: asking it for a registrar after the reset would build a new
        // instance through shared().
        ProjectHotKeyRegistrar::setSharedProvider({});
        sharedInstance().reset();
    });
}

} // namespace

HotKeyManager& HotKeyManager::shared()
{
    auto& instance = sharedInstance();
    if (!instance) {
        // Stored before the registrar is installed, because the provider calls shared() and has to
        // find this instance there.
        instance = std::make_unique<HotKeyManager>();
        installAsRegistrar();
        releaseAtExit();
    }
    return *instance;
}

void HotKeyManager::resetForTesting(Dependencies deps)
{
    // The old instance is destroyed before the new one is built, so its grabs are already released
    // when the replacement starts.
    sharedInstance().reset();
    sharedInstance() = std::make_unique<HotKeyManager>(std::move(deps));
    installAsRegistrar();
    releaseAtExit();
}

HotKeyManager::HotKeyManager(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_service(std::move(deps.service))
    , m_startBackup(std::move(deps.startBackup))
    , m_saveStore(std::move(deps.saveStore))
    , m_prompt(deps.prompt)
{
    // Dependencies left empty are filled in here, except the prompt, which triggerBackup looks up
    // when it needs it.
    if (!m_service)
        m_service = std::make_unique<XcbHotKeyService>();
    if (!m_startBackup) {
        m_startBackup = [](const ProjectPtr& project, const BackupConfiguration& config,
                           const std::optional<QString>& description, std::function<void(bool)> completion) {
            BackupManager::shared().performBackup(project, config, description, std::move(completion));
        };
    }
    if (!m_saveStore)
        m_saveStore = [] { DataManager::shared().saveContext(); };

    // Presses arrive on the GUI thread from the service.
    if (const int status = m_service->installStatus(); status != GlobalHotKeyService::NoError)
        logLine(QStringLiteral("Failed to install hotkey event handler: ") + QString::number(status));
    // Connected even if the installation failed, which is only logged.
    connect(m_service.get(), &GlobalHotKeyService::hotKeyPressed, this,
            [this](quint32 signature) { handleHotKeyEvent(signature); });
    connect(m_service.get(), &GlobalHotKeyService::hotKeyLost, this, &HotKeyManager::onHotKeyLost);
}

HotKeyManager::~HotKeyManager()
{
    // Lets go of every grab (no log), as at any other teardown.
    for (const auto& [signature, entry] : m_registeredHotKeys)
        m_service->unregisterHotKey(signature);
    m_registeredHotKeys.clear();
}

// ---- helpers

QString HotKeyManager::nameForLog(const Project& project)
{
    return project.name.value_or(QStringLiteral("Unknown"));
}

quint32 HotKeyManager::baseSignature(const Project& project)
{
    // The low 32 bits of a hash of the project's identity.
    const size_t hash = project.id.isNull() ? qHash(quintptr(&project)) : qHash(project.id);
    // For example, 0x1122334455667788 gives 0x55667788. This is only a starting point:
    // registerHotKey moves on when the number is taken, so the signature in use has to come from
    // findSignature.
    return quint32(hash & 0xFFFFFFFFu);
}

bool HotKeyManager::sameProject(const Project& a, const Project& b)
{
    if (&a == &b)
        return true;
    // Two distinct objects with the same id are one project, but two without an id are not.
    return !a.id.isNull() && a.id == b.id;
}

bool HotKeyManager::createdBefore(const Project& a, const Project& b)
{
    // False when either date is missing or both are equal, so in doubt the present holder keeps
    // its combination.
    return a.createdDate && b.createdDate && *a.createdDate < *b.createdDate;
}

std::optional<quint32> HotKeyManager::findSignature(const Project& project) const
{
    // Searches by identity because the signature may have been moved past a clash and cannot be
    // recomputed from the project.
    for (const auto& [signature, entry] : m_registeredHotKeys)
        if (sameProject(*entry.project, project))
            return signature;
    return std::nullopt;
}

std::optional<quint32> HotKeyManager::signatureFor(const Project& project) const { return findSignature(project); }

void HotKeyManager::releaseGrab(const Project& project)
{
    if (const auto signature = findSignature(project)) {
        m_service->unregisterHotKey(*signature);
        m_registeredHotKeys.erase(*signature);
    }
}

void HotKeyManager::dropRefusal(const Project& project)
{
    m_refusals.removeIf([&](const Refusal& r) { return sameProject(*r.project, project); });
}

void HotKeyManager::refuse(const ProjectPtr& project, int status, const QString& line)
{
    logLine(line.isEmpty() ? QStringLiteral("Failed to register hotkey: ") + QString::number(status) : line);
    // Replaces an earlier refusal, keeping one per project. Callers remove the project's entry
    // beforehand; registrationState looks at entries first and would otherwise still answer
    // Registered.
    dropRefusal(*project);
    m_refusals.append({project, status});
    emit registrationStateChanged(project->id);
}

HotKeyManager::RegistrationState HotKeyManager::registrationState(const Project& project) const
{
    if (findSignature(project))
        return RegistrationState::Registered;
    for (const Refusal& r : m_refusals)
        if (sameProject(*r.project, project))
            return RegistrationState::Refused;
    return RegistrationState::NotRegistered;
}

int HotKeyManager::registrationStatus(const Project& project) const
{
    for (const Refusal& r : m_refusals)
        if (sameProject(*r.project, project))
            return r.status;
    return GlobalHotKeyService::NoError;
}

// ---- registration

void HotKeyManager::registerHotKey(const ProjectPtr& project, const BackupConfiguration& configuration)
{
    if (!project)
        return;
    const quint32 modifiers = quint32(configuration.hotKeyModifiers & 0xFFFFFFFFu);
    // A shortcut needs a real modifier: a mask with none of the four modifier
    // bits stores no shortcut (key code 0 is the A key, not "no key").
    if (!configuration.hotKeyEnabled || (modifiers & CarbonKeyMap::ModifierBits) == 0)
        return;
    // Shift with a key only types that key's capital: grabbing it would take
    // the capital from every program.
    if ((modifiers & CarbonKeyMap::ModifierBits) == CarbonKeyMap::ShiftKey) {
        // The earlier grab goes even though the new shortcut is refused, so the old combination no
        // longer starts a backup.
        releaseGrab(*project);
        refuse(project, GlobalHotKeyService::HotKeyInvalidError,
               QStringLiteral("Refused hotkey with Shift as its only modifier for project: ") + nameForLog(*project));
        return;
    }

    // The project's earlier shortcut, if any, is let go rather than left
    // grabbed with nothing to remove it.
    releaseGrab(*project);

    // One combination, one project: the project that was created first keeps
    // it, whatever order the projects are registered in, so adding a project
    // never takes a working key away from an older one.
    for (auto it = m_registeredHotKeys.begin(); it != m_registeredHotKeys.end(); ++it) {
        // Only the key code and the four modifier bits are compared, so masks that differ in other
        // bits still count as the same combination.
        const BackupConfiguration& other = it->second.configuration;
        if (other.hotKeyKeyCode != configuration.hotKeyKeyCode
            || (quint32(other.hotKeyModifiers) & CarbonKeyMap::ModifierBits) != (modifiers & CarbonKeyMap::ModifierBits))
            continue;
        // The newcomer wins only if it is strictly older. If the holder was created on day 2 and
        // this project on day 1, the holder is displaced below; the other way round, or on a tie,
        // this project is refused.
        if (!createdBefore(*project, *it->second.project)) {
            refuse(project, GlobalHotKeyService::HotKeyExistsError);
            return;
        }
        // Copied because erasing the entry destroys its pointer, and the displaced project still
        // has to be marked refused.
        const ProjectPtr newer = it->second.project;
        m_service->unregisterHotKey(it->first);
        m_registeredHotKeys.erase(it);
        refuse(newer, GlobalHotKeyService::HotKeyExistsError);
        // Leaving the loop is required, as the iterator was erased. It is also enough: every
        // registration passes this check, so no second entry holds the combination.
        break;
    }

    // Signatures of different projects never share an entry: on a clash of
    // the hashes the next free number is used.
    quint32 signature = baseSignature(*project);
    // If 7 is taken and 8 is free, 8 is used; past the largest value the unsigned number wraps to
    // 0. The project's own entry is already gone, so it never clashes with itself.
    while (m_registeredHotKeys.count(signature) != 0)
        ++signature;

    const int status = m_service->registerHotKey(signature, configuration.hotKeyKeyCode, modifiers);
    if (status != GlobalHotKeyService::NoError) {
        refuse(project, status);
        return;
    }
    dropRefusal(*project);
    // Recorded only after the grab succeeded. The configuration is kept with the entry, and
    // presses use it until the project is registered again.
    m_registeredHotKeys[signature] = Entry{project, configuration};
    logLine(QStringLiteral("Registered hotkey for project: ") + nameForLog(*project));
    emit registrationStateChanged(project->id);
}

void HotKeyManager::unregisterHotKey(const ProjectPtr& project)
{
    if (!project)
        return;
    releaseGrab(*project);
    dropRefusal(*project);
    // Logged and announced even if the project held no shortcut.
    logLine(QStringLiteral("Unregistered hotkey for project: ") + nameForLog(*project));
    emit registrationStateChanged(project->id);
}

void HotKeyManager::unregisterAllHotKeys()
{
    for (const auto& [signature, entry] : m_registeredHotKeys)
        m_service->unregisterHotKey(signature);
    m_registeredHotKeys.clear();
    m_refusals.clear();
    emit registrationStateChanged(QUuid());
}

void HotKeyManager::onHotKeyLost(quint32 signature, int status)
{
    // A signature without an entry is ignored, such as a loss reported after the project was
    // unregistered.
    const auto it = m_registeredHotKeys.find(signature);
    if (it == m_registeredHotKeys.end())
        return;
    const ProjectPtr project = it->second.project;
    // The service has already lost this grab, so it is not asked to release it. The entry goes
    // before refuse() so that listeners see Refused.
    m_registeredHotKeys.erase(it);
    refuse(project, status);
}

void HotKeyManager::pauseAllHotKeys()
{
    // Only the step from 0 to 1 suspends the service; a nested pause just raises the count.
    if (m_pauseCount++ == 0)
        m_service->setSuspended(true);
}

void HotKeyManager::resumeAllHotKeys()
{
    // A resume without a matching pause is ignored, which keeps the count from going below zero.
    if (m_pauseCount == 0)
        return;
    // After two pauses the first resume goes from 2 to 1 and changes nothing; the second reaches 0
    // and restores the grabs.
    if (--m_pauseCount == 0)
        m_service->setSuspended(false);
}

// ---- presses

int HotKeyManager::handleHotKeyEvent(std::optional<quint32> signature)
{
    if (!signature)
        return EventNotHandledErr;
    const auto it = m_registeredHotKeys.find(*signature);
    if (it == m_registeredHotKeys.end())
        return EventNotHandledErr;
    // The queued call works on a copy, since the entry may be replaced or erased before it runs. A
    // press already accepted therefore still backs up with the configuration it found.
    const Entry entry = it->second;
    QMetaObject::invokeMethod(
        this, [this, entry] { triggerBackup(entry.project, entry.configuration); }, Qt::QueuedConnection);
    return NoErr;
}

void HotKeyManager::triggerBackup(const ProjectPtr& project, const BackupConfiguration& configuration)
{
    if (!project)
        return;
    if (!configuration.alwaysAskForDescription) {
        // No value means that nobody was asked; text from the prompt is passed on even when it is
        // empty.
        startBackup(project, configuration, std::nullopt);
        return;
    }
    DescriptionInputManager& prompt = m_prompt ? *m_prompt : DescriptionInputManager::shared();
    QPointer<HotKeyManager> self(this);
    // The answer may come long after this returns, so the callback checks that the manager still
    // exists. Cancelling starts nothing.
    prompt.show(
        project->name.value_or(QStringLiteral("Unknown Project")), project->version.value_or(QString()),
        configuration.defaultDescription,
        [self, project, configuration](const QString& description) {
            if (self)
                self->startBackup(project, configuration, description);
        },
        [] {});
}

void HotKeyManager::startBackup(const ProjectPtr& project, const BackupConfiguration& configuration,
                                const std::optional<QString>& description)
{
    QPointer<HotKeyManager> self(this);
    m_startBackup(project, configuration, description, [self, project](bool success) {
        // After a failure the old date stays. If the manager is gone there is no stamp either,
        // because the save function belongs to it.
        if (!success || !self)
            return;
        // Set before saving so that the save includes the new date.
        project->lastBackupDate = Clock::now();
        self->m_saveStore();
    });
}

} // namespace wisp
