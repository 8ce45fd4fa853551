#pragma once

namespace wisp {

// What the registry's activity tick needs of the keyboard, mouse and window
// watch, which sits above it. The shell installs one over the activity
// detector at start-up; until then the registry's calls go to a probe that
// watches nothing and never finds the user at work (folder changes alone
// then count as activity).
class UserActivityProbe {
public:
    virtual ~UserActivityProbe() = default;

    // Input is watched from now on, and the registry's tick runs the checks
    // (the watch's own periodic check stops).
    virtual void takeOverChecks() = 0;
    // Checks now (the only thing that ends a spell of activity) and tells
    // whether the user is at work.
    virtual bool checkUserActive() = 0;

    // The installed probe, or the one that finds nothing.
    static UserActivityProbe& shared();
    // Installs `probe` (not owned; null uninstalls).
    static void install(UserActivityProbe* probe);
};

} // namespace wisp
