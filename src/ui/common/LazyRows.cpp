#include "ui/common/LazyRows.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace wisp {

LazyRows::LazyRows(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lazyRows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LazyRows::setSpacing(int spacing)
{
    m_spacing = spacing;
    m_placedWidth = -1;
    updateGeometry();
    schedule();
}

void LazyRows::setMinimumColumnWidth(int minimum)
{
    m_minimumColumnWidth = minimum;
    m_placedWidth = -1;
    updateGeometry();
    schedule();
}

void LazyRows::setColumns(int columns)
{
    m_fixedColumns = std::max(1, columns);
    m_placedWidth = -1;
    updateGeometry();
    schedule();
}

void LazyRows::reset(int count)
{
    // Hiding a focused row moves the focus, which may scroll and ask for a
    // placing: none runs until the old rows are gone.
    const QMap<int, QWidget*> old = std::exchange(m_made, {});
    m_placing = true;
    for (QWidget* row : old)
        drop(row);
    m_placing = false;
    m_count = std::max(0, count);
    m_rowMinimumWidth = 0;
    m_lineHeights = QList<int>(lineCount(), -1);
    place();
    updateGeometry();
}

QWidget* LazyRows::rowAt(int index) const { return m_made.value(index, nullptr); }

int LazyRows::indexOf(const QWidget* row) const
{
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
        if (it.value() == row)
            return it.key();
    }
    return -1;
}

QList<QWidget*> LazyRows::madeRows() const { return m_made.values(); }

void LazyRows::ensureVisible(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const int line = index / m_columns;
    int y = 0;
    for (int i = 0; i < line; ++i)
        y += lineHeight(i) + m_spacing;
    attach();
    if (auto* area = qobject_cast<QScrollArea*>(m_area.data()); area && area->widget()) {
        const QPoint top = mapTo(area->widget(), QPoint(0, y));
        area->ensureVisible(top.x(), top.y() + lineHeight(line) / 2, 0, lineHeight(line) / 2 + 1);
    }
    place();
}

int LazyRows::columnMinimum() const { return std::max(m_minimumColumnWidth, m_rowMinimumWidth); }

QSize LazyRows::sizeHint() const
{
    return {std::max({m_minimumColumnWidth, 100, minimumSizeHint().width()}), totalHeight()};
}

QSize LazyRows::minimumSizeHint() const
{
    // A grid shrinks to one column; a fixed number of columns keeps them all.
    const int columns = m_fixedColumns > 0 ? m_fixedColumns : 1;
    const int width = m_rowMinimumWidth == 0 ? 0 : columns * m_rowMinimumWidth + (columns - 1) * m_spacing;
    return {width, totalHeight()};
}

int LazyRows::heightForWidth(int) const { return totalHeight(); }

bool LazyRows::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        place();
        break;
    case QEvent::Show:
        schedule();
        break;
    case QEvent::ParentChange:
        if (m_area)
            m_area->disconnect(this);
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_area = nullptr;
        m_viewport = nullptr;
        schedule();
        break;
    case QEvent::LayoutRequest:
        // A made row asks for another size: placing measures every made row
        // again. Their lines keep their heights till then, so the list does
        // not report an estimate in between that its layout would keep.
        schedule();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool LazyRows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_viewport && watched == static_cast<QObject*>(m_viewport.data()))
        schedule();
    return QWidget::eventFilter(watched, event);
}

void LazyRows::attach()
{
    if (m_area)
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (area && area->viewport()->isAncestorOf(this)) {
            m_area = area;
            m_viewport = area->viewport();
            m_viewport->installEventFilter(this);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRows::place);
            connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &LazyRows::place);
            return;
        }
    }
}

void LazyRows::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &LazyRows::place, Qt::QueuedConnection);
}

QRect LazyRows::wantedArea() const
{
    if (!m_area)
        return rect();
    const QWidget* viewport = m_area->viewport();
    const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    // Half a screen above and below, so that scrolling and tabbing find rows.
    const int margin = std::max(view.height() / 2, 300);
    return view.adjusted(0, -margin, 0, margin);
}

int LazyRows::columnsFor(int width) const
{
    if (m_fixedColumns > 0)
        return m_fixedColumns;
    if (m_minimumColumnWidth <= 0)
        return 1;
    return std::max(1, (width + m_spacing) / (columnMinimum() + m_spacing));
}

