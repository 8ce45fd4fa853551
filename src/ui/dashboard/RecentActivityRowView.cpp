/*
 * Draws one recent activity as a clickable row with a context menu. The constructor lays out two
 * lines of labels from a copy of the activity; afterwards setNow() changes the age, and the hover
 * flag changes the background. A left click, a key press on the focused row and the accessible
 * press action all end in clicked, which is passed on as activated with the activity attached. The
 * menu is built anew each time popUpMenu() runs, and its entries act on the archive path within
 * this class.
 */
#include "ui/dashboard/RecentActivityRowView.h"

#include "store/LanguageManager.h"
#include "ui/common/AccessibleFactories.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EncryptedBadge.h"
#include "ui/common/Fonts.h"
#include "ui/common/Pill.h"
#include "ui/common/RelativeTime.h"
#include "ui/common/RevealPlan.h"
#include "ui/common/TintedIcon.h"
#include "ui/common/Tints.h"
#include "ui/common/VersionPill.h"
#include "util/ByteCountFormatter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace wisp {

namespace {

// The row as assistive technology sees it: a button whose press shows the
// activity's place, as a click does, and whose menu is the one a right click
// opens.
class RecentActivityRowAccessible : public QAccessibleWidget {
public:
    explicit RecentActivityRowAccessible(RecentActivityRowView* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // A disabled row does not add its two own actions, in step with doAction(), which ignores
    // requests while it is disabled.
    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}
               + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        auto* row = static_cast<RecentActivityRowView*>(widget());
        if (!row->isEnabled())
            return;
        // click() takes the same route as a mouse click, so the activated signal follows. The menu
        // has no pointer position to go by here and opens at the row's centre.
        if (name == QAccessibleActionInterface::pressAction())
            row->click();
        else if (name == QAccessibleActionInterface::showMenuAction())
            row->popUpMenu(row->mapToGlobal(row->rect().center()));
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* recentActivityRowFactory(const QString& className, QObject* object)
{
    // Qt asks with the full class name, namespace included, so this text must change with the
    // class or its namespace. Returning null for anything else lets Qt try its other factories.
    if (className == QLatin1String("wisp::RecentActivityRowView") && object && object->isWidgetType())
        return new RecentActivityRowAccessible(static_cast<RecentActivityRowView*>(object));
    return nullptr;
}

// The kind symbol in a 24 px disc of its tint at 10 %.
class KindIcon : public QWidget {
public:
    KindIcon(const QString& symbol, Tint tint, QWidget* parent) : QWidget(parent), m_symbol(symbol), m_tint(tint)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is worked out at every paint, so a switch between light and dark needs no
        // handler here.
        const QColor ink = tintColor(m_tint, isDarkPalette(palette()));
        QColor disc = ink;
        disc.setAlphaF(0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(rect());
        // The 16 pixel symbol sits in the middle of the 24 pixel disc: (24 - 16) / 2 = 4 on each
        // side. The device pixel ratio is passed so the pixmap can be sharp on dense screens.
        p.drawPixmap(QRect(4, 4, 16, 16), Icons::pixmap(m_symbol, QSize(16, 16), ink, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    Tint m_tint;
};

QLabel* smallSecondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::system(11));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The outcome changes the symbol for a backup alone. A failed restore keeps the restore symbol and
// is told apart by the red from tintFor().
QString RecentActivityRowView::symbolFor(const RecentActivity& activity)
{
    switch (activity.type) {
    case RecentActivity::Type::backup:
        return activity.success ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
    case RecentActivity::Type::restore: return QStringLiteral("arrow.clockwise.circle.fill");
    case RecentActivity::Type::project: return QStringLiteral("folder.fill");
    case RecentActivity::Type::system: return QStringLiteral("gear.fill");
    }
    // Reached just for a value outside the enumeration, since each listed type returns above.
    return QString();
}

Tint RecentActivityRowView::tintFor(const RecentActivity& activity)
{
    switch (activity.type) {
    case RecentActivity::Type::backup: return activity.success ? Tint::Green : Tint::Red;
    case RecentActivity::Type::restore: return activity.success ? Tint::Blue : Tint::Red;
    case RecentActivity::Type::project: return Tint::Blue;
    case RecentActivity::Type::system: return Tint::Orange;
    }
    return Tint::Blue;
}

QString RecentActivityRowView::typeKey(const RecentActivity& activity)
{
    // Every type but backup gets the restore text. The model's fromActivity() produces no types
    // beyond these two.
    return activity.type == RecentActivity::Type::backup ? QStringLiteral("backup_type") : QStringLiteral("restore_type");
}

// The activity is copied, so the row stays valid when the model's histories are replaced. The
// revealer is kept by reference and must outlive the row.
RecentActivityRowView::RecentActivityRowView(const RecentActivity& activity, const QDateTime& now,
                                             FileRevealer& revealer, QWidget* parent)
    : QAbstractButton(parent), m_activity(activity), m_revealer(revealer)
{
    setObjectName(QStringLiteral("recentActivityRow"));
    // Before the first row is asked for.
    installAccessibleFactory(recentActivityRowFactory);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so a mouse click does not leave the focus
    // outline behind.
    setFocusPolicy(Qt::TabFocus);
    // A button takes at least the width its texts ask for; a row makes do
    // with its list's width (a long name is shortened, never widens it).
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Sends the row's whole activity along, so the receiver need not know which row was clicked.
    connect(this, &QAbstractButton::clicked, this, [this] { emit activated(m_activity); });
    setAccessibleName(m_activity.projectName + QStringLiteral(", ") + localized(typeKey(m_activity)));
    const Tint tint = tintFor(m_activity);

    auto* name = new ElidedLabel(m_activity.projectName, Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("activityProjectName"));
    name->setFont(Fonts::system(13, QFont::Medium));
    QPalette blue = name->palette();
    blue.setColor(QPalette::WindowText, tintColor(Tint::Blue, isDarkPalette(blue)));
    name->setPalette(blue);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(name, 1);
    if (m_activity.version && !m_activity.version->isEmpty())
        top->addWidget(new VersionPill(*m_activity.version, this));
    top->addStretch();
    // Starts empty; setNow() at the end of the constructor writes the first text.
    m_age = new Pill(QString(), Tint::Blue, this);
    m_age->setObjectName(QStringLiteral("activityAge"));
    m_age->setSecondaryText(true);
    m_age->setFillOpacity(0.08);
    m_age->setPadding(8, 2);
    auto* type = new Pill(localized(typeKey(m_activity)), tint, this);
    type->setObjectName(QStringLiteral("activityType"));
    type->setFillOpacity(0.15);
    type->setPadding(8, 2);
    top->addWidget(m_age);
    top->addWidget(type);

    auto* doc = new TintedIcon(QStringLiteral("doc"), QPalette::PlaceholderText, 11, this);
    auto* file = new ElidedLabel(m_activity.fileName, Qt::ElideMiddle, this);
    file->setObjectName(QStringLiteral("activityFileName"));
    file->setFont(Fonts::system(11));
    file->setForegroundRole(QPalette::PlaceholderText);
    // The label may shorten the name, so the tooltip gives the full archive path.
    file->setToolTip(m_activity.targetPath);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(doc);
    bottom->addWidget(file, 1);
    // A failed backup has no archive to name.
    doc->setVisible(!m_activity.fileName.isEmpty());
    file->setVisible(!m_activity.fileName.isEmpty());
    // With the file name hidden, nothing else in this line stretches; this keeps what follows at
    // the right-hand side, as in the other rows.
    if (m_activity.fileName.isEmpty())
        bottom->addStretch();
    if (m_activity.fileSize) {
        auto* size = smallSecondary(formatByteCountKBToGB(*m_activity.fileSize), this);
        size->setObjectName(QStringLiteral("activitySize"));
        bottom->addWidget(size);
    }
    if (m_activity.isEncrypted)
        bottom->addWidget(new EncryptedBadge(this));
    if (m_activity.description && !m_activity.description->isEmpty()) {
        auto* description = new Pill(*m_activity.description, Tint::Blue, this);
        description->setObjectName(QStringLiteral("activityDescription"));
        description->setTextStyle(Fonts::Style::Subheadline);
        // Limits a long description to 200 pixels, so it cannot push the file name out of the
        // line.
        description->setMaximumWidth(200);
        bottom->addWidget(description);
    }

    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addLayout(top);
    lines->addLayout(bottom);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(new KindIcon(symbolFor(m_activity), tint, this), 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    // Needs m_age to exist, so it cannot move above the creation of that pill.
    setNow(now);
}

void RecentActivityRowView::setNow(const QDateTime& now)
{
    const QString age = RelativeTime::pastText(m_activity.timestamp, now);
    // Most useful with the regular ticks: when the wording is the same as before, the pill is not
    // touched.
    if (m_age->text() != age)
        m_age->setText(age);
}

// The parent owns the menu; the row itself receives the actions. Without an archive path the three
// entries are still listed, but disabled.
QMenu* RecentActivityRowView::makeMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("recentActivityMenu"));
    const bool enabled = RecentActivitiesModel::hasArchive(m_activity);
    QAction* name = menu->addAction(localized(QStringLiteral("button_copy_file_name")), this,
                                    &RecentActivityRowView::copyFileName);
    QAction* path = menu->addAction(localized(QStringLiteral("button_copy_full_path")), this,
                                    &RecentActivityRowView::copyFullPath);
    QAction* folder = menu->addAction(localized(QStringLiteral("button_open_parent_folder")), this,
                                      &RecentActivityRowView::openParentFolder);
    for (QAction* action : {name, path, folder})
        action->setEnabled(enabled);
    name->setObjectName(QStringLiteral("copyFileName"));
    path->setObjectName(QStringLiteral("copyFullPath"));
    folder->setObjectName(QStringLiteral("openParentFolder"));
    return menu;
}

void RecentActivityRowView::copyFileName() const
{
    // The condition is tested again because a direct call does not pass through the menu's
    // disabled state. It leaves the clipboard as it was when there is no archive.
    if (RecentActivitiesModel::hasArchive(m_activity))
        QGuiApplication::clipboard()->setText(m_activity.fileName);
}

void RecentActivityRowView::copyFullPath() const
{
    if (RecentActivitiesModel::hasArchive(m_activity))
        QGuiApplication::clipboard()->setText(m_activity.targetPath);
}

void RecentActivityRowView::openParentFolder() const
{
    // Only a folder is opened: a file standing where the folder was is selected, never run.
    const QString folder = RecentActivitiesModel::archiveFolder(m_activity);
    if (!folder.isEmpty())
        revealInFileManager(m_revealer, folder, true);
}

void RecentActivityRowView::paintEvent(QPaintEvent*)
{
    // A row at rest draws no background. The labels are child widgets and paint themselves.
    if (!m_hovered && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = palette().color(QPalette::Highlight);
    QColor fill = highlight;
    fill.setAlphaF(0.30);
    QColor stroke = highlight;
    stroke.setAlphaF(0.50);
    p.setPen(QPen(stroke, 1));
    // Hover gives fill and outline, keyboard focus alone gives just the outline, so the two states
    // can be told apart.
    p.setBrush(m_hovered ? fill : Qt::transparent);
    // The half-pixel inset keeps the 1 pixel line inside the widget: for a width of 200 it runs
    // from 0.5 to 199.5 and so covers the pixels 0 to 199.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void RecentActivityRowView::enterEvent(QEnterEvent* event)
{
    // The flag is this class's own, so both enter and leave must ask for a repaint after changing
    // it.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RecentActivityRowView::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RecentActivityRowView::contextMenuEvent(QContextMenuEvent* event) { popUpMenu(event->globalPos()); }

void RecentActivityRowView::popUpMenu(const QPoint& globalPos)
{
    QMenu* menu = makeMenu(this);
    // A new menu is made at each call, so it has to delete itself on closing or they would pile up
    // as children of the row. If the row is deleted first, the open menu goes with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu takes the pointer: the row never hears it leave, so its
    // highlight goes when the menu does.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_hovered = false;
        update();
    });
    // Returns at once, unlike exec(), so the hide handler has to be connected before this call.
    menu->popup(globalPos);
}

} // namespace wisp
