/*
 * Holds the chosen language and the string table that goes with it. A choice travels from
 * setLanguage() or the saved setting through applyLanguage(), which turns the display name into a
 * code, stores it, swaps the table and then tells listeners. Tables come from a process-wide cache
 * behind a mutex, and lookups read the one table the shared instance holds.
 */
#include "store/LanguageManager.h"

#include "store/QtTranslations.h"
#include "store/StringsTable.h"
#include "store/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>

#include <mutex>

namespace wisp {

namespace {

// Returned by reference so that shared() can fill the slot and resetForTesting() can empty it.
LanguageManager*& instanceSlot()
{
    static LanguageManager* instance = nullptr;
    return instance;
}

// A standard mutex: ThreadSanitizer sees it (it cannot see all of QMutex).
std::mutex& tableCacheMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, std::shared_ptr<const StringsTable>>& tableCache()
{
    static QHash<QString, std::shared_ptr<const StringsTable>> cache;
    return cache;
}

// Loads (once) the table of a "<code>.lproj" folder; null when the folder or
// its table is missing.
std::shared_ptr<const StringsTable> tableFor(const QString& code)
{
    // Held during the load too, so two threads asking for one code do not both read the file. The
    // mutex is not recursive: nothing called from here may take it again.
    const std::lock_guard lock(tableCacheMutex());
    auto& cache = tableCache();
    auto it = cache.constFind(code);
    if (it != cache.constEnd())
        return *it;
    std::shared_ptr<const StringsTable> table;
    const QString path = LanguageManager::resourcesDirectory() + QLatin1Char('/') + code +
                         QStringLiteral(".lproj/Localizable.strings");
    if (auto loaded = StringsTable::load(path))
        table = std::make_shared<const StringsTable>(std::move(*loaded));
    // A missing table is cached as null as well, so the disk is not asked again for that code
    // until the cache is cleared.
    cache.insert(code, table);
    return table;
}

} // namespace

const QList<LanguageManager::Language>& LanguageManager::supportedLanguages()
{
    static const QList<Language> languages = {
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("中文 (简体)"), QStringLiteral("zh-Hans")},
        {QStringLiteral("中文 (繁體)"), QStringLiteral("zh-Hant")},
        {QStringLiteral("Français"), QStringLiteral("fr")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("Italiano"), QStringLiteral("it")},
        {QStringLiteral("日本語"), QStringLiteral("ja")},
        {QStringLiteral("한국어"), QStringLiteral("ko")},
        {QStringLiteral("Português (Portugal)"), QStringLiteral("pt-PT")},
        {QStringLiteral("Русский"), QStringLiteral("ru")},
        {QStringLiteral("Español (México)"), QStringLiteral("es-MX")},
    };
    return languages;
}

QString LanguageManager::languageCode(const QString& displayName)
{
    // The match is exact: "Deutsch" gives "de", while "deutsch" falls through to "en".
    for (const Language& l : supportedLanguages()) {
        if (l.displayName == displayName)
            return l.code;
    }
    return QStringLiteral("en");
}

namespace {

QString& resourcesOverride()
{
    static QString dir;
    return dir;
}

} // namespace

QString LanguageManager::resourcesDirectory()
{
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    // Worked out once per process, on the first call without an override; later changes to the
    // environment variable have no effect.
    static const QString dir = [] {
        QStringList candidates;
        const QString env = qEnvironmentVariable("WISP_RESOURCES_DIR");
        if (!env.isEmpty())
            candidates << env;
        const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        if (!appDir.isEmpty()) {
            candidates << appDir + QStringLiteral("/resources");
            candidates << appDir + QStringLiteral("/../share/wisp-backup");
        }
        candidates << QStringLiteral(WISP_INSTALL_RESOURCES) << QStringLiteral(WISP_SOURCE_RESOURCES);
        for (const QString& c : candidates) {
            // The English table is the probe: a candidate folder without it is passed over, even
            // when it holds other languages.
            if (QFileInfo::exists(c + QStringLiteral("/en.lproj/Localizable.strings")))
                return QDir(c).canonicalPath();
        }
        return QStringLiteral(WISP_SOURCE_RESOURCES);
    }();
    return dir;
}

void LanguageManager::setResourcesDirectoryForTesting(const QString& dir)
{
    // An instance that already holds a table keeps it through its own shared pointer; clearing the
    // cache only affects the next tableFor() call.
    resourcesOverride() = dir;
    const std::lock_guard lock(tableCacheMutex());
    tableCache().clear();
}

LanguageManager& LanguageManager::shared()
{
    auto& slot = instanceSlot();
    if (!slot) {
        // The slot is filled before applyLanguage() runs, so a call to shared() made on the way
        // finds this instance instead of building a second one.
        slot = new LanguageManager();
        // Construction: the saved choice, then apply it.
        const auto stored = UserDefaults::standard().string(QStringLiteral("selectedLanguage"));
        slot->m_currentLanguage = stored.value_or(QStringLiteral("English"));
        slot->applyLanguage();
    }
    return *slot;
}

void LanguageManager::resetForTesting()
{
    auto& slot = instanceSlot();
    if (slot) {
        // Deferred deletion lets signals that applyLanguage() queued earlier run before the object
        // goes.
        slot->deleteLater();
        slot = nullptr;
    }
    const std::lock_guard lock(tableCacheMutex());
    tableCache().clear();
}

LanguageManager::LanguageManager()
    : m_refreshTrigger(QUuid::createUuid())
{
}

void LanguageManager::setLanguage(const QString& displayName)
{
    m_currentLanguage = displayName;
    // Emitted while the old table is still in place: a slot that looks up texts here gets the
    // previous language. Slots that need the new texts belong on languageChanged().
    emit currentLanguageChanged(displayName);
    UserDefaults::standard().set(QStringLiteral("selectedLanguage"), displayName);
    applyLanguage();
}

void LanguageManager::applyLanguage()
{
    const QString code = languageCode(m_currentLanguage);
    UserDefaults::standard().set(QStringLiteral("AppleLanguages"), QStringList{code});
    UserDefaults::standard().synchronize();
    // The table is swapped before any of the signals below, so their slots look up texts in the
    // new language.
    setLanguageBundle(code);
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit objectWillChange();
            // A fresh id each time, so the trigger differs even when the same language is applied
            // again.
            m_refreshTrigger = QUuid::createUuid();
            emit refreshTriggerChanged(m_refreshTrigger);
        },
        Qt::QueuedConnection);
    emit languageChanged();
    QMetaObject::invokeMethod(this, [this] { emit bundleLocalizedStringDidChange(); }, Qt::QueuedConnection);
}

void LanguageManager::setLanguageBundle(const QString& code)
{
    auto table = tableFor(code);
    if (table) {
        m_table = table;
        m_bundleCode = code;
    } else {
        // No folder for that language: the app's own base table.
        m_table = tableFor(QStringLiteral("en"));
        m_bundleCode = QStringLiteral("en");
    }
    // Qt's own dialogs, buttons and menus speak the same language.
    QtTranslations::use(m_bundleCode);
}

QString LanguageManager::lookup(const QString& key) const
{
    if (!m_table)
        return key;
    // A key without a translation is shown as it is, which keeps the text visible rather than
    // blank.
    return m_table->value(key).value_or(key);
}

QString LanguageManager::localizedString(const QString& key)
{
    LanguageManager& manager = shared();
    // Without a table, English is tried; if that is missing too, lookup() returns the key.
    if (!manager.m_table)
        manager.m_table = tableFor(QStringLiteral("en"));
    return manager.lookup(key);
}

} // namespace wisp
