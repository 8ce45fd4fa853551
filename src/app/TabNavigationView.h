#pragma once

#include "app/AppState.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

namespace wisp {

// The tab bar's spacing rules, which differ for a Chinese interface.
struct TabBarMetrics {
    int spacing;           // between tab buttons
    int horizontalPadding; // inside a tab button, each side
    static constexpr int barPadding = 20; // left and right of the bar
    static constexpr int extra = 12;      // slack added to the bar's width
};

// A Chinese interface is one whose language display name is exactly
// "中文 (简体)" or "中文 (繁體)".
bool isChineseInterface(const QString& languageDisplayName);
TabBarMetrics tabBarMetrics(bool chinese);
// The width the bar needs to lay every title out on one line: each title's
// width rounded up plus its paddings, the gaps between buttons, the bar's
// padding and the slack, rounded up.
int idealTabBarWidth(const QList<qreal>& titleWidths, bool chinese);
// The popover's width for a bar that needs `idealWidth`: never below 730.
int popoverWidthFor(int idealWidth);

constexpr int kMinimumPopoverWidth = 730;
constexpr int kPopoverHeight = 750;

// One tab's button: its title, highlighted and slightly enlarged when selected.
class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    TabButton(AppState::Tab tab, QWidget* parent = nullptr);

    AppState::Tab tab() const { return m_tab; }
    void setSelected(bool selected, bool animated);
    bool isSelected() const { return m_selected; }
    void setHorizontalPadding(int padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState::Tab m_tab;
    bool m_selected = false;
    int m_padding = 10;
    qreal m_scale = 1.0;
    QVariantAnimation* m_animation = nullptr;
};

// The row of the eight tabs below the header. It reports the width it needs
// so the popover can grow to fit every title.
class TabNavigationView : public QWidget {
    Q_OBJECT
public:
    explicit TabNavigationView(AppState* appState, QWidget* parent = nullptr);

    // The width the bar needs in the current language (title widths measured
    // with the tab font).
    int idealWidth() const { return m_idealWidth; }
    QList<TabButton*> buttons() const { return m_buttons; }
    // The font of the tab titles: the interface font at 12 px, medium.
    static QFont tabFont();

signals:
    void idealWidthChanged(int width);

public slots:
    // Rebuilds the buttons from scratch (language switch).
    void rebuild();

private:
    void updateSelection(bool animated);

    AppState* m_appState;
    QHBoxLayout* m_row = nullptr;
    QList<TabButton*> m_buttons;
    int m_idealWidth = 0;
};

} // namespace wisp
