#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace wisp {

// A column (or grid) of row widgets for lists of any length: only the rows
// in or near the enclosing scroll area's view exist; the others are made by
// the factory as they scroll into view and dropped once they are well out of
// it. Rows may differ in height: a row not yet made counts with the average
// height of those made. Put it in a scroll area's body like any widget; it
// asks for the whole list's height, and for the width the widest row made
// so far cannot do without (as a layout of all the rows would).
class LazyRows : public QWidget {
    Q_OBJECT
public:
    // Makes row `index` with the list as its parent.
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;

    explicit LazyRows(QWidget* parent = nullptr);

    void setFactory(Factory factory) { m_factory = std::move(factory); }
    void setSpacing(int spacing);
    // Rows side by side as cards, as many columns of at least `minimum` px as
    // fit; 0 (the default) keeps one column.
    void setMinimumColumnWidth(int minimum);
    // Exactly `columns` columns of equal width, whatever the width.
    void setColumns(int columns);
    int columnCount() const { return m_columns; }

    // From now on the list has `count` rows; every row made so far is
    // dropped and made again when in view.
    void reset(int count);
    int count() const { return m_count; }

    // Row `index`, or null while it is not made.
    QWidget* rowAt(int index) const;
    int indexOf(const QWidget* row) const;
    // The rows that exist, in list order.
    QList<QWidget*> madeRows() const;
    // Scrolls the enclosing scroll area so that row `index` is in view.
    void ensureVisible(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void schedule();
    void place();
    QRect wantedArea() const;
    int columnsFor(int width) const;
    int lineCount() const;
    int lineHeight(int line) const;
    int estimatedLineHeight() const;
    int totalHeight() const;
    int measure(QWidget* row, int width) const;
    // The width of the narrowest column the rows made so far fit in.
    int columnMinimum() const;
    int focusedIndex() const;
    void drop(QWidget* row);

    Factory m_factory;
    int m_count = 0;
    int m_spacing = 8;
    int m_minimumColumnWidth = 0;
    int m_fixedColumns = 0;
    int m_columns = 1;
    int m_placedWidth = -1;
    // Measured height of each line of rows; -1 until one of its rows is made.
    QList<int> m_lineHeights;
    QMap<int, QWidget*> m_made; // by index
    int m_estimate = 60;        // a row's height before it is made
    int m_rowMinimumWidth = 0;  // the largest minimum width of a row made since the last reset
    int m_placedHeight = 0;
    QPointer<QAbstractScrollArea> m_area;
    // Its viewport, watched for resizes; known by itself, because the area
    // may already be in its destructor when the viewport hears of its hiding.
    QPointer<QWidget> m_viewport;
    bool m_placing = false;
    bool m_scheduled = false;
};

} // namespace wisp
