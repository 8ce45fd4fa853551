/*
 * Builds the small label, button and column pieces that cloud screens are put together from. Texts
 * are looked up once, at creation, and nothing here refreshes them.
 */
#include "ui/cloud/CloudControls.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wisp {

QLabel* cloudHeadline(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(localized(key), parent);
    label->setFont(Fonts::font(Fonts::Style::Headline));
    return label;
}

QPushButton* cloudLinkButton(const QString& key, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(localized(key), parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(button->text());
    // Starts from the button's own palette and changes just ButtonText, so its other colours stay.
    QPalette link = button->palette();
    link.setColor(QPalette::ButtonText, tintColor(Tint::Blue, isDarkPalette(link)));
    button->setPalette(link);
    return button;
}

QVBoxLayout* addColumn(QVBoxLayout* into, int spacing)
{
    // Made without a parent, because addLayout hands it to `into`.
    auto* column = new QVBoxLayout;
    column->setSpacing(spacing);
    into->addLayout(column);
    return column;
}

} // namespace wisp
