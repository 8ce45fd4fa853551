#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace wisp {

class StringsTable;

// The language the user chose inside the app, and the one lookup that turns a
// text key into the text shown. The tables are "<code>.lproj/Localizable.strings"
// folders found by resourcesDirectory().
class LanguageManager : public QObject {
    Q_OBJECT
public:
    struct Language {
        QString displayName;
        QString code;
    };

    static LanguageManager& shared();
    // The eleven languages in the order the settings page offers them.
    static const QList<Language>& supportedLanguages();
    // The code for a display name; any name not in the table gives "en".
    static QString languageCode(const QString& displayName);
    // The folder holding the "<code>.lproj" folders: $WISP_RESOURCES_DIR, the
    // folder beside the executable, the install prefix, then the source tree.
    static QString resourcesDirectory();

    // The text for a key in the current language; the key itself when the
    // chosen table lacks it. Builds the shared instance on first use.
    static QString localizedString(const QString& key);

    QString currentLanguage() const { return m_currentLanguage; }
    QUuid refreshTrigger() const { return m_refreshTrigger; }
    // The code of the table in use ("en" when the chosen folder is missing).
    QString currentBundleCode() const { return m_bundleCode; }

    void setLanguage(const QString& displayName);
    void applyLanguage();
    void setLanguageBundle(const QString& code);

    // Tests: forget the shared instance so the next use builds it from settings.
    static void resetForTesting();
    // Tests: read the tables from `dir` (empty: the usual folder) from the next
    // bundle switch on.
    static void setResourcesDirectoryForTesting(const QString& dir);

signals:
    void currentLanguageChanged(const QString& displayName);
    // Posted in a later event-loop turn after a switch, just before the new
    // refresh trigger is published.
    void objectWillChange();
    void refreshTriggerChanged(const QUuid& trigger);
    // "languageChanged": emitted at once, on the calling thread, after the new
    // table is in place.
    void languageChanged();
    // "NSBundleLocalizedStringDidChange": posted in a later event-loop turn.
    void bundleLocalizedStringDidChange();

private:
    LanguageManager();
    QString lookup(const QString& key) const;

    QString m_currentLanguage = QStringLiteral("English");
    QUuid m_refreshTrigger;
    QString m_bundleCode;
    std::shared_ptr<const StringsTable> m_table;
};

// Shorthand for LanguageManager::localizedString.
inline QString localized(const QString& key) { return LanguageManager::localizedString(key); }

} // namespace wisp
