#pragma once

namespace wisp {

// Scroll areas as assistive technology sees them: the viewport and the scroll
// bars that exist, each asked for by index. A screen reader can ask for a
// child by an index it counted before a scroll bar went; Qt's own interface
// reads past its list then and the program crashes, this one answers with
// nothing. Installed once, before the first window is shown.
void installScrollAreaAccessible();

} // namespace wisp
