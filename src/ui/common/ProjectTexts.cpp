/*
 * Gathers a project's display texts in one pass, filling optional fields only where there is
 * something to show, so callers can test them for presence.
 */
#include "ui/common/ProjectTexts.h"

#include "backup/BackupConfiguration.h"
#include "store/LanguageManager.h"
#include "ui/common/HotKeyText.h"
#include "store/ProjectHelpers.h"
#include "util/SafeFormatter.h"

namespace wisp {

ProjectTexts ProjectTexts::of(const Project& project)
{
    ProjectTexts texts;
    // Only a missing name gets the fallback; an empty one is kept as it is.
    texts.name = project.name ? *project.name : localized(QStringLiteral("project_unknown"));
    if (const auto version = displayVersion(project))
        texts.version = format(localized(QStringLiteral("project_version")), *version);
    texts.path = project.path.value_or(QString());
    if (const auto config = backupConfiguration(project)) {
        texts.encrypted = config->usePassword;
        if (config->hotKeyEnabled) {
            const auto hotKey = config->hotKeyDisplayString();
            // Both hot key forms are set together, so hotKeySpelled has a value exactly when
            // hotKey does.
            if (hotKey && !hotKey->isEmpty()) {
                texts.hotKey = *hotKey;
                texts.hotKeySpelled = HotKeyText::spelled(config->hotKeyKeyCode, config->hotKeyModifiers);
            }
        }
    }
    return texts;
}

} // namespace wisp
