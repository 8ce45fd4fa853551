#pragma once

#include "ui/common/Card.h"
#include "ui/common/Tints.h"
#include "ui/dashboard/ActivityRecord.h"

class QLabel;

namespace wisp {

class FileRevealer;

class TintButton;

// One backup or restore of the Activity tab: what happened to which project,
// with which archive, when, how large and why it failed; "Show in folder"
// for every record and, for a failed backup of a registered project, Retry.
class ActivityRowView : public Card {
    Q_OBJECT
public:
    // `canRetry`: a registered project matches the failed backup.
    ActivityRowView(const ActivityRecord& record, bool canRetry, const QDateTime& now, FileRevealer& revealer,
                    QWidget* parent = nullptr);

    const ActivityRecord& record() const { return m_record; }

    // Shows the archive, or the project folder, in the file manager (in a
    // later event-loop turn).
    void showInFolder();

    TintButton* showInFolderButton() const { return m_showInFolder; }
    TintButton* retryButton() const { return m_retry; } // null when not offered

signals:
    void retryRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyInks();
    QWidget* buildDetails(const QDateTime& now);
    QWidget* buildTitleLine();

    ActivityRecord m_record;
    FileRevealer& m_revealer;
    TintButton* m_showInFolder = nullptr;
    TintButton* m_retry = nullptr;
    QList<QPair<QWidget*, Tint>> m_inked;
};

} // namespace wisp
