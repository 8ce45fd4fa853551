/*
 * Hands the registry the probe last installed through a plain pointer, or a static one that
 * reports no activity while that pointer is null.
 */
#include "store/UserActivityProbe.h"

namespace wisp {

namespace {

class NoActivityWatch final : public UserActivityProbe {
public:
    void takeOverChecks() override {}
    bool checkUserActive() override { return false; }
};

UserActivityProbe* g_installed = nullptr;

} // namespace

UserActivityProbe& UserActivityProbe::shared()
{
    static NoActivityWatch none;
    return g_installed ? *g_installed : none;
}

void UserActivityProbe::install(UserActivityProbe* probe) { g_installed = probe; }

} // namespace wisp
