#pragma once

#include "ui/common/SettingsCard.h"


class QLabel;

namespace wisp {

class ScheduleManager;

// Whether automatic backups run, when the next one is due, and why a
// schedule would back nothing up. The next-backup line counts while shown.
class ScheduleStatusCard : public SettingsCard {
    Q_OBJECT
public:
    explicit ScheduleStatusCard(ScheduleManager& manager, QWidget* parent = nullptr);

    // Reads the scheduler again (every second while the card is shown, and
    // each time it shows again).
    void refresh();

private:
    ScheduleManager& m_manager;
    QLabel* m_dot = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_next = nullptr;
    QWidget* m_warnings = nullptr;
    QStringList m_shownWarnings;
};

} // namespace wisp
