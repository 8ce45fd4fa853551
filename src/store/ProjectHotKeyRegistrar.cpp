/*
 * Resolves the registrar the project registry calls, falling back to a static one whose methods do
 * nothing.
 */
#include "store/ProjectHotKeyRegistrar.h"

namespace wisp {

namespace {

class NoHotKeys final : public ProjectHotKeyRegistrar {
public:
    void unregisterAllHotKeys() override {}
    void registerHotKey(const ProjectPtr&, const BackupConfiguration&) override {}
    void unregisterHotKey(const ProjectPtr&) override {}
};

std::function<ProjectHotKeyRegistrar*()>& provider()
{
    static std::function<ProjectHotKeyRegistrar*()> p;
    return p;
}

} // namespace

ProjectHotKeyRegistrar& ProjectHotKeyRegistrar::shared()
{
    static NoHotKeys none;
    // A provider may be set and still yield null; both cases end at the fallback, so callers can
    // use the reference unchecked.
    if (provider())
        if (ProjectHotKeyRegistrar* r = provider()())
            return *r;
    return none;
}

void ProjectHotKeyRegistrar::setSharedProvider(std::function<ProjectHotKeyRegistrar*()> p) { provider() = std::move(p); }

} // namespace wisp
