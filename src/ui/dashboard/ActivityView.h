#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/dashboard/ActivityModel.h"

#include <QWidget>

class QVBoxLayout;

namespace wisp {

class ActivityFilterBar;
class ActivityRowView;
class BackUpNow;
class BackupStarter;
class ScrollPage;
class TabHeader;

// The Activity tab: every backup and restore, newest first, with the two
// totals, the search field and the four menus above the list.
class ActivityView : public QWidget {
    Q_OBJECT
public:
    // `starter`: who Retry's backups go to (tests); the engine by default.
    explicit ActivityView(const ViewEnvironment& env, QWidget* parent = nullptr, BackupStarter* starter = nullptr);

    const ActivityModel& model() const { return m_model; }
    TabHeader* header() const { return m_header; }
    ActivityFilterBar* filterBar() const { return m_filterBar; }
    ScrollPage* list() const { return m_list; }
    // Every record's row, newest first, and those the filters keep.
    QList<ActivityRowView*> rows() const;
    QList<ActivityRowView*> shownRows() const;

protected:
    void showEvent(QShowEvent* event) override; // fresh ages

private:
    void reload();      // managers -> model
    void applyFilters(); // bar -> model
    void render();      // model -> widgets
    void showMatchingRows();
    void retry(const ActivityRecord& record);

    ViewEnvironment m_env;
    ActivityModel m_model;
    BackUpNow* m_backUpNow = nullptr;

    TabHeader* m_header = nullptr;
    ActivityFilterBar* m_filterBar = nullptr;
    ScrollPage* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace wisp
