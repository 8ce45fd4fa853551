#pragma once

namespace wisp {

// The application as assistive technology sees it: its windows, as Qt has
// them, and each popup menu while it is open (the header's options, a row's
// menu, the tray's), which Qt leaves out, so that a screen reader walking the
// application finds the menu and its entries. Installed once, before the
// first window is shown.
void installApplicationAccessible();

} // namespace wisp
