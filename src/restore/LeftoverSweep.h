#pragma once

#include <functional>

namespace wisp {

// Leftovers of interrupted work that another subsystem knows how to find (the
// partial copies a cloud upload cut short), removed by the restore manager's
// start-up pass with its own, so that the user is told once. The shell
// installs the plan at start-up (app/LayerHooks); with none installed nothing
// more is swept.
class LeftoverSweep {
public:
    // Run on the worker: removes what it finds and returns how many went.
    using Sweep = std::function<int()>;
    // Run on the GUI thread when the pass starts: the sweep to run, or an
    // empty one when there is nothing to look at.
    using Plan = std::function<Sweep()>;

    // An empty plan uninstalls.
    static void install(Plan plan) { s_plan = std::move(plan); }
    // The installed plan's sweep; empty when none is installed.
    static Sweep plan() { return s_plan ? s_plan() : Sweep(); }

private:
    inline static Plan s_plan;
};

} // namespace wisp
