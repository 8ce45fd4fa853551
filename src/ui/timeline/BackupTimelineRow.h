#pragma once

#include "backup/BackupRecord.h"

#include <QDateTime>
#include <QWidget>

class QToolButton;

namespace wisp {

// One backup of the timeline: its check box, outcome, date and age, project,
// version, encryption, size, description or error, and the buttons that
// preview the archive and show it in the file manager. Reports the check box
// and the preview; changes nothing itself.
class BackupTimelineRow : public QWidget {
    Q_OBJECT
public:
    BackupTimelineRow(const BackupRecord& record, const QDateTime& now, QWidget* parent = nullptr);

    const BackupRecord& record() const { return m_record; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // What the Finder button reveals: the archive, or the project folder of a
    // failed backup.
    static QString revealPath(const BackupRecord& record, bool* isFile = nullptr);

signals:
    void selectToggled();
    void previewRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const QDateTime& now);
    void showInFileManager() const;

    BackupRecord m_record;
    bool m_selected = false;
    QToolButton* m_check = nullptr;
};

} // namespace wisp
