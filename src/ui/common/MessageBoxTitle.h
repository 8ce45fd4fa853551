#pragma once

class QMessageBox;

namespace wisp {

// An alert's title bar holds its title, the program's name after it
// ("Could Not Save Project — Wisp Backup") and the window buttons; a message
// box sizes itself to its texts only, so a short message left the title cut
// in the middle. Makes `box` at least as wide as its title bar needs (set
// the window title first; the screen's room still caps it).
void fitTitle(QMessageBox& box);
// The width fitTitle makes room for.
int titleBarWidth(const QMessageBox& box);

} // namespace wisp
