/*
 * Shows how many records are selected and offers one button to act on them. The bar keeps no
 * selection and deletes nothing: the number comes in through setCount(), and a click leaves as
 * deleteRequested for the owner to handle. The count label has no text until setCount() is first
 * called.
 */
#include "ui/timeline/BackupTimelineSelectionBar.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"
#include "util/SafeFormatter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace wisp {

BackupTimelineSelectionBar::BackupTimelineSelectionBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineSelectionBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(12);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("selectionCount"));
    m_count->setFont(Fonts::font(Fonts::Style::Caption));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteSelectedButton"));
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_delete->setFont(Fonts::font(Fonts::Style::Body));
    m_delete->setText(localized(QStringLiteral("timeline_delete_selected")));
    m_delete->setAccessibleName(m_delete->text());
    // The icon is two pixels larger than the body text beside it: a 13 pixel font gives a 15 by 15
    // icon.
    const int iconSize = Fonts::pixelSize(Fonts::Style::Body) + 2;
    m_delete->setIcon(Icons::icon(QStringLiteral("trash"), tintColor(Tint::Red)));
    m_delete->setIconSize(QSize(iconSize, iconSize));
    // Works on a copy of the button's palette, so that roles other than the text colour keep their
    // values.
    QPalette red = m_delete->palette();
    red.setColor(QPalette::ButtonText, tintColor(Tint::Red));
    m_delete->setPalette(red);
    layout->addWidget(m_count);
    layout->addStretch(1);
    layout->addWidget(m_delete);
    connect(m_delete, &QToolButton::clicked, this, &BackupTimelineSelectionBar::deleteRequested);
}

void BackupTimelineSelectionBar::setCount(int count)
{
    // The label is the only place the number is kept. It is not checked here, so a count of 0 is
    // written out like any other; hiding the bar is up to its owner.
    m_count->setText(format(localized(QStringLiteral("timeline_selected")), QString::number(count)));
}

QString BackupTimelineSelectionBar::countText() const { return m_count->text(); }

void BackupTimelineSelectionBar::paintEvent(QPaintEvent*)
{
    // The fill is half transparent, so what lies behind the bar shows through. The line is drawn
    // after it, along the top edge, or the fill would tint it.
    QPainter p(this);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.5);
    p.fillRect(rect(), background);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
}

} // namespace wisp
