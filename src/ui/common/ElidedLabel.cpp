#include "ui/common/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace wisp {

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    m_measuredWidth = -1;
    relayout();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {1 + m.left() + m.right(), QFontMetrics(font()).lineSpacing() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

int ElidedLabel::heightForWidth(int width) const
{
    if (width != m_measuredWidth) {
        const QMargins m = contentsMargins();
        bool elided = false;
        const qsizetype count = lines(width - m.left() - m.right(), &elided).size();
        m_measuredWidth = width;
        m_measuredHeight =
            int(std::max<qsizetype>(1, count)) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
    }
    return m_measuredHeight;
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_measuredWidth = -1;
        relayout();
        updateGeometry();
    }
}

QStringList ElidedLabel::lines(int width, bool* elided) const
{
    *elided = false;
    const QString text = QString(m_fullText).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0 || text.isEmpty())
        return {text};
    const QFontMetrics fm(font());
    QStringList out;
    QTextLayout layout(text, font());
    layout.beginLayout();
    while (out.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == m_maxLines - 1) {
            // The last line allowed takes the rest of the text.
            const QString rest = text.mid(line.textStart());
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            *elided = shown != rest;
            out << shown;
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

void ElidedLabel::relayout()
{
    const QStringList shown = lines(contentsRect().width(), &m_elided);
    setText(shown.join(QLatin1Char('\n')));
    setToolTip(m_elided ? m_fullText : QString());
}

} // namespace wisp
