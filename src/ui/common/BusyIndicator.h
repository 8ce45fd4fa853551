#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace wisp {

// A small spinning ring for work under way. It turns only while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size = 14, QWidget* parent = nullptr);

    // The ring's colour (the text colour when none is set).
    void setColor(const QColor& color);
    bool isSpinning() const;

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_angle = 0;
    std::optional<QColor> m_color;
    QTimer* m_timer;
};

} // namespace wisp
