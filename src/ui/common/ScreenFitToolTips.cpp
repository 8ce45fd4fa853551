#include "ui/common/ScreenFitToolTips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace wisp {

namespace {

// Kept free between a tooltip and the screen's edges.
constexpr int kScreenEdge = 8;

const QString kEllipsis = QStringLiteral("…");

// What a tooltip draws around its text: its frame and margin on each side
// and a little more, as the style draws it.
int tipChrome(const QWidget* widget)
{
    const int frame = widget->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, widget);
    return 2 * (frame + 1) + 4;
}

// One paragraph's lines at `width`: between words, else anywhere; the space a
// line was broken at is not kept at its end.
void appendLines(const QString& paragraph, const QFont& font, int width, QStringList& lines)
{
    if (paragraph.isEmpty()) {
        lines.append(QString());
        return;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString text = paragraph.mid(line.textStart(), line.textLength());
        if (line.textStart() + line.textLength() < paragraph.size()) {
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
        }
        lines.append(text);
    }
    layout.endLayout();
}

// The text of the tooltip `help` asks `widget` for, and the rectangle (in
// `widget`) it belongs to; an empty text where it has none of its own.
QString tipTextOf(QWidget* widget, const QHelpEvent* help, QRect* area)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    if (view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(help->pos());
        *area = view->visualRect(index);
        return index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    }
    *area = QRect();
    return widget->toolTip();
}

QString asRichText(const QStringList& lines)
{
    QStringList escaped;
    escaped.reserve(lines.size());
    for (const QString& line : lines)
        escaped.append(line.toHtmlEscaped());
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

} // namespace

void ScreenFitToolTips::installForApplication()
{
    qApp->installEventFilter(new ScreenFitToolTips(qApp));
}

QStringList ScreenFitToolTips::linesWithin(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    const int lineWidth = std::max(width, 1);
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        appendLines(paragraph, font, lineWidth, lines);
    maxLines = std::max(maxLines, 3);
    if (lines.size() > maxLines) {
        const qsizetype tail = (maxLines - 1) / 2;
        const qsizetype head = maxLines - 1 - tail;
        QStringList kept = lines.mid(0, head);
        kept.append(kEllipsis);
        kept.append(lines.mid(lines.size() - tail));
        lines = kept;
    }
    return lines;
}

bool ScreenFitToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched->isWidgetType())
        return showFitted(static_cast<QWidget*>(watched), static_cast<QHelpEvent*>(event));
    return false;
}

bool ScreenFitToolTips::showFitted(QWidget* widget, QHelpEvent* help)
{
    QRect area;
    const QString text = tipTextOf(widget, help, &area);
    if (text.isEmpty())
        return false; // Qt's own way: the parent's tooltip, or none
    QScreen* screen = QGuiApplication::screenAt(help->globalPos());
    if (!screen)
        screen = widget->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFont font = QToolTip::font();
    const int chrome = tipChrome(widget);
    const int widest = std::max(room.width() - 2 * kScreenEdge - chrome, 1);
    const int maxLines = std::max((room.height() - 2 * kScreenEdge - chrome) / QFontMetrics(font).lineSpacing(), 1);
    // A readable width first; the screen's whole width where that would make
    // the tooltip taller than the screen.
    QStringList lines = linesWithin(text, font, std::min(kReadableWidth, widest), maxLines + 1);
    if (lines.size() > maxLines)
        lines = linesWithin(text, font, widest, maxLines);
    QToolTip::showText(help->globalPos(), asRichText(lines), widget, area, widget->toolTipDuration());
    help->accept();
    return true;
}

} // namespace wisp
