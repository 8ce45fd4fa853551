#include "triggers/ScheduleLog.h"

#include <QTextStream>

namespace wisp {

void scheduleLog(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

QString scheduleLogDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("nil");
    return date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString scheduleLogSeconds(double seconds)
{
    QString text = QString::number(seconds, 'f', 6);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

} // namespace wisp
