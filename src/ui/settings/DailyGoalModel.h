#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace wisp {

class UserDefaults;

// The daily coding goal as the Daily goal page edits it: hours from 0 to 24
// in the field and on the stepper, stored in seconds ("todayGoalSeconds",
// 6 hours when absent).
class DailyGoalModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Key = "todayGoalSeconds";
    static constexpr double DefaultSeconds = 21600.0;
    static constexpr double MaxHours = 24.0;
    static constexpr double Step = 0.5;

    // Loads the stored goal, and follows it when something else changes it.
    explicit DailyGoalModel(UserDefaults& defaults, QObject* parent = nullptr);

    double goalHours() const { return m_goalHours; }
    QString hoursInput() const { return m_hoursInput; }
    // "6.0 h"
    QString stepperLabel() const;

    // Reads the stored goal; one outside 0 to 24 hours is stored again clamped.
    void load();
    // The typed text: a comma counts as a decimal point; only a whole,
    // finite number is taken. False (nothing changed) otherwise.
    bool applyInput(const QString& text);
    // Clamps, shows and stores a goal in hours.
    void setGoal(double hours);
    // One step of the stepper up (+1) or down (-1), within 0 to 24.
    void step(int direction);

    static std::optional<double> parseHours(const QString& text);
    static double clampHours(double hours);
    // 6 -> "6", 6.5 -> "6.5"
    static QString hoursText(double hours);

signals:
    void changed();

private:
    void show(double hours);

    UserDefaults& m_defaults;
    double m_goalHours = DefaultSeconds / 3600.0;
    QString m_hoursInput = QStringLiteral("6");
};

} // namespace wisp
