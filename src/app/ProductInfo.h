#pragma once

#include <QString>

namespace wisp::product {

// The address every feedback mail goes to.
inline QString feedbackRecipient() { return QStringLiteral("support@wispbackup.app"); }
// The product's web site ("check for updates" opens it).
inline QString website() { return QStringLiteral("https://wispbackup.app"); }
// Version and build number as the build set them ("Unknown" when empty).
QString shortVersion();
QString buildNumber();

} // namespace wisp::product
