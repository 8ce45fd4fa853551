#include "ui/common/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace wisp {

ElidedLabel::ElidedLabel(QWidget* parent, int maxLines) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    setText(text);
    setToolTip(text);
    updateGeometry();
    update();
}

QStringList ElidedLabel::displayedLines(int width) const
{
    const QFontMetrics fm = fontMetrics();
    const QString full = text();
    if (width <= 0 || fm.horizontalAdvance(full) <= width || m_maxLines == 1)
        return {fm.elidedText(full, Qt::ElideMiddle, std::max(width, 1))};
    // As much of the start as fits on the first line, the rest below.
    int cut = 1;
    while (cut < full.size() && fm.horizontalAdvance(full.left(cut + 1)) <= width)
        ++cut;
    const QString rest = full.mid(cut);
    return {full.left(cut), fm.elidedText(rest, Qt::ElideLeft, width)};
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int lines = m_maxLines > 1 && fm.horizontalAdvance(text()) > 200 ? 2 : 1;
    return QSize(std::min(fm.horizontalAdvance(text()), 200), fm.lineSpacing() * lines);
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(40, fontMetrics().lineSpacing()); }

int ElidedLabel::heightForWidth(int width) const
{
    return fontMetrics().lineSpacing() * static_cast<int>(displayedLines(width).size());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const QRect area = contentsRect();
    const QStringList lines = displayedLines(area.width());
    const int lineHeight = fontMetrics().lineSpacing();
    const int total = lineHeight * static_cast<int>(lines.size());
    int y = alignment() & Qt::AlignVCenter ? area.top() + (area.height() - total) / 2 : area.top();
    for (const QString& line : lines) {
        p.drawText(QRect(area.left(), y, area.width(), lineHeight), static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace wisp
