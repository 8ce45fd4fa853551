#pragma once

#include "ui/dashboard/ActivityRecord.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace wisp {

// One backup or restore of the Activity tab: what happened to which project,
// with which archive, when, how large and why it failed; "Show in folder"
// for every record and, for a failed backup of a registered project, Retry.
class ActivityRowView : public QWidget {
    Q_OBJECT
public:
    // `canRetry`: a registered project matches the failed backup.
    ActivityRowView(const ActivityRecord& record, bool canRetry, const QDateTime& now, QWidget* parent = nullptr);

    const ActivityRecord& record() const { return m_record; }
    bool isHovered() const { return m_hovered; }
    // The age text measured at `now`.
    void refreshAge(const QDateTime& now);

    // Shows the archive, or the project folder, in the file manager (in a
    // later event-loop turn).
    void showInFolder();

signals:
    void retryRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildDetails(const QDateTime& now);
    QWidget* buildTitleLine();
    void setHovered(bool hovered);

    ActivityRecord m_record;
    bool m_hovered = false;
    QPushButton* m_showInFolder = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_age = nullptr;
};

} // namespace wisp
