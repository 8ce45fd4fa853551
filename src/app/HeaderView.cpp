/*
 * Lays out the strip at the top of the popover and keeps its texts, fonts and icons current. The
 * constructor only builds the widgets; what they show is filled in by retranslate(), which runs
 * once at the end of construction and again whenever the app state announces a change. The count
 * badge holds no number of its own: its text is asked from the caller's function at each refresh.
 * A palette change renews the icons alone.
 */
#include "app/HeaderView.h"

#include "app/AppState.h"
#include "app/HeaderMenu.h"
#include "store/LanguageManager.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace wisp {

// The count function is kept and called at each refresh, so whatever it captures must live as long
// as this view. Both `appState` and `menu` may be null: the header then has no automatic refresh,
// or an empty options menu.
HeaderView::HeaderView(AppState* appState, HeaderMenu* menu, std::function<QString()> projectsCountText,
                       QWidget* parent)
    : QWidget(parent)
    , m_countText(std::move(projectsCountText))
{
    setObjectName(QStringLiteral("headerView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(8);

    // Brand group.
    auto* brand = new QHBoxLayout();
    brand->setSpacing(8);
    m_brand = new QLabel(this);
    m_brand->setFixedSize(30, 30);
    brand->addWidget(m_brand, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    m_subtitle = new QLabel(this);
    m_subtitle->setFont(Fonts::font(Fonts::Style::Caption));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(m_name);
    names->addWidget(m_subtitle);
    brand->addLayout(names);
    row->addLayout(brand);

    // The stretch takes all spare width, which keeps the brand at the left edge and the badge and
    // button at the right however wide the popover gets.
    row->addStretch(1);

    // Right group: projects badge and the options menu.
    auto* right = new QHBoxLayout();
    right->setSpacing(16);
    auto* badge = new QHBoxLayout();
    badge->setSpacing(6);
    m_folderIcon = new QLabel(this);
    m_folderIcon->setFixedSize(16, 16);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("projectsCount"));
    m_count->setFont(Fonts::font(Fonts::Style::Caption));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    badge->addWidget(m_folderIcon, 0, Qt::AlignVCenter);
    badge->addWidget(m_count, 0, Qt::AlignVCenter);
    right->addLayout(badge);

    m_options = new QToolButton(this);
    m_options->setObjectName(QStringLiteral("optionsButton"));
    m_options->setText(QString(QChar(0x22EF)));
    m_options->setAutoRaise(true);
    m_options->setFixedSize(22, 22);
    m_options->setFont(Fonts::system(12, QFont::Medium));
    m_options->setForegroundRole(QPalette::PlaceholderText);
    // Owned by the button, while the entries added to it stay owned by the HeaderMenu, which can
    // show them in other menus too.
    m_menu = new QMenu(m_options);
    if (menu)
        menu->addEntries(m_menu);
    // Opened on a click rather than as the button's own menu: screen readers
    // can only press a button, and a tool button's instant menu ignores that.
    connect(m_options, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height()))); });
    right->addWidget(m_options, 0, Qt::AlignVCenter);
    row->addLayout(right);

    if (appState)
        connect(appState, &AppState::objectWillChange, this, &HeaderView::retranslate);
    // Has to come last: it writes to the labels and the button made above.
    retranslate();
}

void HeaderView::retranslate()
{
    m_name->setText(localized(QStringLiteral("app_name")));
    m_subtitle->setText(localized(QStringLiteral("app_subtitle")));
    m_options->setToolTip(localized(QStringLiteral("more_options")));
    m_options->setAccessibleName(localized(QStringLiteral("more_options")));
    // The fonts are asked for again along with the texts, so a change in what Fonts returns
    // reaches labels that already exist.
    m_name->setFont(Fonts::font(Fonts::Style::Title2, QFont::Bold));
    m_subtitle->setFont(Fonts::font(Fonts::Style::Caption));
    m_count->setFont(Fonts::font(Fonts::Style::Caption));
    updateIcons();
    refreshProjectsCount();
}

void HeaderView::refreshProjectsCount()
{
    // Without a count function the badge text is empty; the folder icon beside it stays.
    m_count->setText(m_countText ? m_countText() : QString());
}

QString HeaderView::projectsCountText() const { return m_count->text(); }

void HeaderView::updateIcons()
{
    // The icons are drawn for the ratio the widget has at this moment; their sizes match the fixed
    // sizes of the labels that hold them.
    const qreal dpr = devicePixelRatioF();
    m_brand->setPixmap(Icons::pixmap(QStringLiteral("BrandMark"), QSize(30, 30), std::nullopt, dpr));
    m_folderIcon->setPixmap(
        Icons::pixmap(QStringLiteral("folder.badge.gearshape"), QSize(16, 16), tintColor(Tint::Blue), dpr));
}

void HeaderView::paintEvent(QPaintEvent*)
{
    // The control background colour behind the whole header.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Midlight));
    // QRect's bottom is its last row inside, y + height - 1, so the line is not clipped: in a
    // header 62 pixels high it lies on row 61.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void HeaderView::changeEvent(QEvent* event)
{
    // The labels name palette roles and paintEvent() reads the palette each time, so only the
    // ready-made pixmaps need renewing here.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}

} // namespace wisp
