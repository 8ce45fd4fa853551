#pragma once

class QMessageBox;

namespace wisp::test {

// Waits (up to 5 s) for a visible top-level message box and returns it; null
// when none shows.
QMessageBox* waitForShownMessageBox();

} // namespace wisp::test
