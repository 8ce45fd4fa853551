#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QWidget>

namespace wisp {

class CloudAccessModel;
class CloudSyncManager;
class ScrollPage;

// The Cloud Sync tab: its header, the status overview, the quick actions, the
// settings summary and the newest uploads, in one scrolling column. It opens
// the settings, sign-in and history windows the sections ask for.
class CloudSyncView : public QWidget {
    Q_OBJECT
public:
    explicit CloudSyncView(const ViewEnvironment& env, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override; // the drive's sign-in is checked again

private:
    ViewEnvironment m_env;
    CloudSyncManager& m_manager;
    CloudAccessModel* m_access;
    ScrollPage* m_page;
};

} // namespace wisp
