/*
 * Keeps one process-wide alert pointer, null at first, which install() replaces without deleting.
 */
#include "store/PermissionAlert.h"

namespace wisp {

namespace {

PermissionAlert* g_installed = nullptr;

} // namespace

PermissionAlert* PermissionAlert::installed() { return g_installed; }

void PermissionAlert::install(PermissionAlert* alert) { g_installed = alert; }

} // namespace wisp
