/*
 * Puts the version into the localized pattern before the Pill base is constructed, which works
 * because textFor() is static and touches no member.
 */
#include "ui/common/VersionPill.h"

#include "store/LanguageManager.h"
#include "util/SafeFormatter.h"

namespace wisp {

VersionPill::VersionPill(const QString& version, QWidget* parent) : Pill(textFor(version), Tint::Purple, parent)
{
    setObjectName(QStringLiteral("versionPill"));
    setKeepsWidth(160);
}

QString VersionPill::textFor(const QString& version) { return format(localized(QStringLiteral("v %@")), version); }

} // namespace wisp
