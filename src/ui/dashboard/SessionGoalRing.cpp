#include "ui/dashboard/SessionGoalRing.h"

#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QConicalGradient>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace wisp {

namespace {

QLabel* centredLabel(const QFont& font, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

SessionGoalRing::SessionGoalRing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sessionGoalRing"));
    setFixedSize(kDiameter, kDiameter);
    m_duration = centredLabel(Fonts::font(Fonts::Style::Title2, QFont::Bold), false, this);
    m_duration->setObjectName(QStringLiteral("sessionDuration"));
    m_goal = centredLabel(Fonts::font(Fonts::Style::Caption), true, this);
    m_goal->setObjectName(QStringLiteral("sessionGoal"));
    m_started = centredLabel(Fonts::font(Fonts::Style::Caption), true, this);
    m_started->setObjectName(QStringLiteral("sessionStartedAt"));

    auto* column = new QVBoxLayout(this);
    // The texts stay inside the ring's hole.
    column->setContentsMargins(kStroke + 4, 0, kStroke + 4, 0);
    column->setSpacing(2);
    column->addStretch();
    column->addWidget(m_duration);
    column->addWidget(m_goal);
    column->addWidget(m_started);
    column->addStretch();
}

void SessionGoalRing::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void SessionGoalRing::setTexts(const QString& duration, const QString& goal, const QString& startedAt)
{
    // Same texts, no relayout: the card ticks every second.
    fit(m_duration, duration, Fonts::font(Fonts::Style::Title2, QFont::Bold));
    fit(m_goal, goal, Fonts::font(Fonts::Style::Caption));
    fit(m_started, startedAt, Fonts::font(Fonts::Style::Caption));
}

void SessionGoalRing::fit(QLabel* label, const QString& text, QFont font)
{
    if (label->text() == text)
        return;
    // A line takes the hole's width at most: long units ("2 Std. 15 Min.")
    // get a smaller size rather than running under the ring.
    const int room = kDiameter - 2 * (kStroke + 4);
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setText(text);
}

void SessionGoalRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = kStroke / 2.0;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.2);
    p.setPen(QPen(track, kStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);

    // Under one percent the text says 0 %, and the round caps alone would
    // draw a dot of progress that is not there.
    if (m_progress < 0.01)
        return;
    // Qt's angles run counter-clockwise from three o'clock; the gradient
    // starts at the top and, read clockwise, goes from blue to purple.
    QConicalGradient gradient(ring.center(), 90.0);
    const bool dark = isDarkPalette(palette());
    const QColor blue = tintColor(Tint::Blue, dark);
    const QColor purple = tintColor(Tint::Purple, dark);
    // Just left of the top (the round start cap) stays blue.
    gradient.setColorAt(0.0, m_progress < 1.0 ? blue : purple);
    if (m_progress < 1.0)
        gradient.setColorAt(1.0 - m_progress, purple);
    gradient.setColorAt(1.0, blue);
    QPen arc(QBrush(gradient), kStroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    const int span = -qRound(m_progress * 360.0 * 16.0);
    p.drawArc(ring, 90 * 16, span);
}

} // namespace wisp
