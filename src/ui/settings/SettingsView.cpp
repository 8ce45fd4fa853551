/*
 * Assembles the Settings tab as one scrolling column of cards. The first cards work on the stored
 * defaults or the environment's services. The theme and language cards are plain pickers, tied
 * here to ThemeManager and LanguageManager by lambdas that translate between a menu index and a
 * value. Language changes also flow back from the manager into its picker.
 */
#include "ui/settings/SettingsView.h"

#include "app/ThemeManager.h"
#include "store/LanguageManager.h"
#include "store/UserDefaults.h"
#include "ui/common/ScrollPage.h"
#include "ui/settings/KeyboardShortcutsView.h"
#include "ui/settings/SettingsDailyGoalCard.h"
#include "ui/settings/SettingsNotificationsCard.h"
#include "ui/settings/SettingsPickerCard.h"
#include "ui/settings/SettingsStartupCard.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

namespace wisp {

SettingsView::SettingsView(const ViewEnvironment& env, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsView"));
    setAccessibleName(localized(QStringLiteral("tab_settings")));
    // The two managers are optional in the environment and fall back to the shared ones; the
    // launcher and the notification centre below go through required() instead.
    ThemeManager* theme = env.themeManager ? env.themeManager : &ThemeManager::shared();
    LanguageManager* language = env.languageManager ? env.languageManager : &LanguageManager::shared();
    UserDefaults& defaults = UserDefaults::standard();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new ScrollPage(this); // opens at its top, the Startup page, every time
    m_page->setObjectName(QStringLiteral("settingsScroll"));
    outer->addWidget(m_page);
    QVBoxLayout* column = m_page->column();
    column->setSpacing(20);
    column->setContentsMargins(20, 20, 20, 20);
    // Parent of the cards, which are therefore deleted together with it.
    QWidget* body = m_page->body();

    column->addWidget(new SettingsStartupCard(required(env.launchAtLogin), defaults, body));
    column->addWidget(new SettingsNotificationsCard(required(env.notificationCenter), defaults, body));
    column->addWidget(new KeyboardShortcutsView(env, body));
    column->addWidget(new SettingsDailyGoalCard(defaults, body), 0, Qt::AlignLeft);

    // The order of these keys must match allThemeModes(), since the menu index is used in both:
    // picking entry 1, "theme_light", sets the mode at position 1 there.
    QStringList themes;
    for (const char* key : {"theme_system", "theme_light", "theme_dark"})
        themes << localized(QLatin1String(key));
    // The last lambda falls back to ThemeMode::System for an index outside the list.
    auto* themeCard = new SettingsPickerCard(
        localized(QStringLiteral("theme_settings")), localized(QStringLiteral("select_theme")),
        QStringLiteral("settingsThemePicker"), themes,
        int(allThemeModes().indexOf(theme->currentTheme())),
        [theme](int index) { theme->setCurrentTheme(allThemeModes().value(index, ThemeMode::System)); }, body);
    themeCard->setObjectName(QStringLiteral("settingsThemeCard"));
    column->addWidget(themeCard, 0, Qt::AlignLeft);

    QStringList languages;
    for (const LanguageManager::Language& l : LanguageManager::supportedLanguages())
        languages << l.displayName; // each in its own language, as stored
    // The list is captured by value because the lambdas outlive this constructor. A current
    // language that is not in the list gives -1, which leaves the picker without a selection.
    auto currentLanguage = [language, languages] { return int(languages.indexOf(language->currentLanguage())); };
    auto* languageCard = new SettingsPickerCard(
        localized(QStringLiteral("language_settings")), localized(QStringLiteral("select_language")),
        QStringLiteral("settingsLanguagePicker"), languages,
        currentLanguage(),
        [language, languages](int index) {
            // The display name is itself what setLanguage takes. value() gives an empty name for
            // an index out of range, and picking the language already in use changes nothing.
            const QString name = languages.value(index);
            // The popover builds this tab anew a turn later: nothing after this call.
            if (!name.isEmpty() && name != language->currentLanguage())
                language->setLanguage(name);
        },
        body);
    languageCard->setObjectName(QStringLiteral("settingsLanguageCard"));
    // A switch made elsewhere moves the picker too.
    QPointer<SettingsPickerCard> guard(languageCard);
    // The card is the context object, so the connection ends with it. setCurrent() does not run
    // the picker's callback, so this does not lead back into setLanguage.
    connect(language, &LanguageManager::languageChanged, languageCard, [guard, currentLanguage] {
        if (guard)
            guard->setCurrent(currentLanguage());
    });
    column->addWidget(languageCard, 0, Qt::AlignLeft);
    // Takes the spare height, so the cards stay together at the top.
    column->addStretch(1);
}

SettingsView::~SettingsView() = default;

} // namespace wisp
