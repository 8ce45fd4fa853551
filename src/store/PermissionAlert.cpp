#include "store/PermissionAlert.h"

namespace wisp {

namespace {

PermissionAlert*& slot()
{
    static PermissionAlert* alert = nullptr;
    return alert;
}

} // namespace

PermissionAlert* PermissionAlert::installed() { return slot(); }

void PermissionAlert::install(PermissionAlert* alert) { slot() = alert; }

} // namespace wisp
