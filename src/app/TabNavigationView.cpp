/*
 * Lays out and paints the row of tabs and keeps it in step with AppState. A click only sets the
 * tab in AppState; the signal that comes back runs updateSelection(), which marks the buttons, so
 * a change made elsewhere takes the same path. A language switch runs rebuild(), which replaces
 * the buttons, measures their titles and announces the bar's width if it changed. The free
 * functions hold the width arithmetic apart from the widgets.
 */
#include "app/TabNavigationView.h"

#include "store/LanguageManager.h"
#include "ui/common/AccessibleFactories.h"
#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace wisp {

bool isChineseInterface(const QString& languageDisplayName)
{
    // The match is exact: "中文" alone counts as not Chinese and gets the other spacing.
    return languageDisplayName == QStringLiteral("中文 (简体)") || languageDisplayName == QStringLiteral("中文 (繁體)");
}

// The values are the spacing, then the padding on each side of a title.
TabBarMetrics tabBarMetrics(bool chinese) { return chinese ? TabBarMetrics{20, 14} : TabBarMetrics{8, 10}; }

int idealTabBarWidth(const QList<qreal>& titleWidths, bool chinese)
{
    const TabBarMetrics m = tabBarMetrics(chinese);
    double total = 0;
    // Each title is rounded up by itself, as TabButton::sizeHint() does, so the sum fits the real
    // buttons. Titles of 40.2 and 50 in a non-Chinese interface give 61 + 70, plus one gap of 8,
    // plus 40 and 12 for the bar: 191.
    for (qreal w : titleWidths)
        total += std::ceil(w) + 2 * m.horizontalPadding;
    // Without the check an empty list would subtract one gap.
    if (!titleWidths.isEmpty())
        total += m.spacing * (titleWidths.size() - 1);
    total += 2 * TabBarMetrics::barPadding + TabBarMetrics::extra;
    return int(std::ceil(total));
}

int popoverWidthFor(int idealWidth) { return std::max(idealWidth, kMinimumPopoverWidth); }

// ---- TabButton ----

namespace {

// What assistive technology sees of a tab button: a page tab, selected or not,
// that a press selects.
class TabButtonAccessible : public QAccessibleWidget {
public:
    explicit TabButtonAccessible(TabButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        // Starts from the widget's own state so that flags such as focus and disabled are kept.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isSelected();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // click() emits clicked like a mouse press does, so the selection still goes through
        // AppState.
        if (name == QAccessibleActionInterface::pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    TabButton* button() const { return static_cast<TabButton*>(widget()); }
};

QAccessibleInterface* tabButtonAccessibleFactory(const QString& className, QObject* object)
{
    // The name must match the meta-object's class name, namespace included; change it together
    // with the class. Null leaves other objects to other factories.
    if (className == QLatin1String("wisp::TabButton") && object && object->isWidgetType())
        return new TabButtonAccessible(static_cast<TabButton*>(object));
    return nullptr;
}

} // namespace

TabButton::TabButton(AppState::Tab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    // The title is read once here, so a new language needs new buttons.
    setText(AppState::title(tab));
    setFont(TabNavigationView::tabFont());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toReal();
        update();
    });
}

void TabButton::setSelected(bool selected, bool animated)
{
    // Assistive technology is told only of a real change. m_selected is set first so that a query
    // made during the event sees the new value; `changed` says which flag changed, not what it is
    // now.
    if (m_selected != selected) {
        m_selected = selected;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    const qreal target = selected ? 1.05 : 1.0;
    m_animation->stop();
    if (animated && qAbs(m_scale - target) > 0.001) {
        // Starts from the present scale, so a button deselected at 1.03 shrinks from there to 1.0
        // without a jump.
        m_animation->setStartValue(m_scale);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        m_scale = target;
    }
    update();
}

void TabButton::setHorizontalPadding(int padding)
{
    m_padding = padding;
    updateGeometry();
}

QSize TabButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    // A title 40.2 wide with a padding of 10 gives 41 + 20 = 61. The scale plays no part, so the
    // animation never moves the neighbours.
    const int w = int(std::ceil(fm.horizontalAdvance(text()))) + 2 * m_padding;
    const int h = int(std::ceil(fm.height())) + 2 * 8;
    return QSize(w, h);
}

void TabButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Moves the origin to the centre for the scaling and back again, so the button grows evenly to
    // all sides instead of from its top left corner.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    if (m_selected) {
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.1);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, fill);
    }
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(1.0);
        p.setPen(pen);
        // The half-pixel inset keeps the 1 px line inside the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    p.setFont(font());
    p.setPen(palette().color(m_selected ? QPalette::WindowText : QPalette::PlaceholderText));
    p.drawText(QRectF(rect()).adjusted(m_padding, 0, -m_padding, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- TabNavigationView ----

TabNavigationView::TabNavigationView(AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
{
    setObjectName(QStringLiteral("tabNavigationView"));
    // Before the first button exists.
    installAccessibleFactory(tabButtonAccessibleFactory);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(TabBarMetrics::barPadding, 12, TabBarMetrics::barPadding, 12);
    connect(m_appState, &AppState::selectedTabChanged, this, [this] { updateSelection(true); });
    connect(m_appState, &AppState::objectWillChange, this, &TabNavigationView::rebuild);
    rebuild();
}

QFont TabNavigationView::tabFont() { return Fonts::system(12, QFont::Medium); }

void TabNavigationView::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // Takes out what is left in the layout, such as the stretches; otherwise each rebuild would
    // add two more.
    while (QLayoutItem* item = m_row->takeAt(0))
        delete item;

    const bool chinese = isChineseInterface(LanguageManager::shared().currentLanguage());
    const TabBarMetrics metrics = tabBarMetrics(chinese);
    m_row->setSpacing(metrics.spacing);
    // This stretch and its equal after the last button centre the row.
    m_row->addStretch(1);
    const QFontMetricsF fm(tabFont());
    QList<qreal> widths;
    for (AppState::Tab tab : AppState::allTabs()) {
        auto* button = new TabButton(tab, this);
        button->setHorizontalPadding(metrics.horizontalPadding);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { m_appState->setSelectedTab(tab); });
        m_row->addWidget(button);
        m_buttons << button;
        widths << fm.horizontalAdvance(button->text());
    }
    m_row->addStretch(1);
    // Needs the finished button list. Without animation, the selected button appears at full size
    // at once.
    updateSelection(false);

    const int ideal = idealTabBarWidth(widths, chinese);
    if (ideal != m_idealWidth) {
        // Stored before the signal, so a slot that calls idealWidth() gets the new value. The
        // constructor's rebuild emits before anyone can connect, so the owner reads the first
        // width itself.
        m_idealWidth = ideal;
        emit idealWidthChanged(ideal);
    }
}

void TabNavigationView::updateSelection(bool animated)
{
    // Visits every button, so the old selection is cleared in the same pass that sets the new one.
    for (TabButton* b : m_buttons)
        b->setSelected(b->tab() == m_appState->selectedTab(), animated);
}

} // namespace wisp
