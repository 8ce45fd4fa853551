#pragma once

#include "ui/common/Fonts.h"
#include "ui/common/Tints.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace wisp {

// A small rounded label: an optional symbol and one line of text on its tint
// at 10 % (or up to 20 %). Text longer than the room it gets is elided, with
// the whole text as its tooltip. Text and symbol are in the tint, or in the
// secondary text colour (setSecondaryText) as the age badges have it.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, Tint tint, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setSymbol(const QString& symbol);
    void setTint(Tint tint);
    void setFillOpacity(qreal opacity);                   // 0.10 by default
    void setPadding(int horizontal, int vertical);        // 6 x 2 by default
    void setTextStyle(Fonts::Style style);                // Caption by default
    void setSecondaryText(bool secondary);
    // Gives up its room before its neighbours in a row: it takes only what
    // they leave (add it with a stretch), drawn no wider than its text at
    // the left or right of that room. A long description then elides before
    // the name beside it.
    void setShrinksFirst(Qt::Alignment side = Qt::AlignLeft);
    // Keeps its width in a crowded row (up to `maximum` px).
    void setKeepsWidth(int maximum);
    // Whether the text is shown cut short at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void changed();
    int iconSize() const;
    int textRoom() const;
    int drawnWidth() const;
    int drawnLeft() const;

    QString m_text;
    QString m_symbol;
    Tint m_tint;
    qreal m_fill = 0.10;
    int m_padH = 6;
    int m_padV = 2;
    bool m_secondary = false;
    bool m_shrinksFirst = false;
    bool m_drawnRight = false;
};

} // namespace wisp
