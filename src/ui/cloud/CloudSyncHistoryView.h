#pragma once

#include "app/ModalWindowController.h"
#include "ui/common/ViewEnvironment.h"

#include <QUuid>
#include <QWidget>

class QListView;
class QPushButton;
class QStackedWidget;

namespace wisp {

class CloudSyncManager;
class FileRevealer;
class SyncHistoryListModel;

// The sync history window: every upload, newest first, in a list on the left
// and the selected one's details on the right; Clear History empties it. The
// list follows the engine as uploads arrive, keeping the selection.
class CloudSyncHistoryView : public QWidget, public ScrollingWindowContent {
    Q_OBJECT
public:
    // Uses env.cloudSyncManager, and env.fileRevealer for a record's file.
    explicit CloudSyncHistoryView(const ViewEnvironment& env, QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    SyncHistoryListModel* model() const { return m_model; }
    // The record whose details are shown (none: the placeholder).
    QUuid selectedRecordId() const { return m_selected; }
    // Selects the record with `id` when the list holds it.
    void selectRecord(const QUuid& id);

private:
    void showSelection();
    void render();

    CloudSyncManager& m_manager;
    FileRevealer& m_revealer;
    SyncHistoryListModel* m_model;
    QPushButton* m_clear;
    QStackedWidget* m_body;   // empty state or list and detail
    QListView* m_list;
    QStackedWidget* m_detail; // placeholder or the record's detail
    QUuid m_selected;
};

} // namespace wisp
