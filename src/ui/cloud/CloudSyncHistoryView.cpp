/*
 * Shows the manager's sync history through a list model, with a detail page beside the list.
 * Choosing a row leads to showSelection(), which stores the record's id in m_selected and rebuilds
 * the detail page. That id outlasts a model reset, which clears the list's own selection, and is
 * used to select the same record again. Changes to the history come back as model signals, on
 * which render() switches between the empty state and the list. Both stacks are addressed by page
 * number, so the order in which their pages are added matters.
 */
#include "ui/cloud/CloudSyncHistoryView.h"

#include "app/ModalWindowController.h"
#include "cloud/CloudSyncManager.h"
#include "store/LanguageManager.h"
#include "ui/cloud/CloudSyncRecordDelegate.h"
#include "ui/cloud/CloudSyncRecordDetailView.h"
#include "ui/cloud/SyncHistoryListModel.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Fonts.h"
#include "ui/common/Ticker.h"
#include "ui/common/TintButton.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/TintedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The frame's shadow stays plain, so the line is drawn in the foreground colour, here the
// palette's Mid, and follows a palette change.
QFrame* divider(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

CloudSyncHistoryView::CloudSyncHistoryView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), m_manager(required(env.cloudSyncManager)), m_revealer(required(env.fileRevealer)),
      m_model(new SyncHistoryListModel(m_manager, this))
{
    setObjectName(QStringLiteral("cloudSyncHistoryView"));
    setMinimumSize(800, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    // A plain child widget does not paint its background role unless this is on; without it the
    // header would show the window's colour.
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(localized(QStringLiteral("cloud_sync_sync_history")), header);
    title->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    m_clear = new QPushButton(localized(QStringLiteral("cloud_sync_clear_history")), header);
    m_clear->setObjectName(QStringLiteral("clearHistoryButton"));
    m_clear->setAccessibleName(m_clear->text());
    auto* close = new TintButton(localized(QStringLiteral("button_cancel")), Tint::Blue, TintButton::Look::Filled, header);
    close->setObjectName(QStringLiteral("closeHistoryButton"));
    close->setAccessibleName(close->text());
    close->setTextStyle(Fonts::pixelSize(Fonts::Style::Body), QFont::Medium);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(m_clear);
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(divider(QFrame::HLine, this));

    // Page 0 is the empty state and page 1 the list with its detail; render() picks them by these
    // numbers.
    m_body = new QStackedWidget(this);
    auto* empty = new EmptyState(QStringLiteral("icloud.slash"), localized(QStringLiteral("cloud_sync_no_history")),
                                 localized(QStringLiteral("cloud_sync_no_history_description")), m_body);
    empty->setObjectName(QStringLiteral("historyEmptyState"));
    m_body->addWidget(empty);

    auto* split = new QWidget(m_body);
    auto* splitRow = new QHBoxLayout(split);
    splitRow->setContentsMargins(0, 0, 0, 0);
    splitRow->setSpacing(0);
    auto* pane = new QWidget(split);
    pane->setFixedWidth(300);
    auto* paneColumn = new QVBoxLayout(pane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    auto* records = new QLabel(localized(QStringLiteral("sync_records")), pane);
    records->setFont(Fonts::font(Fonts::Style::Headline));
    records->setContentsMargins(16, 12, 16, 8);
    paneColumn->addWidget(records);
    m_list = new QListView(pane);
    m_list->setObjectName(QStringLiteral("syncHistoryList"));
    m_list->setAccessibleName(records->text());
    m_list->setFrameShape(QFrame::NoFrame);
    // This gives the list its selection model, so the connections to selectionModel() further down
    // must come after it. Setting another model later would leave them on the old selection model.
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; the list as parent is what deletes it.
    m_list->setItemDelegate(new CloudSyncRecordDelegate(*m_model, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows may differ in height. With uniform sizes the list would measure one row and use its
    // height for the others.
    m_list->setUniformItemSizes(false);
    paneColumn->addWidget(m_list);
    splitRow->addWidget(pane);
    splitRow->addWidget(divider(QFrame::VLine, split));

    // Page 0 is the placeholder and is never removed, so a count above 1 means a record's detail
    // is open.
    m_detail = new QStackedWidget(split);
    auto* placeholder = new QWidget(m_detail);
    placeholder->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* placeholderColumn = new QVBoxLayout(placeholder);
    placeholderColumn->addStretch(1);
    placeholderColumn->addWidget(new TintedIcon(QStringLiteral("info.circle"), QPalette::PlaceholderText, 32, placeholder),
                                 0, Qt::AlignHCenter);
    auto* pick = new TintedLabel(localized(QStringLiteral("select_record_to_view_details")), std::nullopt,
                                 Fonts::Style::Headline, placeholder);
    pick->setFont(Fonts::font(Fonts::Style::Headline));
    pick->setAlignment(Qt::AlignHCenter);
    pick->setWordWrap(true);
    placeholderColumn->addWidget(pick);
    placeholderColumn->addStretch(1);
    m_detail->addWidget(placeholder);
    splitRow->addWidget(m_detail, 1);
    m_body->addWidget(split);
    column->addWidget(m_body, 1);

    // The list is not touched here: the model's signals report the emptied history and render()
    // follows.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_manager.clearSyncHistory(); });
    connect(close, &QPushButton::clicked, this, [this] { ModalWindowHandle::forWidget(this).close(); });
    // Choosing a row can send both signals. showSelection() reads the selection itself rather than
    // their arguments, and the second call finds the same record and returns without a rebuild.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &CloudSyncHistoryView::showSelection);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CloudSyncHistoryView::showSelection);
    // Connected after setModel(), so the list's own handling of the reset, which drops the
    // selection, has run by now. In the opposite order the selection restored here would be lost
    // again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset keeps the record that was selected, if it is still there.
        const int row = m_model->rowOf(m_selected);
        if (row >= 0)
            m_list->setCurrentIndex(m_model->index(row));
        render();
    });
    // Inserted rows need no reselecting, because the selection model moves with its rows: if row 0
    // is selected and a new upload enters above it, the selection is on row 1.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CloudSyncHistoryView::render);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CloudSyncHistoryView::render);
    // Repainting the viewport leaves the model, the selection and the scroll position as they are.
    new Ticker(m_list, 30'000, [this] { m_list->viewport()->update(); }); // the rows' ages
    render();
}

// A null id is not looked up, and an id the list lacks leaves the selection unchanged. Otherwise
// the new current row brings up the details through showSelection().
void CloudSyncHistoryView::selectRecord(const QUuid& id)
{
    const int row = id.isNull() ? -1 : m_model->rowOf(id);
    if (row >= 0)
        m_list->setCurrentIndex(m_model->index(row));
}

void CloudSyncHistoryView::showSelection()
{
    const QModelIndexList chosen = m_list->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        // The list is cleared or reset: the detail stays as it was.
        return;
    }
    const CloudSyncRecord& record = m_model->record(chosen.first().row());
    // Also the case after a reset has restored the selection: the open detail page is kept instead
    // of being built anew. The count check lets a first detail be built whatever m_selected holds.
    if (record.id == m_selected && m_detail->count() > 1)
        return;
    m_selected = record.id;
    // Removes pages down to the placeholder, so the new detail always lands on page 1, the index
    // set below.
    while (m_detail->count() > 1) {
        QWidget* old = m_detail->widget(1);
        m_detail->removeWidget(old);
        delete old; // the selection model, not the old detail, sent this

    }
    m_detail->addWidget(new CloudSyncRecordDetailView(record, m_revealer, m_detail));
    m_detail->setCurrentIndex(1);
}

// Changes just the Clear button and the page shown. The detail and m_selected are left alone, even
// when the history is empty.
void CloudSyncHistoryView::render()
{
    const bool empty = m_model->rowCount() == 0;
    m_clear->setEnabled(!empty);
    m_body->setCurrentIndex(empty ? 0 : 1);
}

} // namespace wisp
