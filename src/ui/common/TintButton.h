#pragma once

#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QPushButton>

namespace wisp {

class BusyIndicator;

// A flat button drawn in a tint: filled (white text on the tint, as "Back Up")
// or soft (tint text on the tint at 10 %, as "Show in Files"); disabled, any
// look is the palette's disabled text on grey. An optional
// symbol leads the text; while busy a BusyIndicator takes the symbol's place.
// Screen readers read its text.
class TintButton : public QPushButton {
    Q_OBJECT
public:
    // Neutral: the text colour on grey at 18 % (a quiet "Dismiss"); the tint is unused.
    enum class Look { Filled, Soft, Neutral };

    TintButton(const QString& text, Tint tint, Look look = Look::Filled, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setTint(Tint tint);
    void setTextStyle(int pixelSize, QFont::Weight weight = QFont::Medium);
    void setPadding(int horizontal, int vertical); // 12 x 6 by default
    void setRadius(int radius);                    // 4 by default
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    BusyIndicator* busyIndicator() const { return m_busyIndicator; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QColor ink() const;
    int iconSize() const;
    QRect iconRect() const;

    QString m_symbol;
    Tint m_tint;
    Look m_look;
    int m_padH = 12;
    int m_padV = 6;
    int m_radius = 4;
    bool m_busy = false;
    BusyIndicator* m_busyIndicator;
};

} // namespace wisp
