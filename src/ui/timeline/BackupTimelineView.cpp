/*
 * Keeps a list of backup records on screen in step with the backup manager, the project list and
 * the user's choices. Data flows one way: reload() copies from the managers into the model, and
 * render() writes the model to the widgets. Filter, sort and selection handlers change the model
 * and then call render(), without asking the managers again. Rows are made on demand by makeRow()
 * from m_shown, which therefore has to match the row count last given to m_rows. The preview and
 * delete windows can outlive this view, so their callbacks hold it through a QPointer.
 */
#include "ui/timeline/BackupTimelineView.h"

#include "app/ModalWindowController.h"
#include "backup/BackupManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/LazyRows.h"
#include "ui/common/TabHeader.h"
#include "ui/common/Tints.h"
#include "ui/timeline/ArchivePreviewModel.h"
#include "ui/timeline/ArchivePreviewView.h"
#include "ui/timeline/BackupTimelineDeleteConfirmation.h"
#include "ui/timeline/BackupTimelineFilterBar.h"
#include "ui/timeline/BackupTimelineRow.h"
#include "ui/timeline/BackupTimelineSelectionBar.h"
#include "util/Clock.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace wisp {

BackupTimelineView::BackupTimelineView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent)
    , m_backups(required(env.backupManager))
    , m_revealer(required(env.fileRevealer))
    , m_data(env.dataManager)
{
    setObjectName(QStringLiteral("backupTimelineView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new TabHeader(QStringLiteral("clock.badge.checkmark"), localized(QStringLiteral("timeline_title")),
                             localized(QStringLiteral("timeline_subtitle")), this);
    m_header->setSymbolTint(Tint::Green);
    m_header->setCounter(0, QStringLiteral("0"), localized(QStringLiteral("timeline_total_backups")), Tint::Blue);
    m_header->setCounter(1, QStringLiteral("0"), localized(QStringLiteral("timeline_successful")), Tint::Green);
    root->addWidget(m_header);
    m_filterBar = new BackupTimelineFilterBar(this);
    root->addWidget(m_filterBar);

    m_content = new QStackedWidget(this);
    m_emptyState = new EmptyState(QStringLiteral("clock.badge.xmark"), localized(QStringLiteral("timeline_no_backups")),
                                  localized(QStringLiteral("timeline_no_backups_subtitle")), m_content);
    m_content->addWidget(m_emptyState);

    m_listPage = new QWidget(m_content);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_scroll = new QScrollArea(m_listPage);
    m_scroll->setObjectName(QStringLiteral("timelineList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes through the rows' controls
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(m_scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(20, 16, 20, 16);
    m_rows = new LazyRows(rows);
    m_rows->setSpacing(8);
    // The factory has to be in place before the first reset of the rows, which the reload() at the
    // end of this constructor brings about.
    m_rows->setFactory([this](int index, QWidget* parent) { return makeRow(index, parent); });
    rowsLayout->addWidget(m_rows);
    // Takes the height left over, so that a short list stays at the top.
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    listLayout->addWidget(m_scroll, 1);
    m_selectionBar = new BackupTimelineSelectionBar(m_listPage);
    listLayout->addWidget(m_selectionBar);
    m_content->addWidget(m_listPage);
    root->addWidget(m_content, 1);

    connect(m_filterBar, &BackupTimelineFilterBar::projectChosen, this,
            [this](const BackupTimelineModel::ProjectChoice& choice) {
                m_model.setSelectedProject(choice);
                render();
            });
    connect(m_filterBar, &BackupTimelineFilterBar::successFilterChosen, this, [this](std::optional<bool> filter) {
        m_model.setSuccessFilter(filter);
        render();
    });
    connect(m_filterBar, &BackupTimelineFilterBar::sortOrderChosen, this, [this](TimelineSortOrder order) {
        m_model.setSortOrder(order);
        render();
    });
    connect(m_filterBar, &BackupTimelineFilterBar::selectAllClicked, this, [this] {
        m_model.toggleSelectAll();
        render();
    });
    connect(m_selectionBar, &BackupTimelineSelectionBar::deleteRequested, this,
            &BackupTimelineView::showDeleteConfirmation);

    connect(&m_backups, &BackupManager::backupHistoryChanged, this, &BackupTimelineView::reload);
    if (m_data)
        connect(m_data, &DataManager::projectsChanged, this, &BackupTimelineView::reload);
    // Comes last, because render() uses the header, filter bar, pages, rows and selection bar made
    // above.
    reload();
}

void BackupTimelineView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set before reload(): with unchanged records renderRows() would otherwise keep the old rows,
    // and with them the ages computed when they were made.
    m_agesStale = true;
    reload();
}

void BackupTimelineView::reload()
{
    m_model.setHistory(m_backups.backupHistory());
    QStringList names;
    if (m_data) {
        for (const ProjectPtr& project : m_data->projects())
            names.append(project->name.value_or(QString()));
    }
    m_model.setProjectNames(names);
    // Needs the new history and names in the model first, and runs before render() so that the
    // filter shown is one that has been checked.
    m_model.validateSelectedProject();
    render();
}

void BackupTimelineView::render()
{
    m_header->setCounterValue(0, QString::number(m_model.totalCount()));
    m_header->setCounterValue(1, QString::number(m_model.successfulCount()));
    m_filterBar->render(m_model);
    // Filtered once and used for both the rows and the choice of page, so the two cannot disagree.
    const QList<BackupRecord> rows = m_model.filteredBackups();
    renderRows(rows);
    m_content->setCurrentWidget(rows.isEmpty() ? m_emptyState : m_listPage);
    // The bar is part of the list page. When the filter leaves no rows, the empty state covers it,
    // even if records outside the filter are still selected.
    m_selectionBar->setVisible(!m_model.selection().isEmpty());
    m_selectionBar->setCount(int(m_model.selection().size()));
}

void BackupTimelineView::renderRows(const QList<BackupRecord>& rows)
{
    // The same records in the same order (a selection change): restyle only,
    // so the list keeps its place.
    if (m_agesStale || rows != m_shown) {
        // The flag is used up here, so one showing of the view forces one rebuild; later renders
        // compare the records again.
        m_agesStale = false;
        m_shown = rows;
        // One time for the whole list: a row made later, on scrolling, counts its age from the
        // same moment as its neighbours. Both m_shown and m_rowsNow are set before the reset,
        // because makeRow() reads them.
        m_rowsNow = Clock::now();
        m_rows->reset(int(m_shown.size()));
    }
    // Covers just the rows that exist so far; the others get their check mark in makeRow(). The
    // cast holds because the factory returns nothing but BackupTimelineRow.
    for (QWidget* made : m_rows->madeRows()) {
        auto* row = static_cast<BackupTimelineRow*>(made);
        row->setSelected(m_model.isSelected(row->record().id));
    }
}

QWidget* BackupTimelineView::makeRow(int index, QWidget* parent)
{
    // The index must lie within m_shown. The reference is valid only until m_shown is next
    // replaced, so the handlers below capture copies: the id for selection, the whole record for
    // the preview.
    const BackupRecord& record = m_shown.at(index);
    auto* row = new BackupTimelineRow(record, m_rowsNow, m_revealer, parent);
    const QUuid id = record.id;
    connect(row, &BackupTimelineRow::selectToggled, this, [this, id] {
        m_model.toggleSelected(id);
        render();
    });
    connect(row, &BackupTimelineRow::previewRequested, this, [this, record] { previewBackupRecord(record); });
    row->setSelected(m_model.isSelected(id));
    return row;
}

void BackupTimelineView::previewBackupRecord(const BackupRecord& record)
{
    // Remembered at the request, before anything is loaded, so it is set even when no window opens
    // for it.
    m_previewBackup = record;
    ArchivePreviewModel::load(record, this, [this](const ArchivePreviewModel& preview) {
        // While a preview window is open, a later preview leaves it as it is.
        if (!m_showingPreview)
            openPreview(preview);
    });
}

void BackupTimelineView::openPreview(const ArchivePreviewModel& preview)
{
    m_showingPreview = true;
    // The window may close after this view is gone; the pointer is null by then and the on-close
    // action does nothing.
    QPointer<BackupTimelineView> self(this);
    ModalWindowOptions options;
    options.title = localized(QStringLiteral("timeline_preview_title"));
    options.onClose = [self] {
        if (self)
            self->m_showingPreview = false;
    };
    options.width = ArchivePreviewView::windowWidth;
    options.height = ArchivePreviewView::windowHeight;
    ModalWindowController::shared().present(new ArchivePreviewView(preview), std::move(options));
}

void BackupTimelineView::showDeleteConfirmation()
{
    if (m_model.selection().isEmpty())
        return;
    auto* confirmation = new BackupTimelineDeleteConfirmation(int(m_model.selection().size()));
    QPointer<BackupTimelineView> self(this);
    // The confirmation is also the context of its own connections, so its buttons go on working if
    // this view is destroyed first.
    connect(confirmation, &BackupTimelineDeleteConfirmation::cancelRequested, confirmation,
            [confirmation] { ModalWindowHandle::forWidget(confirmation).close(); });
    // The ids go with the window: the tab may be rebuilt while it is open.
    BackupManager* backups = &m_backups;
    const QSet<QUuid> ids = m_model.selection();
    connect(confirmation, &BackupTimelineDeleteConfirmation::confirmRequested, confirmation,
            [self, backups, ids, confirmation] {
                // A living view deletes through its model and redraws at once. The ids copied at
                // opening serve only when the view is gone.
                if (self) {
                    self->m_model.deleteSelectedBackups(*backups);
                    self->render();
                } else {
                    BackupTimelineModel::deleteBackups(*backups, ids);
                }
                // Closing comes last, as the handler still needs the confirmation to find its
                // window.
                ModalWindowHandle::forWidget(confirmation).close();
            });
    ModalWindowOptions options;
    options.title = localized(QStringLiteral("timeline_delete_confirm_title"));
    options.width = BackupTimelineDeleteConfirmation::windowWidth;
    options.height = BackupTimelineDeleteConfirmation::windowHeight;
    ModalWindowController::shared().present(confirmation, std::move(options));
}

} // namespace wisp
