/*
 * Keeps the goal in hours and its text form in step with a stored value in seconds. Typed text and
 * stepper clicks end in setGoal(), which clamps, shows and stores; a change of the stored key
 * comes back through load(). show() is the one place that changes the fields and emits changed().
 */
#include "ui/settings/DailyGoalModel.h"

#include "store/UserDefaults.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace wisp {

DailyGoalModel::DailyGoalModel(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(Key))
            load();
    });
    load();
}

QString DailyGoalModel::stepperLabel() const
{
    return QString::asprintf("%.1f h", m_goalHours);
}

void DailyGoalModel::load()
{
    const double stored = m_defaults.real(QLatin1String(Key)).value_or(DefaultSeconds) / 3600.0;
    const double hours = clampHours(stored);
    show(hours);
    // A stored 90000 s is 25 h: 24 h is shown and 86400 s written back. The next load() finds 24
    // equal to 24 and writes nothing, so this cannot loop.
    if (hours != stored)
        setGoal(hours);
}

bool DailyGoalModel::applyInput(const QString& text)
{
    const std::optional<double> hours = parseHours(text);
    if (!hours)
        return false;
    setGoal(*hours);
    return true;
}

void DailyGoalModel::setGoal(double hours)
{
    const double clamped = clampHours(hours);
    show(clamped);
    m_defaults.set(QLatin1String(Key), clamped * 3600.0);
}

void DailyGoalModel::step(int direction)
{
    // Steps from the current value, not to a multiple of 0.5: 6.3 goes to 6.8, 23.8 to 24.
    setGoal(m_goalHours + (direction >= 0 ? Step : -Step));
}

void DailyGoalModel::show(double hours)
{
    const QString input = hoursText(hours);
    if (hours == m_goalHours && input == m_hoursInput)
        return;
    m_goalHours = hours;
    m_hoursInput = input;
    emit changed();
}

std::optional<double> DailyGoalModel::parseHours(const QString& text)
{
    QString number = text;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    // The whole text must be the number: no spaces around it.
    if (number.isEmpty() || number != number.trimmed())
        return std::nullopt;
    bool ok = false;
    // The C locale reads "inf" and "nan" as numbers, hence the finite test. A negative number
    // passes and is clamped later: "-2" sets 0.
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double DailyGoalModel::clampHours(double hours)
{
    if (!std::isfinite(hours))
        return hours > 0 ? MaxHours : 0.0; // NaN (neither) gives 0
    return std::max(0.0, std::min(hours, MaxHours));
}

QString DailyGoalModel::hoursText(double hours)
{
    if (hours == std::trunc(hours))
        return QString::number(qint64(hours));
    return QString::asprintf("%.1f", hours);
}

} // namespace wisp
