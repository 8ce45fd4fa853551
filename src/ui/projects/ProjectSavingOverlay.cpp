/*
 * Covers its area with a translucent shade and shows a centred card with a busy indicator and a
 * message. It has no timing or saving logic of its own: the owner sizes it, shows it and hides it.
 */
#include "ui/projects/ProjectSavingOverlay.h"

#include "store/LanguageManager.h"
#include "ui/common/BusyIndicator.h"
#include "ui/common/Fonts.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace wisp {

ProjectSavingOverlay::ProjectSavingOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("savingOverlay"));
    auto* outer = new QVBoxLayout(this);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("savingCard"));
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    auto* busy = new BusyIndicator(22, card);
    auto* text = new QLabel(localized(QStringLiteral("alert_saving")), card);
    text->setFont(Fonts::font(Fonts::Style::Headline));
    text->setAlignment(Qt::AlignCenter);
    busy->setAccessibleName(text->text());
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    outer->addWidget(card, 0, Qt::AlignCenter);
    // Hidden explicitly, so showing the parent does not bring it up; it appears only on a show
    // call.
    hide();
}

void ProjectSavingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at alpha 51 of 255, which is 20 percent. The card is a child and paints over the
    // shade.
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
}

} // namespace wisp
