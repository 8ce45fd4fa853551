/*
 * Supplies the About window's texts and links through static functions that keep no state. The
 * texts are looked up at each call, so a caller that asks again after a language switch gets them
 * in the new language; columns() then splits the list that features() returned.
 */
#include "ui/settings/AboutModel.h"

#include "app/ProductInfo.h"
#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

namespace wisp {

QList<AboutFeature> AboutModel::features()
{
    static const char* const names[] = {
        "keyboard_shortcuts", "versioned_archives", "backup_descriptions", "quick_rollback", "backup_history",
        "menu_bar_access",    "notifications",      "smart_exclusions",    "password_protection",
        "optional_scheduling",
    };
    QList<AboutFeature> list;
    for (const char* name : names) {
        const QString base = QLatin1String(name);
        // The name is the stem of two text keys: "quick_rollback" reads "quick_rollback_feature"
        // and "quick_rollback_desc".
        list.append({localized(base + QStringLiteral("_feature")), localized(base + QStringLiteral("_desc"))});
    }
    return list;
}

std::pair<QList<AboutFeature>, QList<AboutFeature>> AboutModel::columns(const QList<AboutFeature>& features)
{
    // 10 features give 11 / 2 = 5 and 5, 11 give 6 and 5; an empty list gives 0, a valid cut for
    // both calls.
    const qsizetype left = (features.size() + 1) / 2;
    return {features.first(left), features.sliced(left)};
}

QString AboutModel::versionText(const QString& version)
{
    return format(localized(QStringLiteral("about_version")),
                  version.isEmpty() ? QStringLiteral("Unknown") : version);
}

QUrl AboutModel::websiteUrl()
{
    return QUrl(product::website());
}

QUrl AboutModel::termsUrl()
{
    return QUrl(product::termsOfService());
}

QUrl AboutModel::privacyUrl()
{
    return QUrl(product::privacyPolicy());
}

QUrl AboutModel::supportMailUrl()
{
    return QUrl(QStringLiteral("mailto:") + product::feedbackRecipient());
}

} // namespace wisp
