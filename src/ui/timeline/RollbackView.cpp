/*
 * Builds the Restore tab and keeps it in step with the snapshot catalogue and the backup history.
 * A catalogue or project change runs reload(), which refills the model, corrects the choice and
 * draws picker, list and action bar again. A pick in the picker goes through choose() and redraws
 * the list alone, while selecting a row goes through select(), which keeps the rows and updates
 * their marks and the bar. Both ways to restore end in presentRestoreConfirmation(), which takes
 * the snapshot from the model's selection, so select() has to come first.
 */
#include "ui/timeline/RollbackView.h"

#include "backup/BackupManager.h"
#include "restore/RollbackManager.h"
#include "store/DataManager.h"
#include "store/LanguageManager.h"
#include "ui/common/EmptyState.h"
#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/LazyRows.h"
#include "ui/common/ScrollPage.h"
#include "ui/common/TabHeader.h"
#include "ui/common/TintButton.h"
#include "ui/common/Tints.h"
#include "app/ModalWindowController.h"
#include "ui/timeline/RestoreConfirmationView.h"
#include "ui/timeline/SnapshotRowView.h"
#include "util/DateTextFormatter.h"
#include "util/SafeFormatter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

namespace {

constexpr int maxPickerWidth = 300;

// The picker's band and the action bar: the control colour at half strength
// across the whole width.
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Read from the palette at each paint, so the band follows a change of the colour scheme
        // without any code of its own.
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.5f);
        QPainter(this).fillRect(rect(), fill);
    }
};

} // namespace

