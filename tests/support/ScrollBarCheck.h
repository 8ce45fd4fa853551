#pragma once

#include <QString>
#include <QStringList>

class QWidget;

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

} // namespace wisp::test
