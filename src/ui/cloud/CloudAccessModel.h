#pragma once

#include "ui/cloud/CloudStatusModel.h"

#include <QObject>

namespace wisp {

class CloudSyncManager;

// Whether the configured drive is signed in (for iCloud Drive: whether its
// folder can be used, and why not), kept between checks so that drawing never
// touches the disk. Checked again when the cloud settings or the iCloud Drive
// folder change and whenever a view asks (after a sign-in, when a tab is
// shown). The check creates nothing.
class CloudAccessModel : public QObject {
    Q_OBJECT
public:
    explicit CloudAccessModel(CloudSyncManager& manager, QObject* parent = nullptr);

    const CloudAccess& access() const { return m_access; }
    bool isSignedIn() const { return m_access.signedIn; }

    // Checks again; changed() when the outcome differs.
    void refresh();

signals:
    void changed();

private:
    CloudSyncManager& m_manager;
    CloudAccess m_access;
};

} // namespace wisp
