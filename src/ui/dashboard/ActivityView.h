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
class LazyRows;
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
    // The rows made so far (those in and near the view), newest first; the
    // filters keep every one of them.
    QList<ActivityRowView*> rows() const;
    QList<ActivityRowView*> shownRows() const { return rows(); }

protected:
    void showEvent(QShowEvent* event) override; // fresh ages

private:
    void reload();      // managers -> model
    void applyFilters(); // bar -> model
    void render();      // model -> widgets
    void showMatchingRows();
    QWidget* makeRow(int index, QWidget* parent);
    void retry(const ActivityRecord& record);

    ViewEnvironment m_env;
    ActivityModel m_model;
    BackUpNow* m_backUpNow = nullptr;

    TabHeader* m_header = nullptr;
    ActivityFilterBar* m_filterBar = nullptr;
    ScrollPage* m_list = nullptr;
    LazyRows* m_rows = nullptr;
    QList<ActivityRecord> m_all;   // both histories, newest first
    QList<ActivityRecord> m_shown; // those the filters keep
    QDateTime m_rowsNow;
};

} // namespace wisp
