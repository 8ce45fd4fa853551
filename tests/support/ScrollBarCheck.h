#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace wisp::test {

// The scroll bars shown in `root` (its visible scroll areas and lists), one
// line each naming the area and the bar's direction: for a window that must
// show everything without scrolling.
QStringList shownScrollBars(QWidget* root);

// The scroll bars shown in `root` although there is nothing to scroll: the
// content of the area would fit whole in it without any bar (a bar kept on by
// its area, or one that came with a content asking for more room than it
// needs). One line each.
QStringList needlessScrollBars(QWidget* root);

// Each of needlessScrollBars a test failure naming `where`.
void expectNoNeedlessScrollBars(QWidget* root, const QString& where);

// More than one scroll bar of a direction shown at once in `root` (two
// areas, one inside the other, scrolling the same way side by side): one
// line for each direction that has them.
QStringList barsSideBySide(QWidget* root);

// Whether the screen's available area holds `window` only at a height (or a
// width) it was cut down to: its frame fills the area that way.
bool cappedByScreen(const QWidget* window);

// Holds a window to the scroll bars it showed as it opened: none where the
// screen has room for it, else the ones its content scrolls with from the
// start, never two of one direction at once. A state that adds or drops a
// bar is a failure. The scroll areas
// named (object names) in `byDesign` scroll whatever the screen (a long form,
// a grid of more rows than it shows): their bars may show at opening, and
// they may go with their area when a state hides it. The window is held by
// a guarded pointer: one the product closed (and let go) in the meantime is
// a failure, never a read of freed memory.
class ScrollBarsSinceOpening {
public:
    ScrollBarsSinceOpening(QWidget* window, const QString& where, QStringList byDesign = {});

    // A test failure for each bar `window` shows now that it did not show at
    // opening, and each it showed then and shows no more, naming `state`.
    void expectUnchanged(const QString& state) const;
    const QStringList& atOpening() const { return m_atOpening; }

private:
    // The object name of one of `byDesign` when `bar` belongs to its area.
    QString areaByDesign(const QString& bar) const;

    QPointer<QWidget> m_window;
    QString m_where;
    QStringList m_byDesign;
    QStringList m_atOpening;
};

} // namespace wisp::test
