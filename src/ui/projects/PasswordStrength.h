#pragma once

#include "ui/common/Tints.h"

#include <QString>

#include <optional>

namespace wisp {

// How hard an archive password is to guess, as the editor's meter shows it.
enum class PasswordStrength { none, weak, medium, strong };

QString rawValue(PasswordStrength strength); // "None", "Weak", "Medium", "Strong"
// Exactly one of the four raw values (case-sensitive); anything else gives none.
std::optional<PasswordStrength> passwordStrengthFromRawValue(const QString& raw);
// "password_none" ... "password_strong".
QString levelTextKey(PasswordStrength strength);
// The meter's fill, 0 to 3.
int barValue(PasswordStrength strength);
// The level's colour; none for `none`, which is drawn in the neutral grey.
std::optional<Tint> levelTint(PasswordStrength strength);

// One point each for: 8 or more characters, 12 or more, an upper-case ASCII
// letter, a lower-case one, a digit, anything else. 0-2 weak, 3-4 medium,
// 5-6 strong; an empty password is none. Length is counted in user-perceived
// characters.
PasswordStrength evaluatePasswordStrength(const QString& password);

} // namespace wisp
