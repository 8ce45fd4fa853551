#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace wisp::test {

// Whether an X display is there for the hot-key tests ($DISPLAY set).
inline bool haveXDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

// Runs xdotool against $DISPLAY with the given arguments (for example
// {"key", "super+shift+b"}); true when it ran and exited 0.
inline bool xdotool(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(10000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace wisp::test
