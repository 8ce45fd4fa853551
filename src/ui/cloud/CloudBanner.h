#pragma once

#include "ui/common/Tints.h"

#include <QWidget>

namespace wisp {

class TintedIcon;
class TintedLabel;

// A message on a soft panel of its tint: the sign-in outcome (green or red at
// 15 %) and a failed upload's error (red at 10 %).
class CloudBanner : public QWidget {
    Q_OBJECT
public:
    CloudBanner(qreal fillOpacity, int radius, QWidget* parent = nullptr);

    // `symbol` may be empty (text only).
    void showMessage(const QString& symbol, const QString& text, Tint tint);
    QString text() const;
    Tint tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
    int m_radius;
    Tint m_tint = Tint::Red;
    TintedIcon* m_icon;
    TintedLabel* m_text;
};

} // namespace wisp
