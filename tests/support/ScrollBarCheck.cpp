/*
 * Reads which scroll bars show in a widget tree and turns unwanted ones into test failures. Each
 * shown bar becomes one line of text, and the other checks work on these lines: they count them by
 * direction, compare them with earlier ones or take the area's name out of them. A bar is needless
 * when the content would fit the viewport with the bars taken away. ScrollBarsSinceOpening reads
 * its lines once, in its constructor, so it has to be made after the window shows and before the
 * state under test changes.
 */
#include "support/ScrollBarCheck.h"

#include "app/WindowPlacement.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace wisp::test {

namespace {

// Starts each bar line, as in "QScrollArea form". areaByDesign() relies on the space before the
// object name and on the colon barsOf() puts after it, so the three change together.
QString nameOf(const QAbstractScrollArea* area)
{
    return QString::fromLatin1(area->metaObject()->className()) + QLatin1Char(' ') + area->objectName();
}

// The room the area's viewport has with no scroll bar shown.
QSize roomWithoutBars(const QAbstractScrollArea* area)
{
    // maximumViewportSize() leaves out bars shown as needed but still subtracts one that is always
    // on, so that one is added back: 300 px beside an always-on bar 12 px wide gives 312.
    QSize room = area->maximumViewportSize();
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        room.rwidth() += area->verticalScrollBar()->sizeHint().width();
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        room.rheight() += area->horizontalScrollBar()->sizeHint().height();
    return room;
}

// What the content of a scroll area needs, laid out as the area lays it out
// in `room`.
QSize neededBy(const QScrollArea* area, const QSize& room)
{
    const QWidget* content = area->widget();
    // Content the area does not resize keeps its present size, so that size has to fit.
    if (!area->widgetResizable())
        return content->size();
    QSize need = content->minimumSizeHint();
    // An explicit minimum overrides the hint, even a larger one.
    if (content->minimumWidth() > 0)
        need.setWidth(content->minimumWidth());
    if (content->minimumHeight() > 0)
        need.setHeight(content->minimumHeight());
    const bool heightForWidth =
        content->layout() ? content->layout()->hasHeightForWidth() : content->sizePolicy().hasHeightForWidth();
    // Wrapped content gets its height from its width, and the area stretches it to the room: with
    // 400 px of room and a need of 250 the height is asked for 400, with a need of 450 for 450.
    if (heightForWidth)
        need.setHeight(std::max(need.height(), content->heightForWidth(std::max(room.width(), need.width()))));
    return need;
}

// Whether everything in the area shows without scrolling once its bars are gone.
bool fitsWithoutBars(const QAbstractScrollArea* area)
{
    const QSize room = roomWithoutBars(area);
    if (const auto* scroll = qobject_cast<const QScrollArea*>(area); scroll && scroll->widget()) {
        const QSize need = neededBy(scroll, room);
        return need.width() <= room.width() && need.height() <= room.height();
    }
    // A list or a text: its bars tell what there is to scroll.
    return area->verticalScrollBar()->maximum() == area->verticalScrollBar()->minimum() &&
           area->horizontalScrollBar()->maximum() == area->horizontalScrollBar()->minimum();
}

QList<QAbstractScrollArea*> visibleAreas(QWidget* root)
{
    QList<QAbstractScrollArea*> areas;
    // findChildren() leaves out root itself, so root is added by hand when it is a scroll area.
    if (auto* self = qobject_cast<QAbstractScrollArea*>(root))
        areas << self;
    areas << root->findChildren<QAbstractScrollArea*>();
    // isVisible() is false under a hidden parent too, so areas on a page not shown drop out.
    areas.removeIf([](const QAbstractScrollArea* area) { return !area->isVisible(); });
    return areas;
}

QStringList barsOf(const QAbstractScrollArea* area)
{
    QStringList bars;
    if (area->verticalScrollBar()->isVisible())
        bars << nameOf(area) + QStringLiteral(": vertical scroll bar");
    if (area->horizontalScrollBar()->isVisible())
        bars << nameOf(area) + QStringLiteral(": horizontal scroll bar");
    return bars;
}

} // namespace

QStringList shownScrollBars(QWidget* root)
{
    QStringList shown;
    for (const QAbstractScrollArea* area : visibleAreas(root))
        shown << barsOf(area);
    return shown;
}

