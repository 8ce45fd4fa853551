/*
 * Rates an archive password and turns the rating into what the editor's meter needs: a stored
 * name, a text key, a fill level and a tint. evaluatePasswordStrength() adds up length and
 * character-class points; the other functions are plain mappings from the resulting level. Nothing
 * is kept between calls except the compiled patterns.
 */
#include "ui/projects/PasswordStrength.h"

#include "util/RawValues.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace wisp {

namespace {

// Counts the boundaries after the start, one per cluster, until the finder returns -1. "e"
// followed by a combining accent counts as 1, and empty text as 0.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

QString rawValue(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak: return QStringLiteral("Weak");
    case PasswordStrength::medium: return QStringLiteral("Medium");
    case PasswordStrength::strong: return QStringLiteral("Strong");
    case PasswordStrength::none: break;
    }
    return QStringLiteral("None");
}

std::optional<PasswordStrength> passwordStrengthFromRawValue(const QString& raw)
{
    return fromRawValue(raw, QList<PasswordStrength>{PasswordStrength::none, PasswordStrength::weak,
                                                     PasswordStrength::medium, PasswordStrength::strong});
}

QString levelTextKey(PasswordStrength strength)
{
    return QStringLiteral("password_") + rawValue(strength).toLower();
}

// Relies on the declaration order of the enum, none = 0 to strong = 3; reordering it would change
// the meter.
int barValue(PasswordStrength strength) { return int(strength); }

std::optional<Tint> levelTint(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak: return Tint::Red;
    case PasswordStrength::medium: return Tint::Orange;
    case PasswordStrength::strong: return Tint::Green;
    case PasswordStrength::none: break;
    }
    return std::nullopt;
}

PasswordStrength evaluatePasswordStrength(const QString& password)
{
    if (password.isEmpty())
        return PasswordStrength::none;
    static const QRegularExpression classes[] = {
        QRegularExpression(QStringLiteral("[A-Z]")), QRegularExpression(QStringLiteral("[a-z]")),
        QRegularExpression(QStringLiteral("[0-9]")), QRegularExpression(QStringLiteral("[^A-Za-z0-9]"))};
    const int length = graphemeCount(password);
    // A length of 12 earns both points. "Abcdefg1" gets 1 for its 8 characters and 3 for its
    // classes, so 4, medium.
    int score = (length >= 8 ? 1 : 0) + (length >= 12 ? 1 : 0);
    for (const QRegularExpression& pattern : classes)
        if (password.contains(pattern))
            ++score;
    if (score >= 5)
        return PasswordStrength::strong;
    return score >= 3 ? PasswordStrength::medium : PasswordStrength::weak;
}

} // namespace wisp
