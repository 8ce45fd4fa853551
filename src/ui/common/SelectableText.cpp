#include "ui/common/SelectableText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

namespace wisp {

namespace {

constexpr QTextOption::WrapMode kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

} // namespace

SelectableText::SelectableText(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(kWrap);
    document()->setDocumentMargin(0);
    // The text lies on whatever is behind it, as a label's does.
    viewport()->setAutoFillBackground(false);
    QPalette ground = palette();
    ground.setColor(QPalette::Base, Qt::transparent);
    setPalette(ground);
    // As a wrapped label's: the height follows the width, and the minimum a
    // layout takes from the hint is that of minimumSizeHint().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SelectableText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setPlainText(text);
    setAccessibleName(text);
    measureAgain();
}

void SelectableText::setRoomFor(const QStringList& texts)
{
    if (texts == m_room)
        return;
    m_room = texts;
    measureAgain();
}

int SelectableText::textHeight(const QString& text, int width) const
{
    QTextDocument measured;
    measured.setDefaultFont(font());
    measured.setDocumentMargin(document()->documentMargin());
    QTextOption option = measured.defaultTextOption();
    option.setWrapMode(kWrap);
    measured.setDefaultTextOption(option);
    measured.setPlainText(text);
    measured.setTextWidth(std::max(1, width));
    return qCeil(measured.size().height());
}

int SelectableText::heightForWidth(int width) const
{
    if (width != m_measuredWidth) {
        const int inner = width - 2 * frameWidth();
        int height = std::max(textHeight(m_text, inner), QFontMetrics(font()).lineSpacing());
        for (const QString& text : m_room)
            height = std::max(height, textHeight(text, inner));
        m_measuredWidth = width;
        m_measuredHeight = height + 2 * frameWidth();
    }
    return m_measuredHeight;
}

QSize SelectableText::sizeHint() const
{
    // Any width will do: the text wraps to it.
    const int width = QFontMetrics(font()).averageCharWidth() * 30;
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const
{
    // A few characters wide, so a long name never widens its window, and a
    // line high: the height the layout gives follows the width
    // (heightForWidth), and a stack of pages takes the largest minimum as
    // its own, which a narrow width's many lines would inflate.
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 3, metrics.lineSpacing() + 2 * frameWidth()};
}

void SelectableText::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureAgain();
}

void SelectableText::measureAgain()
{
    m_measuredWidth = -1;
    updateGeometry();
}

} // namespace wisp
