#pragma once

#include "backup/BackupRecord.h"
#include "ui/common/Card.h"

#include <QDateTime>

class QAbstractButton;

namespace wisp {

class FileRevealer;

// One backup of the timeline: its check box, outcome, date and age, project,
// version, encryption, size, description or error, and the buttons that
// preview the archive and show it in the file manager. Reports the check box
// and the preview; changes nothing itself.
class BackupTimelineRow : public Card {
    Q_OBJECT
public:
    BackupTimelineRow(const BackupRecord& record, const QDateTime& now, FileRevealer& revealer,
                      QWidget* parent = nullptr);

    const BackupRecord& record() const { return m_record; }
    void setSelected(bool selected);

    // What the file-manager button shows: the archive, or the project folder
    // of a failed backup (which has no archive).
    static QString revealPath(const BackupRecord& record, bool* isFile);

signals:
    void selectToggled();
    void previewRequested();

private:
    QWidget* makeDetails(const QDateTime& now);

    BackupRecord m_record;
    FileRevealer& m_revealer;
    QAbstractButton* m_check = nullptr;
};

} // namespace wisp
