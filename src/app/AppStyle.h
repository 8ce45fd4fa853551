#pragma once

#include <QHash>
#include <QPalette>
#include <QProxyStyle>

#include <functional>

namespace wisp {

// Fusion with what our palettes need of it: fields, menus, spin boxes, Qt's
// own buttons and check boxes outlined in controlOutline() (Fusion derives
// the outline from the window colour, which leaves a field on a card barely
// outlined in the light theme and all but hides them on a dark window; a
// check box's box lies on whole pixels, so it draws in that colour rather
// than paler across two), radio buttons ringed two pixels wide in the
// secondary text colour (antialiasing pales a curve where it runs aslant;
// so drawn it stands out 3:1 at every angle), the default button's outline in
// a highlight dark enough to stand out 3:1 from a light window (Fusion pales
// a bright one), and the password fields' bullet "•", which every font we
// ship has (Fusion's "●" comes from a fallback font, oversized).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    // The outline of a field, menu, spin box, button or check box in
    // `palette`, and of the kit's controls that draw their own
    // (search field, segmented buttons, drive cards): the secondary text
    // colour a fifth of the way to the field colour, which stands out 3:1
    // from the window, a card and a field in both themes when drawn one
    // whole pixel wide.
    static QColor controlOutline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    // `option` with a palette from which Fusion derives controlOutline(),
    // handed to `draw`.
    void drawOutlined(const QStyleOption* option, const std::function<void(const QStyleOption*)>& draw) const;
    const QPalette& outlinedPalette(const QPalette& palette) const;

    // By the cache key of the palette they were made from; Fusion caches its
    // drawings by the palette's key, so one palette keeps one key.
    mutable QHash<qint64, QPalette> m_outlined;
};

} // namespace wisp
