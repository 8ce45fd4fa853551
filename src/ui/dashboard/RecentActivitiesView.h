#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/dashboard/RecentActivitiesModel.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace wisp {

class RecentActivityRowView;

// The dashboard's card of the five newest backups and restores. Rebuilt when
// either history changes; the ages refresh every 30 s while shown.
class RecentActivitiesView : public QWidget {
    Q_OBJECT
public:
    explicit RecentActivitiesView(const ViewEnvironment& env, QWidget* parent = nullptr);

    QList<RecentActivityRowView*> rows() const { return m_rows; }
    // A row's click: the archive of a backup, the folder of a restore.
    void openActivityLocation(const RecentActivity& activity);

private:
    void reload();

    ViewEnvironment m_env;
    RecentActivitiesModel m_model;
    QVBoxLayout* m_list;
    QWidget* m_empty;
    QList<RecentActivityRowView*> m_rows;
};

} // namespace wisp
