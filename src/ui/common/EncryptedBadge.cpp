/*
 * A Pill configured wholly in its constructor, with localized text, orange tint and lock symbol;
 * it adds no behaviour.
 */
#include "ui/common/EncryptedBadge.h"

#include "store/LanguageManager.h"

namespace wisp {

EncryptedBadge::EncryptedBadge(QWidget* parent)
    : Pill(localized(QStringLiteral("project_encrypted")), Tint::Orange, parent)
{
    setObjectName(QStringLiteral("encryptedBadge"));
    setKeepsWidth(200);
    setSymbol(QStringLiteral("lock.fill"));
    setTextStyle(Fonts::Style::Caption2);
}

} // namespace wisp
