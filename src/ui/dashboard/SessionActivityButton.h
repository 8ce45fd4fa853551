#pragma once

#include <QPushButton>

namespace wisp {

// The dashboard's way to the activity history: the trend symbol and its text
// in white on a blue gradient, with a soft blue shadow.
class SessionActivityButton : public QPushButton {
    Q_OBJECT
public:
    explicit SessionActivityButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kIcon = 16;
    static constexpr int kGap = 8;
    static constexpr int kPadH = 16;
    static constexpr int kPadV = 10;
    static constexpr int kShadow = 8; // room around the face for the shadow
};

} // namespace wisp
