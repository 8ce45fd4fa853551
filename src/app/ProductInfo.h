#pragma once

#include <QString>

namespace wisp::product {

// The address every feedback mail goes to.
inline QString feedbackRecipient() { return QStringLiteral("support@wispbackup.app"); }
// The product's web site ("check for updates" opens it).
inline QString website() { return QStringLiteral("https://wispbackup.app"); }
// The legal pages of the web site (the About window links to them).
inline QString termsOfService() { return QStringLiteral("https://wispbackup.app/terms"); }
inline QString privacyPolicy() { return QStringLiteral("https://wispbackup.app/privacy"); }
// Version and build number as the build set them ("Unknown" when empty).
QString shortVersion();
QString buildNumber();

} // namespace wisp::product
