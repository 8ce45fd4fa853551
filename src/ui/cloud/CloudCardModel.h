#pragma once

#include "ui/cloud/CloudStatusModel.h"

namespace wisp {

// What the dashboard's cloud card shows in its three states: sync off (two
// notes, no buttons), on, and on while a run lasts (progress between the
// status and the buttons).
class CloudCardModel {
public:
    explicit CloudCardModel(CloudSyncState state) : m_state(std::move(state)) {}

    Tint headerTint() const { return CloudStatusModel::statusTint(m_state.status); }
    bool showsConfigure() const { return m_state.isEnabled; }
    bool showsDisabledNote() const { return !m_state.isEnabled; }
    bool showsStatus() const { return m_state.isEnabled; }
    bool showsLastSync() const { return m_state.isEnabled && m_state.lastSyncDate.has_value(); }
    // Also for an empty message: the row's symbol says something went wrong.
    bool showsError() const { return m_state.isEnabled && m_state.errorMessage.has_value(); }
    std::optional<QString> outcomeLine() const;
    bool showsProgress() const { return m_state.isEnabled && m_state.isSyncing; }
    bool showsButtons() const { return m_state.isEnabled; }
    bool syncNowEnabled() const { return m_state.isEnabled && !m_state.isSyncing; }
    QString percentText() const { return CloudStatusModel::percentText(m_state.progress); }

private:
    CloudSyncState m_state;
};

} // namespace wisp
