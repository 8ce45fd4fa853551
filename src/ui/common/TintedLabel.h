#pragma once

#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QLabel>

#include <optional>

namespace wisp {

// A text in one of the tints, or in the secondary text colour when it has
// none; it follows the palette between light and dark.
class TintedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TintedLabel(std::optional<Tint> tint = std::nullopt, QWidget* parent = nullptr);
    TintedLabel(const QString& text, std::optional<Tint> tint, Fonts::Style style, QWidget* parent = nullptr);

    void setTint(std::optional<Tint> tint);
    std::optional<Tint> tint() const { return m_tint; }
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    std::optional<Tint> m_tint;
    bool m_applying = false;
};

} // namespace wisp