int LazyRows::lineCount() const { return (m_count + m_columns - 1) / m_columns; }

int LazyRows::lineHeight(int line) const
{
    const int measured = line < m_lineHeights.size() ? m_lineHeights[line] : -1;
    return measured >= 0 ? measured : m_estimate;
}

int LazyRows::totalHeight() const
{
    const int lines = lineCount();
    if (lines == 0)
        return 0;
    int total = (lines - 1) * m_spacing;
    for (int line = 0; line < lines; ++line)
        total += lineHeight(line);
    return total;
}

int LazyRows::measure(QWidget* row, int width) const
{
    int height = row->hasHeightForWidth() ? row->heightForWidth(width) : -1;
    if (height < 0)
        height = row->sizeHint().height();
    height = std::max(height, row->minimumSizeHint().height());
    return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

int LazyRows::focusedIndex() const
{
    // The window's focus, active or not: it comes back when the window does.
    const QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        return -1;
    for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
        if (it.value() == focus || it.value()->isAncestorOf(focus))
            return it.key();
    }
    return -1;
}

void LazyRows::drop(QWidget* row)
{
    // Out of the widget tree at once (finders and screen readers stop seeing
    // it); deleted later, as the row may be in one of its own signals.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

void LazyRows::place()
{
    if (m_placing) {
        schedule(); // asked while placing (a scroll): once more, later
        return;
    }
    m_scheduled = false;
    m_placing = true;
    attach();
    const int rowMinimumBefore = m_rowMinimumWidth;

    const int width = this->width();
    const int columns = columnsFor(width);
    if (columns != m_columns || width != m_placedWidth || m_lineHeights.size() != lineCount()) {
        m_columns = columns;
        m_placedWidth = width;
        m_lineHeights = QList<int>(lineCount(), -1);
    }
    const int columnWidth = std::max(0, (width - (columns - 1) * m_spacing) / columns);
    const QRect area = wantedArea();
    const int focused = focusedIndex();

    QMap<int, QWidget*> made;
    int y = 0;
    const int lines = lineCount();
    for (int line = 0; line < lines; ++line) {
        int height = lineHeight(line);
        const bool holdsFocus = focused >= 0 && focused / columns == line;
        if (holdsFocus || (y + height >= area.top() && y <= area.bottom())) {
            QList<QWidget*> rows;
            int tallest = 0;
            for (int column = 0; column < columns; ++column) {
                const int index = line * columns + column;
                if (index >= m_count)
                    break;
                QWidget* row = m_made.take(index);
                if (!row && m_factory)
                    row = m_factory(index, this);
                if (!row)
                    continue;
                if (row->parentWidget() != this)
                    row->setParent(this);
                made.insert(index, row);
                rows.append(row);
                m_rowMinimumWidth = std::max(m_rowMinimumWidth, QWidgetItem(row).minimumSize().width());
                tallest = std::max(tallest, measure(row, columnWidth));
            }
            height = tallest;
            m_lineHeights[line] = tallest;
            for (int i = 0; i < rows.size(); ++i) {
                rows[i]->setGeometry(i * (columnWidth + m_spacing), y, columnWidth, height);
                if (rows[i]->isHidden())
                    rows[i]->show();
            }
        }
        y += height + m_spacing;
    }
    for (QWidget* row : std::as_const(m_made))
        drop(row);
    m_made = made;

    // Rows seen so far set the height of those not made yet.
    int measuredSum = 0;
    int measuredCount = 0;
    for (int height : std::as_const(m_lineHeights)) {
        if (height >= 0) {
            measuredSum += height;
            ++measuredCount;
        }
    }
    if (measuredCount > 0)
        m_estimate = measuredSum / measuredCount;
    m_placing = false;
    // Asks again whenever the height it has is not the one it needs (a
    // layout may have read an earlier one).
    if (totalHeight() != m_placedHeight || totalHeight() != height() || m_rowMinimumWidth != rowMinimumBefore) {
        m_placedHeight = totalHeight();
        updateGeometry();
    }
    // Wider rows than known may leave room for fewer columns.
    if (m_rowMinimumWidth != rowMinimumBefore && m_minimumColumnWidth > 0)
        schedule();
}

} // namespace wisp
