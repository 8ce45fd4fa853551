#include "ui/common/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace wisp {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    m_measuredWidth = -1;
    relayout();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    // The whole text on one line where there is room for it.
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(QString(m_fullText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return {width + m.left() + m.right() + 2, fm.lineSpacing() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A few characters: a long text never widens its window.
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")) * 3 + m.left() + m.right(),
            fm.lineSpacing() + m.top() + m.bottom()};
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

void ElidedLabel::showEvent(QShowEvent* event)
{
    if (m_stale)
        relayout();
    QLabel::showEvent(event);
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
    if (m_maxLines == 1) {
        const QString shown = fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, m_mode, width);
        *elided = shown != text;
        return {shown};
    }
    QStringList out;
    QTextLayout layout(text, font());
    // A path has no spaces: it breaks anywhere rather than running past the edge.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (out.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == m_maxLines - 1) {
            // The last line allowed takes the rest of the text.
            const QString rest = text.mid(line.textStart());
            const QString shown = fm.horizontalAdvance(rest) <= width ? rest : fm.elidedText(rest, m_mode, width);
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
    // A label not on screen yet has neither its width nor (in a styled
    // parent) its font: it is laid out once it shows, not at every step of
    // its making (rows are made by the hundred).
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const QStringList shown = lines(contentsRect().width(), &m_elided);
    const QString joined = shown.join(QLatin1Char('\n'));
    if (joined != text())
        QLabel::setText(joined);
    setToolTip(m_elided ? m_fullText : QString());
    // A screen reader reads the name; the whole text follows when the name
    // is shown shortened.
    setAccessibleDescription(m_elided ? m_fullText : QString());
}

} // namespace wisp
