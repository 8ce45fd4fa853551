/*
 * Keeps one process-wide factory and the object it made, and answers with a do-nothing hand-off
 * while there is neither.
 */
#include "backup/CloudSyncHandOff.h"

namespace wisp {

namespace {

class NotConfiguredHandOff final : public CloudSyncHandOff {
public:
    bool isEnabled() const override { return false; }
    bool syncOnBackup() const override { return false; }
    void syncBackup(const BackupRecord&) override {}
};

struct Registration {
    CloudSyncHandOff::Factory factory;
    CloudSyncHandOff* made = nullptr;
};

Registration& registration()
{
    static Registration r;
    return r;
}

} // namespace

void CloudSyncHandOff::registerFactory(Factory factory)
{
    registration().factory = std::move(factory);
    // Forgetting the old object makes the next current() call ask the new factory.
    registration().made = nullptr;
}

CloudSyncHandOff& CloudSyncHandOff::current()
{
    static NotConfiguredHandOff notConfigured;
    Registration& r = registration();
    // A factory that returns null is asked again on the next call.
    if (!r.made && r.factory)
        r.made = r.factory();
    return r.made ? *r.made : notConfigured;
}

} // namespace wisp