// Both managers are kept as references and used after construction, so they must outlive the view.
RollbackView::RollbackView(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent),
      m_rollback(required(env.rollbackManager)),
      m_backups(required(env.backupManager))
{
    setObjectName(QStringLiteral("rollbackView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new TabHeader(QStringLiteral("clock.arrow.circlepath"), localized(QStringLiteral("rollback_title")),
                                 localized(QStringLiteral("rollback_subtitle")), this);
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setAutoRaise(true);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setIconSize(QSize(18, 18));
    refresh->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), tintColor(Tint::Blue)));
    refresh->setToolTip(localized(QStringLiteral("rollback_refresh")));
    refresh->setAccessibleName(refresh->toolTip());
    connect(refresh, &QToolButton::clicked, &m_rollback, &RollbackManager::loadSnapshots);
    header->addTrailingWidget(refresh);
    column->addWidget(header);

    // Project picker
    auto* selection = new Band(this);
    auto* selectionRow = new QHBoxLayout(selection);
    selectionRow->setContentsMargins(20, 12, 20, 12);
    selectionRow->setSpacing(8);
    auto* pickerLabel = new QLabel(localized(QStringLiteral("rollback_select_project")), selection);
    pickerLabel->setFont(Fonts::font(Fonts::Style::Headline));
    m_picker = new QComboBox(selection);
    labelControl(pickerLabel, m_picker, QStringLiteral("projectPicker"));
    m_picker->setMaximumWidth(maxPickerWidth);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes from a user's pick and not from setCurrentIndex(), so renderPicker() does
    // not run back into choose().
    connect(m_picker, &QComboBox::activated, this, &RollbackView::choose);
    selectionRow->addWidget(pickerLabel);
    selectionRow->addWidget(m_picker);
    selectionRow->addStretch(1);
    column->addWidget(selection);

    // Snapshots, or the request to pick a project
    m_content = new QStackedWidget(this);
    m_noProject = new EmptyState(QStringLiteral("folder.badge.questionmark"),
                                 localized(QStringLiteral("rollback_no_projects")),
                                 localized(QStringLiteral("rollback_no_projects_subtitle")), m_content);
    m_noProject->setObjectName(QStringLiteral("noProjectState"));
    m_content->addWidget(m_noProject);

    m_listPage = new QWidget(m_content);
    auto* listPage = new QVBoxLayout(m_listPage);
    listPage->setContentsMargins(0, 0, 0, 0);
    listPage->setSpacing(0);
    auto* scroll = new ScrollPage(m_listPage);
    scroll->setObjectName(QStringLiteral("snapshotList"));
    scroll->setAccessibleName(localized(QStringLiteral("rollback_snapshot_list")));
    scroll->column()->setContentsMargins(20, 16, 20, 16);
    m_list = new LazyRows(scroll->body());
    m_list->setSpacing(8);
    m_list->setFactory([this](int index, QWidget* parent) { return makeRow(index, parent); });
    scroll->column()->addWidget(m_list);
    // Takes the spare height, so that a short list stays at the top of the page.
    scroll->column()->addStretch(1);
    listPage->addWidget(scroll, 1);

    m_actionBar = new Band(m_listPage);
    m_actionBar->setObjectName(QStringLiteral("snapshotActionBar"));
    auto* actionRow = new QHBoxLayout(m_actionBar);
    actionRow->setContentsMargins(20, 16, 20, 16);
    actionRow->setSpacing(12);
    m_selectedText = new QLabel(m_actionBar);
    m_selectedText->setObjectName(QStringLiteral("selectedSnapshotText"));
    m_selectedText->setFont(Fonts::font(Fonts::Style::Caption));
    m_selectedText->setForegroundRole(QPalette::PlaceholderText);
    auto* restore = new TintButton(localized(QStringLiteral("rollback_restore_to_timepoint")), Tint::Red,
                                   TintButton::Look::Filled, m_actionBar);
    restore->setObjectName(QStringLiteral("restoreSelectedButton"));
    restore->setTextStyle(Fonts::pixelSize(Fonts::Style::Caption));
    connect(restore, &QPushButton::clicked, this, &RollbackView::presentRestoreConfirmation);
    actionRow->addWidget(m_selectedText, 1);
    actionRow->addWidget(restore);
    listPage->addWidget(m_actionBar);
    m_content->addWidget(m_listPage);
    column->addWidget(m_content, 1);

    connect(&m_rollback, &RollbackManager::projectSnapshotsChanged, this, &RollbackView::reload);
    // The history decides nothing but the rows' password state, so the list alone is drawn again.
    // The table has to be refilled first, because makeRow() reads it.
    connect(&m_backups, &BackupManager::backupHistoryChanged, this, [this] {
        m_model.setHistory(m_backups.backupHistory());
        renderList();
    });
    // The signal tells of later changes only, so the table is filled once here, before reload()
    // below first draws the list.
    m_model.setHistory(m_backups.backupHistory());
    // The data manager is optional: without it the tab works, but a change of the projects alone
    // does not refresh the picker.
    if (env.dataManager)
        connect(env.dataManager, &DataManager::projectsChanged, this, &RollbackView::reload);
    reload();
}

void RollbackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rollback.loadSnapshots(); // republishes; reload() follows
}

void RollbackView::reload()
{
    m_model.setCatalogue(m_rollback.projectSnapshots(), m_rollback.getAvailableProjects());
    // Has to come between the new catalogue and the drawing: if the chosen project is no longer
    // offered, the choice falls back to all projects, and the picker and the list then agree on
    // it.
    m_model.validateChoice();
    render();
}

void RollbackView::render()
{
    renderPicker();
    renderList();
    renderActionBar();
}

