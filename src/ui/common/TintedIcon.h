#pragma once

#include "ui/common/Tints.h"

#include <QPalette>
#include <QString>
#include <QWidget>

#include <optional>

namespace wisp {

// One of our monochrome symbols (resources/icons/<name>.svg) in a tint or in
// a palette colour, redrawn when the palette changes (light and dark).
class TintedIcon : public QWidget {
    Q_OBJECT
public:
    TintedIcon(const QString& symbol, Tint tint, int size, QWidget* parent = nullptr);
    // In a colour of the palette (secondary text: QPalette::PlaceholderText).
    TintedIcon(const QString& symbol, QPalette::ColorRole role, int size, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setTint(Tint tint);
    void setColorRole(QPalette::ColorRole role);
    // The colour it draws in now.
    QColor color() const;

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbol;
    std::optional<Tint> m_tint;
    QPalette::ColorRole m_role = QPalette::WindowText;
    int m_size;
};

} // namespace wisp
