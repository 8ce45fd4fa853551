#pragma once

#include <QFont>
#include <QWidget>

class QLabel;

namespace wisp {

// Today's coding time against the goal: a grey track with a blue-to-purple
// arc from the top, clockwise, over the part of the goal reached, and three
// lines of text in its middle (time, goal and percentage, start time).
class SessionGoalRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 140;
    static constexpr int kStroke = 14;

    explicit SessionGoalRing(QWidget* parent = nullptr);

    // Texts are updated in place; the arc is repainted only when it moved.
    void setProgress(double progress);
    double progress() const { return m_progress; }
    void setTexts(const QString& duration, const QString& goal, const QString& startedAt);

    QLabel* durationLabel() const { return m_duration; }
    QLabel* goalLabel() const { return m_goal; }
    QLabel* startedLabel() const { return m_started; }

    QSize sizeHint() const override { return QSize(kDiameter, kDiameter); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void fit(QLabel* label, const QString& text, QFont font);

    double m_progress = 0.0;
    QLabel* m_duration;
    QLabel* m_goal;
    QLabel* m_started;
};

} // namespace wisp
