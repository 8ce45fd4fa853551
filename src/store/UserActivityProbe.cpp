#include "store/UserActivityProbe.h"

namespace wisp {

namespace {

class NoActivityWatch final : public UserActivityProbe {
public:
    void takeOverChecks() override {}
    bool checkUserActive() override { return false; }
};

std::function<UserActivityProbe*()>& provider()
{
    static std::function<UserActivityProbe*()> p;
    return p;
}

} // namespace

UserActivityProbe& UserActivityProbe::shared()
{
    static NoActivityWatch none;
    if (provider())
        if (UserActivityProbe* probe = provider()())
            return *probe;
    return none;
}

void UserActivityProbe::setSharedProvider(std::function<UserActivityProbe*()> p) { provider() = std::move(p); }

} // namespace wisp
