#include "ui/common/LiteralLookup.h"

#include "store/LanguageManager.h"

namespace wisp {

QString localizedLiteral(const QString& literal)
{
    // The table lookup hands back what it was given when it has no entry.
    return LanguageManager::localizedString(literal);
}

} // namespace wisp
