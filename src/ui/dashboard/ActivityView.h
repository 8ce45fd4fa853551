#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/dashboard/ActivityModel.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace wisp {

class ActivityFilterBar;
class ActivityRowView;

// The Activity tab: every backup and restore, newest first, with the two
// totals, the search field and the four menus above the list.
class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(const ViewEnvironment& env, QWidget* parent = nullptr);

    const ActivityModel& model() const { return m_model; }
    ActivityFilterBar* filterBar() const { return m_filterBar; }
    QScrollArea* list() const { return m_scroll; }
    // Every record's row, newest first, and those the filters keep.
    QList<ActivityRowView*> rows() const;
    QList<ActivityRowView*> shownRows() const;

protected:
    void showEvent(QShowEvent* event) override; // fresh ages, back to the top

private:
    void reload(); // managers -> model
    void applyFilters(); // bar -> model
    void render(); // model -> widgets
    void showMatchingRows();
    void retry(const ActivityRecord& record);

    DataManager* m_data = nullptr;
    BackupManager* m_backups = nullptr;
    RollbackManager* m_restores = nullptr;
    ActivityModel m_model;

    QLabel* m_total = nullptr;
    QLabel* m_successful = nullptr;
    ActivityFilterBar* m_filterBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace wisp
