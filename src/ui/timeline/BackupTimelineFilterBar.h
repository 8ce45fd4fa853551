#pragma once

#include "ui/timeline/BackupTimelineModel.h"

#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QToolButton;

namespace wisp {

class SegmentedButtons;

// The timeline's filter bar: the project menu, the outcome switch, the sort
// menu and the select-all button. Shows the model's state and reports the
// user's choices; the outcome switch and the sort group share a line when
// they fit and stack otherwise.
class BackupTimelineFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit BackupTimelineFilterBar(QWidget* parent = nullptr);

    void render(const BackupTimelineModel& model);
    bool isOneRow() const { return m_oneRow; }

signals:
    void projectChosen(const BackupTimelineModel::ProjectChoice& choice);
    void successFilterChosen(std::optional<bool> filter);
    void sortOrderChosen(TimelineSortOrder order);
    void selectAllClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();

    QList<BackupTimelineModel::ProjectChoice> m_choices;
    QStringList m_labels; // the project menu's texts
    QComboBox* m_projects = nullptr;
    SegmentedButtons* m_outcome = nullptr;
    QWidget* m_sortGroup = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_selectAll = nullptr;
    QBoxLayout* m_secondLine = nullptr;
    bool m_oneRow = true;
};

} // namespace wisp
