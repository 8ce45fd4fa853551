#pragma once

#include <QFrame>

namespace wisp {

// The rounded panel that holds a card, row or section: the Base colour with a
// 1 px border at 8 % of the text colour. Optionally outlined while the
// pointer is over it, or drawn selected (blue at 10 % with a blue outline).
// Give it a layout like any widget; its margins start at 12 px.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    void setRadius(int radius);
    // Outline in the highlight colour at 35 % while hovered.
    void setHoverOutline(bool on);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_radius = 8;
    bool m_hoverOutline = false;
    bool m_hovered = false;
    bool m_selected = false;
};

} // namespace wisp
