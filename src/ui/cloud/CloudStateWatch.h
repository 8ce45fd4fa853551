#pragma once

#include <QObject>

#include <functional>

namespace wisp {

class CloudSyncManager;

// Calls `changed` whenever the engine publishes a change of what the status
// displays show (settings, status, run, progress, last sync, messages), for
// as long as `context` lives.
void watchCloudState(CloudSyncManager& manager, QObject* context, const std::function<void()>& changed);

} // namespace wisp
