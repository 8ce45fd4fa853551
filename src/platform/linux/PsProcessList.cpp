/*
 * Finds the names of running processes by running ps and blocking the caller until it ends or
 * times out. The two kinds of failure stay apart: nullopt means ps was not found or could not be
 * started, while an empty list means it started, or was slow to, but gave no usable answer. Output
 * counts only as a whole, so one failed check discards every name.
 */
#include "platform/linux/PsProcessList.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

namespace wisp {

PsProcessList::PsProcessList(QString program, int timeoutMs)
    : m_program(std::move(program)), m_timeoutMs(timeoutMs)
{
    // findExecutable() gives an empty string when PATH has no ps either; the path then stays empty
    // and runningProcessNames() answers nullopt.
    if (m_program.isEmpty()) {
        m_program = QFileInfo(QStringLiteral("/bin/ps")).isExecutable()
            ? QStringLiteral("/bin/ps")
            : QStandardPaths::findExecutable(QStringLiteral("ps"));
    }
}

std::optional<QStringList> PsProcessList::runningProcessNames()
{
    if (m_program.isEmpty())
        return std::nullopt;
    QProcess ps;
    ps.setProgram(m_program);
    // "comm=" gives the column an empty title, so no header line is printed.
    ps.setArguments({QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("comm=")});
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    ps.start(QIODevice::ReadOnly);
    if (!ps.waitForStarted(m_timeoutMs)) {
        if (ps.error() == QProcess::FailedToStart)
            return std::nullopt;
        ps.kill();
        ps.waitForFinished(1000);
        return QStringList();
    }
    if (!ps.waitForFinished(m_timeoutMs)) {
        // The second wait collects the killed process before the local QProcess is destroyed, and
        // caps that at one second.
        ps.kill();
        ps.waitForFinished(1000);
        return QStringList();
    }
    const QByteArray out = ps.readAllStandardOutput();
    ps.readAllStandardError();
    if (ps.exitStatus() != QProcess::NormalExit || ps.exitCode() != 0)
        return QStringList();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(out);
    // decode() converts only when its result becomes a QString, so the error state has meaning
    // only after that assignment.
    if (decoder.hasError())
        return QStringList();
    QStringList names;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

std::unique_ptr<ProcessList> createSystemProcessList()
{
    return std::make_unique<PsProcessList>();
}

} // namespace wisp
