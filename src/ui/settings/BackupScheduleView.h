#pragma once

#include "ui/common/ViewEnvironment.h"

#include <QWidget>

namespace wisp {

class DataManager;
class ScheduleManager;

// The Schedule tab: the status card, then the cards that edit the one
// global schedule. Every change is stored as it is made.
class BackupScheduleView : public QWidget {
    Q_OBJECT
public:
    explicit BackupScheduleView(const ViewEnvironment& env, QWidget* parent = nullptr);

private:
    void swapTimingCard();

    ScheduleManager& m_manager;
    QWidget* m_timeCard = nullptr;
    QWidget* m_activityCard = nullptr;
};

} // namespace wisp
