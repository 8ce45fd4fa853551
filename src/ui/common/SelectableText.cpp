#include "ui/common/SelectableText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace wisp {

namespace {

constexpr QTextOption::WrapMode kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
const QChar kEllipsis(0x2026);

// Where the graphemes of `text` begin, and its end: a cut never splits one.
std::vector<qsizetype> graphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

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

void SelectableText::setText(const QString& text, std::optional<Part> shortenable)
{
    if (shortenable && (shortenable->start < 0 || shortenable->length <= 0 ||
                        shortenable->start + shortenable->length > text.size()))
        shortenable.reset();
    const bool samePart = shortenable.has_value() == m_shortenable.has_value() &&
                          (!shortenable || (shortenable->start == m_shortenable->start &&
                                            shortenable->length == m_shortenable->length));
    if (text == m_text && samePart)
        return;
    m_text = text;
    m_shortenable = shortenable;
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

int SelectableText::roomHeight(int width) const
{
    int height = 0;
    for (const QString& text : m_room)
        height = std::max(height, textHeight(text, width));
    return height;
}

const SelectableText::Shown& SelectableText::shownAt(int width) const
{
    if (width == m_measuredWidth)
        return m_measured;
    const int inner = width - 2 * frameWidth();
    const int line = QFontMetrics(font()).lineSpacing();
    const int room = roomHeight(inner);
    Shown shown{m_text, std::nullopt, std::max(line, textHeight(m_text, inner))};
    if (room > 0 && shown.height > room) {
        // Shortened in the middle of its name: as many of the name's
        // graphemes kept, half from its start and half from its end, as fit.
        const Part part = m_shortenable.value_or(Part{0, m_text.size()});
        const QString name = m_text.mid(part.start, part.length);
        const std::vector<qsizetype> bounds = graphemeBounds(name);
        const qsizetype graphemes = qsizetype(bounds.size()) - 1;
        const auto shortened = [&](qsizetype kept) {
            const qsizetype head = bounds[size_t((kept + 1) / 2)];
            const qsizetype tail = bounds[size_t(graphemes - kept / 2)];
            Shown s;
            s.text = m_text.left(part.start + head) + kEllipsis + m_text.mid(part.start + tail);
            s.cut = Cut{part.start + head, tail - head};
            s.height = std::max(line, textHeight(s.text, inner));
            return s;
        };
        // The most graphemes kept that fit (none when even that is too tall).
        qsizetype fits = 0;
        qsizetype tooMany = graphemes;
        while (tooMany - fits > 1) {
            const qsizetype middle = (fits + tooMany) / 2;
            if (shortened(middle).height <= room)
                fits = middle;
            else
                tooMany = middle;
        }
        shown = shortened(fits);
    }
    shown.height = std::max(shown.height, room) + 2 * frameWidth();
    m_measuredWidth = width;
    m_measured = std::move(shown);
    return m_measured;
}

int SelectableText::heightForWidth(int width) const { return shownAt(width).height; }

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

void SelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    showAtCurrentWidth();
}

void SelectableText::showAtCurrentWidth()
{
    const Shown& shown = shownAt(width());
    m_cut = shown.cut;
    if (shown.text != toPlainText())
        setPlainText(shown.text);
    // Shortened, the whole text is there to read.
    setToolTip(m_cut ? m_text : QString());
    setAccessibleDescription(m_cut ? m_text : QString());
}

void SelectableText::measureAgain()
{
    m_measuredWidth = -1;
    showAtCurrentWidth();
    updateGeometry();
}

QMimeData* SelectableText::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!m_cut || !cursor.hasSelection())
        return QTextEdit::createMimeDataFromSelection();
    // A selection that takes in the "…" takes in what it stands for.
    const auto whole = [this](qsizetype shown) { return shown <= m_cut->start ? shown : shown - 1 + m_cut->length; };
    const qsizetype start = whole(cursor.selectionStart());
    const qsizetype end = whole(cursor.selectionEnd());
    auto* data = new QMimeData();
    data->setText(m_text.mid(start, end - start));
    return data;
}

} // namespace wisp