QStringList needlessScrollBars(QWidget* root)
{
    QStringList needless;
    for (const QAbstractScrollArea* area : visibleAreas(root)) {
        const QStringList bars = barsOf(area);
        if (bars.isEmpty() || !fitsWithoutBars(area))
            continue;
        const QSize room = roomWithoutBars(area);
        // The size goes into the literal before the bar's line is joined to it, so a percent sign
        // in an object name stays as it is.
        for (const QString& bar : bars)
            needless << bar + QStringLiteral(" with content that fits %1x%2").arg(room.width()).arg(room.height());
    }
    return needless;
}

void expectNoNeedlessScrollBars(QWidget* root, const QString& where)
{
    for (const QString& problem : needlessScrollBars(root))
        ADD_FAILURE() << where.toStdString() << ": " << problem.toStdString();
}

bool cappedByScreen(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // As large as a window may be there: its frame fills the work area but
    // for the border it is kept off the area's edges.
    const QRect frame = window->frameGeometry();
    const QMargins margins(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(), 0, 0);
    const QRect room = placement::cornerArea(screen->availableGeometry(), margins);
    // One direction is enough: a window at full height but still narrow counts as capped.
    return frame.height() >= room.height() || frame.width() >= room.width();
}

QStringList barsSideBySide(QWidget* root)
{
    QStringList twice;
    const QStringList bars = shownScrollBars(root);
    for (const QString direction : {QStringLiteral("vertical"), QStringLiteral("horizontal")}) {
        const QStringList these = bars.filter(QLatin1Char(' ') + direction + QLatin1Char(' '));
        if (these.size() > 1)
            twice << QStringLiteral("%1 %2 scroll bars at once: %3").arg(these.size()).arg(direction, these.join(QStringLiteral("; ")));
    }
    return twice;
}

ScrollBarsSinceOpening::ScrollBarsSinceOpening(QWidget* window, const QString& where, QStringList byDesign)
    : m_window(window), m_where(where), m_byDesign(std::move(byDesign)), m_atOpening(shownScrollBars(window))
{
    for (const QString& problem : barsSideBySide(window))
        ADD_FAILURE() << where.toStdString() << ", at opening: " << problem.toStdString();
    // A capped window may scroll, so only the side-by-side check above applies to it.
    if (cappedByScreen(window))
        return;
    for (const QString& bar : m_atOpening) {
        if (areaByDesign(bar).isEmpty())
            ADD_FAILURE() << where.toStdString() << ": " << bar.toStdString() << " in a window the screen has room for";
    }
}

QString ScrollBarsSinceOpening::areaByDesign(const QString& bar) const
{
    const QString area = bar.section(QLatin1Char(':'), 0, 0);
    for (const QString& name : m_byDesign) {
        // The leading space makes the whole name count: "form" matches "QScrollArea form" but not
        // "QScrollArea longform".
        if (area.endsWith(QLatin1Char(' ') + name))
            return name;
    }
    return {};
}

void ScrollBarsSinceOpening::expectUnchanged(const QString& state) const
{
    if (!m_window) {
        ADD_FAILURE() << m_where.toStdString() << ", " << state.toStdString() << ": the window is gone";
        return;
    }
    const QStringList now = shownScrollBars(m_window);
    for (const QString& problem : barsSideBySide(m_window))
        ADD_FAILURE() << m_where.toStdString() << ", " << state.toStdString() << ": " << problem.toStdString();
    for (const QString& bar : now) {
        if (!m_atOpening.contains(bar))
            ADD_FAILURE() << m_where.toStdString() << ", " << state.toStdString() << ": " << bar.toStdString()
                          << " that was not there at opening";
    }
    for (const QString& bar : m_atOpening) {
        if (now.contains(bar))
            continue;
        const QString name = areaByDesign(bar);
        const auto* area = name.isEmpty() ? nullptr : m_window->findChild<QAbstractScrollArea*>(name);
        // A bar may go only with its area: the area must be one of m_byDesign, still exist below
        // the window and be hidden. An area that still shows, or was deleted, makes the loss a
        // failure.
        if (!area || area->isVisible())
            ADD_FAILURE() << m_where.toStdString() << ", " << state.toStdString() << ": " << bar.toStdString()
                          << " shown at opening is gone";
    }
}

} // namespace wisp::test
