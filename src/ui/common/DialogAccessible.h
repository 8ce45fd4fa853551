#pragma once

namespace wisp {

// Windows of ours that assistive technology is to see as dialogs, named by
// their titles, where Qt sees a plain widget (which reaches the bus as a
// nameless "filler"): a secondary window, the description prompt. Each class
// (its meta-object name, "wisp::SecondaryWindow") is named once, before its
// first window is asked for.
void treatAsDialog(const char* className);

} // namespace wisp
