/*
 * Builds the timeline's filter controls once and afterwards only refreshes them. User actions
 * leave as signals that carry typed values, and the model is never changed here. The owner is
 * expected to apply the choice and call render(), which copies the model's state back into the
 * controls. Both menus work by position, through m_choices and BackupTimelineModel::sortOrders(),
 * so the project menu has nothing to report before the first render(). arrange() runs after each
 * render and resize and decides between one line and a stack.
 */
#include "ui/timeline/BackupTimelineFilterBar.h"

#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/LabelledControl.h"
#include "ui/common/SegmentedButtons.h"
#include "ui/common/Tints.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>

namespace wisp {

namespace {

constexpr int kMarginX = 20;

// The fixed horizontal policy holds the label at its text's width, so spare room goes to the menu
// or the stretch beside it.
QLabel* headline(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(localized(key), parent);
    label->setFont(Fonts::font(Fonts::Style::Headline));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

constexpr int kProjectMenuMinimum = 260;
constexpr int kProjectMenuIdeal = 340;

// A menu named by `label`, `minimum` to `ideal` wide.
QComboBox* menu(QLabel* label, const QString& name, int minimum, int ideal, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    labelControl(label, box, name);
    box->setMinimumWidth(minimum);
    // Keeps the maximum from dropping below the minimum if a caller passes an ideal that is
    // smaller.
    box->setMaximumWidth(std::max(ideal, minimum));
    // The size hint does not follow the longest item, so one long project name cannot widen the
    // bar and Qt need not measure hundreds of entries. The width comes from the minimum and
    // maximum instead.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// Outcome filter <-> segment: all, successful only, failed only.
int segmentFor(std::optional<bool> filter) { return !filter ? 0 : (*filter ? 1 : 2); }
// Inverse of segmentFor(): segment 2 gives false, and false gives segment 2 again. An index
// outside 1 and 2, including -1, means no outcome filter.
std::optional<bool> filterFor(int segment)
{
    if (segment == 1)
        return true;
    if (segment == 2)
        return false;
    return std::nullopt;
}

} // namespace

// The fixed texts are looked up here, once. The project labels and the select-all text depend on
// the model and are left to render().
BackupTimelineFilterBar::BackupTimelineFilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timelineFilterBar"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kMarginX, 12, kMarginX, 12);
    root->setSpacing(12);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    QLabel* projectLabel = headline(QStringLiteral("timeline_select_project"), this);
    first->addWidget(projectLabel);
    m_projects = menu(projectLabel, QStringLiteral("projectMenu"), kProjectMenuMinimum, kProjectMenuIdeal, this);
    first->addWidget(m_projects);
    first->addStretch(1);
    root->addLayout(first);

    m_outcome = new SegmentedButtons(this);
    m_outcome->setObjectName(QStringLiteral("outcomeSwitch"));
    m_outcome->setAccessibleName(localized(QStringLiteral("timeline_filter_status")));
    m_outcome->setTexts({localized(QStringLiteral("timeline_all_status")),
                         localized(QStringLiteral("timeline_successful_only")),
                         localized(QStringLiteral("timeline_failed_only"))});

    // The sort menu, divider and select-all button sit in a widget of their own, so arrange() can
    // measure them with one size hint and move them as one block.
    m_sortGroup = new QWidget(this);
    auto* sortLayout = new QHBoxLayout(m_sortGroup);
    sortLayout->setContentsMargins(0, 0, 0, 0);
    sortLayout->setSpacing(12);
    QLabel* sortLabel = headline(QStringLiteral("timeline_sort_by"), m_sortGroup);
    sortLayout->addWidget(sortLabel);
    m_sort = menu(sortLabel, QStringLiteral("sortMenu"), 180, 220, m_sortGroup);
    // Items go in exactly as sortOrders() lists them, because both the handler below and render()
    // take a menu index as an index into that list.
    for (const TimelineSortOrder order : BackupTimelineModel::sortOrders())
        m_sort->addItem(BackupTimelineModel::displayName(order));
    sortLayout->addWidget(m_sort);
    auto* divider = new QFrame(m_sortGroup);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(18);
    sortLayout->addWidget(divider);
    m_selectAll = new QToolButton(m_sortGroup);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setAutoRaise(true);
    m_selectAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_selectAll->setCursor(Qt::PointingHandCursor);
    m_selectAll->setFont(Fonts::font(Fonts::Style::Body));
    QPalette blue = m_selectAll->palette();
    blue.setColor(QPalette::ButtonText, tintColor(Tint::Blue));
    m_selectAll->setPalette(blue);
    sortLayout->addWidget(m_selectAll);
    sortLayout->addStretch(1);

    // arrange() turns this layout's direction at run time. It has to start left to right with the
    // row spacing, matching m_oneRow's initial true, because arrange() does nothing while the
    // answer stays the same.
    m_secondLine = new QBoxLayout(QBoxLayout::LeftToRight);
    m_secondLine->setSpacing(BackupTimelineModel::filterRowSpacing);
    m_secondLine->addWidget(m_outcome);
    m_secondLine->addWidget(m_sortGroup, 1);
    root->addLayout(m_secondLine);

    // activated is sent for a user's pick only, not for setCurrentIndex(), so render() cannot echo
    // the model's own choice back as a new one. The range check also covers an index of -1.
    connect(m_projects, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_choices.size())
            emit projectChosen(m_choices[index]);
    });
    connect(m_outcome, &SegmentedButtons::currentIndexChanged, this,
            [this](int segment) { emit successFilterChosen(filterFor(segment)); });
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        const QList<TimelineSortOrder> orders = BackupTimelineModel::sortOrders();
        if (index >= 0 && index < orders.size())
            emit sortOrderChosen(orders[index]);
    });
    connect(m_selectAll, &QToolButton::clicked, this, &BackupTimelineFilterBar::selectAllClicked);
}