void RollbackView::renderPicker()
{
    // Kept in the same order as the picker's entries, because choose() uses the picker's index to
    // look up the option.
    m_options = m_model.options();
    // Clearing and refilling move the current index; the block keeps these steps from going out as
    // signals of the picker.
    const QSignalBlocker block(m_picker);
    m_picker->clear();
    // Index 0 is the all-projects option, which stays current when no option equals the choice.
    int current = 0;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        m_picker->addItem(m_options[i].label);
        if (m_options[i].choice == m_model.choice())
            current = int(i);
    }
    m_picker->setCurrentIndex(current);

    // Wide enough for the widest entry (the style's own hint can fall a few
    // pixels short with full-width brackets), at most 300 px.
    QStyleOptionComboBox option;
    // Gives the option the picker's present rectangle. Its width less the edit field's is what the
    // frame and the arrow take, which is added to the text's width below.
    option.initFrom(m_picker);
    const QRect field =
        m_picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_picker);
    int widest = 0;
    for (const ProjectOption& entry : std::as_const(m_options))
        widest = std::max(widest, m_picker->fontMetrics().horizontalAdvance(entry.label));
    // With a widest label of 180 px and 25 px for frame and arrow, the minimum is 207 px; a label
    // of 290 px would need 317 and is held at 300, so the minimum never passes the maximum set in
    // the constructor.
    m_picker->setMinimumWidth(std::min(maxPickerWidth, widest + option.rect.width() - field.width() + 2));
}

void RollbackView::renderList()
{
    // Leaves m_shown and the rows as they were, since the page that holds them is hidden.
    if (m_model.asksForAProject()) {
        m_content->setCurrentWidget(m_noProject);
        return;
    }
    m_content->setCurrentWidget(m_listPage);
    // Replaced before the reset, because makeRow() looks up each row's snapshot in m_shown by its
    // index.
    m_shown = m_model.displayedSnapshots();
    m_list->reset(int(m_shown.size()));
}

QWidget* RollbackView::makeRow(int index, QWidget* parent)
{
    const ProjectSnapshot& snapshot = m_shown.at(index);
    auto* row = new SnapshotRowView(snapshot, m_model.isEncrypted(snapshot), m_model.isSelected(snapshot), parent);
    // The snapshot is captured as a copy: the reference above points into m_shown, which the next
    // renderList() replaces.
    connect(row, &SnapshotRowView::selectRequested, this, [this, snapshot] { select(snapshot); });
    connect(row, &SnapshotRowView::restoreRequested, this, [this, snapshot] {
        // Selecting comes first, as the confirmation opens for the model's selection and not for
        // the row that asked.
        select(snapshot);
        presentRestoreConfirmation();
    });
    return row;
}

void RollbackView::renderActionBar()
{
    const std::optional<ProjectSnapshot>& selected = m_model.selectedSnapshot();
    // Depends on the selection alone, which outlives a change of project, so the bar can name a
    // snapshot that the list does not show.
    m_actionBar->setVisible(selected.has_value());
    if (selected) {
        m_selectedText->setText(format(localized(QStringLiteral("rollback_selected")),
                                       DateTextFormatter::mediumDateShortTime(selected->timestamp)));
    }
}

void RollbackView::choose(int pickerIndex)
{
    // Guards the lookup below against an index of -1, which a combo box uses for no entry, and
    // against one past the options.
    if (pickerIndex < 0 || pickerIndex >= m_options.size())
        return;
    m_model.setChoice(m_options[pickerIndex].choice);
    // The picker already shows the user's pick and the selection is unchanged, so neither the
    // picker nor the action bar needs drawing.
    renderList();
}

void RollbackView::select(const ProjectSnapshot& snapshot)
{
    m_model.select(snapshot);
    // Marks the existing rows in place instead of resetting the list. A row made later gets its
    // mark in makeRow(), from the same isSelected().
    for (QWidget* made : m_list->madeRows()) {
        // The unchecked cast holds as long as makeRow(), the list's factory, creates nothing but
        // SnapshotRowView rows.
        auto* row = static_cast<SnapshotRowView*>(made);
        row->setSelected(m_model.isSelected(row->snapshot()));
    }
    renderActionBar();
}

void RollbackView::presentRestoreConfirmation()
{
    // A copy, so the snapshot handed to the window does not hang on the model's selection staying
    // the same meanwhile.
    const std::optional<ProjectSnapshot> snapshot = m_model.selectedSnapshot();
    if (!snapshot)
        return;
    // The password state comes from the history table, where an archive without a record counts as
    // not encrypted.
    RestoreConfirmationView::present(m_rollback, *snapshot, m_model.isEncrypted(*snapshot));
}

} // namespace wisp
