#pragma once

#include "ui/common/Tints.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace wisp {

class TintedIcon;

// The band at the top of a tab: a blue symbol with the title, the subtitle
// below, and at the trailing end up to two counters (a bold number in a tint
// over a caption) and any extra controls. Texts are given already localised.
class TabHeader : public QWidget {
    Q_OBJECT
public:
    TabHeader(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    // The title's symbol is blue unless a tab gives it another tint.
    void setSymbolTint(Tint tint);
    // Counter 0 or 1; shown from its first setting on.
    void setCounter(int index, const QString& value, const QString& caption, Tint tint);
    void setCounterValue(int index, const QString& value);
    QLabel* counterValueLabel(int index) const;
    // Adds a control (a refresh button) after the counters.
    void addTrailingWidget(QWidget* widget);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Counter {
        QWidget* box = nullptr;
        QLabel* value = nullptr;
        QLabel* caption = nullptr;
        Tint tint = Tint::Blue;
    };
    void applyTints();
    TintedIcon* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    Counter m_counters[2];
    QHBoxLayout* m_trailing;
};

} // namespace wisp
