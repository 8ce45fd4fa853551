#pragma once

#include "ui/common/ViewEnvironment.h"
#include "ui/timeline/BackupTimelineModel.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace wisp {

class ArchivePreviewModel;
class BackupTimelineFilterBar;
class BackupTimelineRow;
class BackupTimelineSelectionBar;
class DataManager;
class FileRevealer;
class LazyRows;
class TabHeader;

// The Backup Timeline tab: every recorded backup, narrowed to a project and
// an outcome and sorted, with selection, deletion after a confirmation, and a
// preview of an archive's top-level names.
class BackupTimelineView : public QWidget {
    Q_OBJECT
public:
    explicit BackupTimelineView(const ViewEnvironment& env, QWidget* parent = nullptr);

    const BackupTimelineModel& model() const { return m_model; }
    // The preview window is open (set when it opens, cleared by its on-close
    // action).
    bool isShowingPreview() const { return m_showingPreview; }
    // The record of the last preview action.
    const std::optional<BackupRecord>& previewBackup() const { return m_previewBackup; }

    void previewBackupRecord(const BackupRecord& record);
    void showDeleteConfirmation();

protected:
    void showEvent(QShowEvent* event) override; // every opening: fresh ages, checked filter

private:
    void reload(); // managers -> model
    void render(); // model -> widgets
    void renderRows(const QList<BackupRecord>& rows);
    QWidget* makeRow(int index, QWidget* parent);
    void openPreview(const ArchivePreviewModel& preview);

    BackupManager& m_backups;
    FileRevealer& m_revealer;
    DataManager* m_data = nullptr;
    BackupTimelineModel m_model;
    std::optional<BackupRecord> m_previewBackup;
    bool m_showingPreview = false;
    // The rows' ages were computed before the view was last shown.
    bool m_agesStale = false;

    TabHeader* m_header = nullptr;
    BackupTimelineFilterBar* m_filterBar = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_listPage = nullptr;
    QScrollArea* m_scroll = nullptr;
    LazyRows* m_rows = nullptr;
    // The records the list shows, and the time their ages count from.
    QList<BackupRecord> m_shown;
    QDateTime m_rowsNow;
    BackupTimelineSelectionBar* m_selectionBar = nullptr;
};

} // namespace wisp