// Order matters here: the choices come first, then their labels, then the index into them, and
// arrange() last, once the texts that decide the widths are set. Each call also filters and sorts
// the history through allVisibleSelected(), so the cost grows with the history.
void BackupTimelineFilterBar::render(const BackupTimelineModel& model)
{
    // Clearing and refilling moves the current index several times, and those passing states are
    // kept from listeners.
    const QSignalBlocker blockProjects(m_projects);
    m_choices = model.projectOptions();
    QStringList labels;
    labels.reserve(m_choices.size());
    for (const auto& choice : std::as_const(m_choices))
        labels.append(model.optionLabel(choice));
    // Hundreds of projects: the menu is only refilled when its texts change.
    if (labels != m_labels) {
        m_labels = labels;
        m_projects->clear();
        m_projects->addItems(labels);
    }
    // The index is set on every render, since a refill resets it. With choices none, "A", "B", a
    // selected "B" gives 2, while a project not in the list gives -1, which becomes 0, all
    // projects.
    m_projects->setCurrentIndex(int(std::max<qsizetype>(0, m_choices.indexOf(model.selectedProject()))));
    // The row gives the menu no more than it asks for: it asks for the room
    // its choice needs ("All projects (10 backups)" is long in some
    // languages), up to the ideal width.
    QStyleOptionComboBox option;
    option.initFrom(m_projects);
    option.currentText = m_projects->currentText();
    const QFontMetrics metrics = m_projects->fontMetrics();
    // The style adds its frame and arrow to the bare text size, so the result is the full width
    // this choice needs on the current platform.
    const QSize whole = m_projects->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(metrics.horizontalAdvance(option.currentText), metrics.height()), m_projects);
    // A needed width of 200 gives 260, 300 stays 300, and 400 gives 340. The upper bound equals
    // the maximum set in the constructor, so the two limits cannot cross.
    m_projects->setMinimumWidth(std::clamp(whole.width(), kProjectMenuMinimum, kProjectMenuIdeal));

    m_outcome->setCurrentIndex(segmentFor(model.successFilter()));
    {
        const QSignalBlocker blockSort(m_sort);
        m_sort->setCurrentIndex(int(BackupTimelineModel::sortOrders().indexOf(model.sortOrder())));
    }

    // False for an empty list too, so the button then offers to select all.
    const bool all = model.allVisibleSelected();
    m_selectAll->setText(localized(all ? QStringLiteral("timeline_deselect_all") : QStringLiteral("timeline_select_all")));
    m_selectAll->setAccessibleName(m_selectAll->text());
    const int iconSize = Fonts::pixelSize(Fonts::Style::Body) + 2;
    m_selectAll->setIcon(Icons::icon(all ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                                     tintColor(Tint::Blue)));
    m_selectAll->setIconSize(QSize(iconSize, iconSize));
    // "Select all" and "Deselect all" differ in width, so the fit is checked again after the text
    // has changed.
    arrange();
}

void BackupTimelineFilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BackupTimelineFilterBar::arrange()
{
    // The root layout's side margins are not available to the controls: a bar 800 wide leaves 760.
    // With a switch of 300 and a sort group of 450, 300 + 16 + 450 = 766 does not fit, and the two
    // stack.
    const int available = width() - 2 * kMarginX;
    const bool oneRow = BackupTimelineModel::fitsOneRow(available, m_outcome->sizeHint().width(),
                                                        m_sortGroup->sizeHint().width());
    // Changing direction or spacing invalidates the layout, which can lead to another resize, so
    // an unchanged answer stops here.
    if (oneRow == m_oneRow)
        return;
    m_oneRow = oneRow;
    m_secondLine->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Stacked, the lines are 12 apart, the same as the root layout's spacing.
    m_secondLine->setSpacing(oneRow ? BackupTimelineModel::filterRowSpacing : 12);
}

void BackupTimelineFilterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // This is a copy of the palette's colour, so the transparency stays in this fill and child
    // widgets keep an opaque base.
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.5);
    p.fillRect(rect(), background);
}

} // namespace wisp
