/*
 * Holds one plan for the process, empty until install() replaces it; plan() calls it to get the
 * sweep.
 */
#include "restore/LeftoverSweep.h"

namespace wisp {

namespace {

LeftoverSweep::Plan& installed()
{
    static LeftoverSweep::Plan plan;
    return plan;
}

} // namespace

void LeftoverSweep::install(Plan plan)
{
    installed() = std::move(plan);
}

LeftoverSweep::Sweep LeftoverSweep::plan()
{
    return installed() ? installed()() : Sweep();
}

} // namespace wisp
