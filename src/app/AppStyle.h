#pragma once

#include <QProxyStyle>

namespace wisp {

// Fusion with what our palettes need of it: radio buttons and check boxes
// drawn with an outline in the secondary text colour (Fusion derives theirs
// from the window colour, which all but hides them on a dark window), and
// the password fields' bullet "•", which every font we ship has (Fusion's
// "●" comes from a fallback font, oversized).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace wisp
